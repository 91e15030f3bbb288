/*
 * Plays one song at a time from a downloaded pack. A press on a track button records the choice;
 * the file is then looked up, opened off the main thread and handed to startPlaying, which sets
 * the labels, the marked button, the desktop's session and the position timer together. isPlaying
 * stays true while a track is paused or has ended by itself, and isPaused tells the pause apart;
 * stopPlayback puts all of this back. A file that will not open goes through a check and repair
 * before one more try.
 */
#include "screens/music/MusicViewController.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/Timer.h"
#include "platform/media/AudioPlayer.h"
#include "platform/media/AudioPlayerOpening.h"
#include "platform/media/MediaSession.h"
#include "platform/media/NowPlaying.h"
#include "platform/packs/BundleResourceRequest.h"
#include "platform/ui/Button.h"
#include "platform/ui/UnclaimedKey.h"
#include "screens/music/TrackCatalogue.h"
#include "screens/music/TrackPosition.h"

#include <QLabel>

namespace {
// In seconds: the shown position can lag behind the sound by up to one.
constexpr double positionTimerInterval = 1.0;
const QString pauseTitle = QStringLiteral("Pause");
const QString resumeTitle = QStringLiteral("Resume");
} // namespace

void MusicViewController::registerClass() {
    defineScreen<MusicViewController>(QStringLiteral("MusicViewController"))
        .outlet(QStringLiteral("track1Button"), &MusicViewController::track1Button)
        .outlet(QStringLiteral("track2Button"), &MusicViewController::track2Button)
        .outlet(QStringLiteral("track3Button"), &MusicViewController::track3Button)
        .outlet(QStringLiteral("track4Button"), &MusicViewController::track4Button)
        .outlet(QStringLiteral("track5Button"), &MusicViewController::track5Button)
        .outlet(QStringLiteral("track6Button"), &MusicViewController::track6Button)
        .outlet(QStringLiteral("track7Button"), &MusicViewController::track7Button)
        .outlet(QStringLiteral("track8Button"), &MusicViewController::track8Button)
        .outlet(QStringLiteral("backButton"), &MusicViewController::backButton)
        .outlet(QStringLiteral("stopButton"), &MusicViewController::stopButton)
        .outlet(QStringLiteral("pauseButton"), &MusicViewController::pauseButton)
        .outlet(QStringLiteral("trackTitleLabel"), &MusicViewController::trackTitleLabel)
        .outlet(QStringLiteral("trackPositionLabel"), &MusicViewController::trackPositionLabel)
        .action(QStringLiteral("trackSelected:"), &MusicViewController::trackSelected)
        .action(QStringLiteral("stopMusic:"), &MusicViewController::stopMusic)
        .action(QStringLiteral("pauseMusic:"), &MusicViewController::pauseMusic);
}

MusicViewController::MusicViewController()
    : ContentPackViewController(QStringLiteral("Downloading the songs: %p %"),
                                QStringLiteral("Still downloading"))
    , audioPlayer(std::make_unique<AudioPlayer>()) {}

// Defined here, where AudioPlayer is a complete type, as its unique_ptr needs in order to delete
// it.
MusicViewController::~MusicViewController() = default;

// Works only once a shared_ptr owns the screen, so it cannot be called from the constructor.
std::shared_ptr<MusicViewController> MusicViewController::self() {
    return std::static_pointer_cast<MusicViewController>(shared_from_this());
}

void MusicViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    stopButton->setHidden(true);
    pauseButton->setHidden(true);
    trackTitleLabel->setHidden(true);
    trackPositionLabel->setHidden(true);
    // The space bar does what the pause button does. Before a track has started it changes
    // nothing, since pausePlayback and resumePlayback both return while isPlaying is false.
    new UnclaimedKey(view(), Qt::Key_Space,
                     [weakSelf = std::weak_ptr<MusicViewController>(self())] {
                         if (auto screen = weakSelf.lock())
                             screen->togglePause();
                     });
    downloadResources(trackCollectionTag);
}

// Reads the outlets at each call, so they must be connected by then.
std::vector<Button*> MusicViewController::trackButtons() {
    std::vector<Button*> buttons;
    for (const Outlet<Button>* outlet :
         {&track1Button, &track2Button, &track3Button, &track4Button, &track5Button, &track6Button,
          &track7Button, &track8Button})
        buttons.push_back(&**outlet); // loud when the scene lacks it
    return buttons;
}

// Finds each button's file by its tag, the same lookup trackSelected makes, so a button stands for
// the same song in both places.
std::vector<ContentPackViewController::PackItem> MusicViewController::packItems() {
    std::vector<PackItem> items;
    for (Button* button : trackButtons())
        items.push_back({button, trackForTag(button->tag()).audioFileName, trackFileExtension});
    return items;
}

