#include "screens/music/MusicViewController.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/Timer.h"
#include "platform/media/AudioPlayer.h"
#include "platform/packs/BundleResourceRequest.h"
#include "platform/ui/Button.h"
#include "screens/music/TrackCatalogue.h"
#include "screens/music/TrackPosition.h"

#include <QLabel>

namespace {
constexpr double positionTimerInterval = 1.0;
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
        .outlet(QStringLiteral("trackTitleLabel"), &MusicViewController::trackTitleLabel)
        .outlet(QStringLiteral("trackPositionLabel"), &MusicViewController::trackPositionLabel)
        .action(QStringLiteral("trackSelected:"), &MusicViewController::trackSelected)
        .action(QStringLiteral("stopMusic:"), &MusicViewController::stopMusic);
}

MusicViewController::MusicViewController()
    : ContentPackViewController(QStringLiteral("Downloading the songs: %p %"),
                                QStringLiteral("Still downloading"))
    , audioPlayer(std::make_unique<AudioPlayer>()) {}

MusicViewController::~MusicViewController() = default;

std::shared_ptr<MusicViewController> MusicViewController::self() {
    return std::static_pointer_cast<MusicViewController>(shared_from_this());
}

void MusicViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    stopButton->setHidden(true);
    trackTitleLabel->setHidden(true);
    trackPositionLabel->setHidden(true);
    downloadResources(trackCollectionTag);
}

std::vector<ContentPackViewController::PackItem> MusicViewController::packItems() {
    std::vector<PackItem> items;
    for (const Outlet<Button>* outlet :
         {&track1Button, &track2Button, &track3Button, &track4Button, &track5Button, &track6Button,
          &track7Button, &track8Button}) {
        Button* button = &**outlet; // loud when the scene lacks it
        items.push_back({button, trackForTag(button->tag()).audioFileName, trackFileExtension});
    }
    return items;
}

void MusicViewController::trackSelected(Button* sender) {
    const Track track = trackForTag(sender->tag());
    audioFileName = track.audioFileName;
    audioName = track.audioName;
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
    fetchAgainIfFailed();
    throw AppError::invalidResource(*audioFileName, trackFileExtension);
}

void MusicViewController::playAudio(const QUrl& url) {
    std::optional<Error> error;
    auto player = AudioPlayer::initWithContentsOfURL(url, &error);
    if (!player) {
        Console::printDebug(QStringLiteral("Unable to find resource"));
        return;
    }
    audioPlayer = std::move(player);
    audioPlayer->play();
    isPlaying = true;
    stopButton->setHidden(false);
    trackTitleLabel->setHidden(false);
    trackTitleLabel->setText(QStringLiteral("Now playing: ") + *audioName);
    trackPositionLabel->setHidden(false);
    startPositionTimer();
}

void MusicViewController::updateTime() {
    trackPositionLabel->setText(trackPositionText(audioPlayer->currentTime()));
}

void MusicViewController::stopMusic(Button*) {
    stopPlayback();
}

void MusicViewController::viewDidDisappear(bool) {
    if (isPlaying)
        stopPlayback();
}

void MusicViewController::stopPlayback() {
    audioPlayer->stop();
    audioPlayer->setCurrentTime(0);
    isPlaying = false;
    trackTitleLabel->setText(QString());
    trackPositionLabel->setHidden(true);
    stopButton->setHidden(true);
    endPositionTimer();
}

// One position timer at most: each holds this screen and would otherwise tick for ever.
void MusicViewController::startPositionTimer() {
    endPositionTimer();
    timer = Timer::scheduledTimerWithTimeInterval(
        positionTimerInterval, self(), &MusicViewController::updateTime, QVariant(), true);
}

void MusicViewController::endPositionTimer() {
    if (timer)
        timer->invalidate();
}