void MusicViewController::trackSelected(Button* sender) {
    const Track track = trackForTag(sender->tag());
    audioFileName = track.audioFileName;
    audioName = track.audioName;
    // Only the selection changes here. m_playingTile follows in startPlaying, so the mark stays on
    // the track still sounding until the new one is ready.
    m_selectedTile = sender;
    // Numbers the choice so that a late repair can tell it is out of date: if choice 3 is being
    // repaired and another press makes it 4, the repaired song is not started.
    ++m_choice;
    // The latest press wins: a track still being opened is given up.
    m_opening.reset();
    // playSelectedTrack throws when the file is not there, so it is run through runLookupStep and
    // not called directly.
    runLookupStep([this] { playSelectedTrack(); });
}

void MusicViewController::playSelectedTrack() {
    const auto url = request->bundle().URLForResource(*audioFileName, trackFileExtension);
    if (url) {
        playAudio(*url);
        return;
    }
    presentOKAlert(QStringLiteral("We won't be long!"), QStringLiteral("Music downloading!"),
                   AlertAction::Style::Default);
    // Has to come before the throw, which ends this function.
    fetchAgainIfFailed();
    throw AppError::invalidResource(*audioFileName, trackFileExtension);
}

// The check serves both the first opening of a track and the one made after a repair.
void MusicViewController::setAudioFileCheck(AudioPlayerOpening::Check check) {
    m_audioFileCheck = std::move(check);
}

// The file is checked off the main thread, and the track starts when the answer comes; the
// opening goes with this screen, so `this` outlives it.
void MusicViewController::playAudio(const QUrl& url) {
    m_opening = std::make_unique<AudioPlayerOpening>(
        url,
        [this, url](std::unique_ptr<AudioPlayer> player, const std::optional<Error>&) {
            m_opening.reset();
            // A null player is what marks a failure here; the error itself is not read.
            if (!player) {
                mendThenPlay(url);
                return;
            }
            startPlaying(std::move(player));
        },
        m_audioFileCheck);
}

// A song of the pack that cannot be opened may be damaged on disk: checked, and fetched again if
// so, it plays once repaired (opened again off the main thread), unless another choice came
// meanwhile; otherwise it is the console line it always was.
void MusicViewController::mendThenPlay(const QUrl& url) {
    // Kept from before the check, to be compared with the number in force when the answer comes.
    const int choice = m_choice;
    checkFailedFile(url.fileName(), [weakSelf = std::weak_ptr<MusicViewController>(self()), url,
                                     choice](bool repaired) {
        auto screen = weakSelf.lock();
        if (!screen || screen->m_choice != choice)
            return;
        if (!repaired) {
            Console::printDebug(QStringLiteral("Unable to find resource"));
            return;
        }
        // A plain pointer, because the screen owns the opening: a shared one held by the callback
        // would make the screen keep itself alive.
        MusicViewController* music = screen.get();
        music->m_opening = std::make_unique<AudioPlayerOpening>(
            url,
            [music](std::unique_ptr<AudioPlayer> player, const std::optional<Error>&) {
                music->m_opening.reset();
                // A second failure ends the attempt with no further repair, so a song that cannot
                // be opened does not go round in a loop.
                if (!player) {
                    Console::printDebug(QStringLiteral("Unable to find resource"));
                    return;
                }
                music->startPlaying(std::move(player));
            },
            music->m_audioFileCheck);
    });
}

void MusicViewController::startPlaying(std::unique_ptr<AudioPlayer> player) {
    // The previous player is destroyed here and its signal connection goes with it, so it can no
    // longer change what the desktop shows.
    audioPlayer = std::move(player);
    // The player goes with this screen, and its signal with it.
    QObject::connect(audioPlayer.get(), &AudioPlayer::playingChanged, audioPlayer.get(),
                     [this](bool soundPlaying) { showPlayerState(soundPlaying); });
    // Started after the signal is connected, so that its first change of state is heard.
    audioPlayer->play();
    isPlaying = true;
    isPaused = false;
    stopButton->setHidden(false);
    pauseButton->setHidden(false);
    pauseButton->setText(pauseTitle);
    trackTitleLabel->setHidden(false);
    trackTitleLabel->setText(QStringLiteral("Now playing: ") + *audioName);
    // A new track starts from nothing: the last one's position would be plainly wrong here.
    trackPositionLabel->setText(trackPositionText(0.0));
    trackPositionLabel->setHidden(false);
    m_playingTile = m_selectedTile;
    markPlayingTile();
    showInMediaSession();
    startPositionTimer();
}

// The desktop's commands hold this screen weakly: the session may outlast it.
void MusicViewController::showInMediaSession() {
    const std::weak_ptr<MusicViewController> weakSelf = self();
    // Makes a command out of one of this screen's methods; once the screen has gone, the command
    // does nothing.
    const auto onScreen = [weakSelf](void (MusicViewController::*step)()) {
        return [weakSelf, step] {
            if (auto screen = weakSelf.lock())
                ((*screen).*step)();
        };
    };
    m_nowPlaying =
        MediaSession::shared().begin(*audioName, {onScreen(&MusicViewController::resumePlayback),
                                                  onScreen(&MusicViewController::pausePlayback),
                                                  onScreen(&MusicViewController::stopPlayback)});
}

// A track that ends by itself leaves the screen playing, as ever; only the desktop is told.
void MusicViewController::showPlayerState(bool soundPlaying) {
    // During a pause the player is silent, but the desktop must go on showing Paused and not
    // Stopped.
    if (!m_nowPlaying || isPaused)
        return;
    m_nowPlaying->setStatus(soundPlaying ? MediaSession::Status::Playing
                                         : MediaSession::Status::Stopped);
}

void MusicViewController::markPlayingTile() {
    // Goes over every button, so the old mark is cleared in the same pass; with m_playingTile
    // null, no button keeps one.
    for (Button* tile : trackButtons()) {
        if (tile == m_playingTile)
            tile->markChosen(QStringLiteral("playing"));
        else
            tile->clearChosenMark();
    }
}

void MusicViewController::updateTime() {
    trackPositionLabel->setText(trackPositionText(audioPlayer->currentTime()));
}

void MusicViewController::stopMusic(Button*) {
    stopPlayback();
}

void MusicViewController::pauseMusic(Button*) {
    togglePause();
}

void MusicViewController::togglePause() {
    if (isPaused)
        resumePlayback();
    else
        pausePlayback();
}

void MusicViewController::pausePlayback() {
    // The desktop can send a pause at any moment, even when no track is on or one is already
    // paused.
    if (!isPlaying || isPaused)
        return;
    audioPlayer->stop();
    isPaused = true;
    endPositionTimer();
    // The timer has just ended, so the label takes one last reading; otherwise it could stay up to
    // a second behind for the whole pause.
    updateTime();
    pauseButton->setText(resumeTitle);
    // Set after the player is halted, so that it replaces a Stopped which the player's own signal
    // may have reported meanwhile.
    m_nowPlaying->setStatus(MediaSession::Status::Paused);
}

// Also plays again a track that has ended by itself, from its start.
void MusicViewController::resumePlayback() {
    // Returns when no track is on or one is sounding. A track that ended by itself passes:
    // isPlaying is still true, and the player says it is silent.
    if (!isPlaying || (!isPaused && audioPlayer->isPlaying()))
        return;
    audioPlayer->play();
    isPaused = false;
    pauseButton->setText(pauseTitle);
    m_nowPlaying->setStatus(MediaSession::Status::Playing);
    startPositionTimer();
}

void MusicViewController::viewDidDisappear(bool) {
    // Dropped even when nothing is playing, or a track still being opened could start after the
    // screen has been left.
    m_opening.reset();
    if (isPlaying)
        stopPlayback();
}

void MusicViewController::stopPlayback() {
    // A newly chosen track may still be opening while the old one plays; left alone, it would
    // start after the stop.
    m_opening.reset();
    audioPlayer->stop();
    audioPlayer->setCurrentTime(0);
    // From here pausePlayback and resumePlayback return at once, as they must: they use
    // m_nowPlaying without a test, and it is let go below.
    isPlaying = false;
    trackTitleLabel->setText(QString());
    trackPositionLabel->setHidden(true);
    stopButton->setHidden(true);
    isPaused = false;
    pauseButton->setHidden(true);
    pauseButton->setText(pauseTitle);
    // Cleared before markPlayingTile is called, which then takes the mark off every button.
    m_playingTile = nullptr;
    markPlayingTile();
    m_nowPlaying.reset();
    endPositionTimer();
}

// One position timer at most: each holds this screen and would otherwise tick for ever.
void MusicViewController::startPositionTimer() {
    endPositionTimer();
    // The repeating timer is given a strong pointer to the screen. Pausing and stopping both end
    // it, and viewDidDisappear stops a track that is on, so the timer does not keep a closed
    // screen alive.
    timer = Timer::scheduledTimerWithTimeInterval(
        positionTimerInterval, self(), &MusicViewController::updateTime, QVariant(), true);
}

void MusicViewController::endPositionTimer() {
    // The pointer is tested because no timer exists before the first track. It is not cleared
    // afterwards, so a stop that follows a pause invalidates the same timer again.
    if (timer)
        timer->invalidate();
}
