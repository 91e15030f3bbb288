/*
 * Drives the real music screen, built from the application's storyboard and shown in a window,
 * with clicks, keys and media-control calls, and checks what it shows, plays, logs and requests.
 * One nginx serves a folder for each fetch outcome. openMusic points the shared ResourceManager at
 * one of them and brings the screen up, then press or playTrack starts a track. A file check runs
 * on a pool thread before a track starts, so the tests poll for results or hold that check back to
 * force an order of events. Cleanup lets the fetch end and leaves the screen before the window and
 * servers go, and undoes the shared settings.
 */
#include "screens/music/MusicViewController.h"

#include "content/ResourceManager.h"
#include "platform/foundation/Timer.h"
#include "platform/media/AudioPlayer.h"
#include "platform/media/AudioPlayerOpening.h"
#include "platform/media/MediaSession.h"
#include "platform/packs/engine/PackFetchSettings.h"
#include "platform/packs/engine/PackManifest.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"
#include "screens/ApplicationClasses.h"
#include "screens/music/TrackCatalogue.h"
#include "support/AudioFixtures.h"
#include "support/HoldingHttpServer.h"
#include "support/NginxServer.h"
#include "support/PackFixture.h"
#include "support/ScreenProbes.h"
#include "support/TestSupport.h"
#include "support/WindowFixture.h"

#include <QAccessible>
#include <QLabel>
#include <QSemaphore>
#include <QStorageInfo>
#include <QThreadPool>
#include <QtTest>

#include <algorithm>
#include <atomic>

using ScreenProbes::buttonTitled;
using ScreenProbes::flushMainQueue;
using ScreenProbes::presentedOKAlert;
using ScreenProbes::ShowCounter;

namespace {
// Both limits are in milliseconds. They are upper bounds for polling waits that end as soon as the
// condition holds, so generous values cost time only in a failing run.
constexpr int fetchTimeout = 30000;
constexpr int mediaTimeout = 20000;

// How the fetch of "Audio" goes in a test. Each published case is a folder of its own under the
// one nginx's document root.
enum class Fetch {
    Running,         // the server holds the manifest request unanswered
    Succeeded,       // the eight songs; Blue Morning lasts only a moment
    OneSongDamaged,  // the same, but Otter Parade's file is damaged in the middle
    UnknownTag,      // nothing is published: 4994
    OutOfSpace,      // the pack is larger than the cache's disk has room for: 4992
    InvalidManifest, // the manifest is not JSON: 4999
};

// What a track press shows.
enum class Shown { Playing, DownloadingAlert };

// What the child, or the desktop's media controls, do to a track playing.
enum class Step {
    PauseButton,
    SpaceOnTheScreen,  // no button has the keyboard
    SpaceOnATrackTile, // Wandering With Tumbleby's tile has it
    DesktopPlayPause,
    DesktopStop,
    StopButton,
    AnotherTrack, // Stars Over Harbour
    Leave,
};
// Outside the storyboard's tags 0 to 7, so it can't be mistaken for one of its tiles.
constexpr qint64 noTile = -1;

// The index is the track's tag: tag 3 gives Otter-Parade, which packFile turns into the path of
// the downloaded file. The order must match the storyboard's tags, because playTrack compares the
// player's URL with the entry for the tag it pressed.
const QStringList trackFiles = {QStringLiteral("Shake-the-Sky-Part-1"),
                                QStringLiteral("Wandering-With-Tumbleby"),
                                QStringLiteral("The-Song-of-the-Thistle-Gloop"),
                                QStringLiteral("Otter-Parade"),
                                QStringLiteral("Drifting-on-Moonlight"),
                                QStringLiteral("Keeper-of-Lanterns-Part-1"),
                                QStringLiteral("Stars-Over-Harbour"),
                                QStringLiteral("Blue-Morning")};
// Index into trackFiles and button tag at once: initTestCase replaces the song at this position
// with the one-second one.
constexpr qint64 shortTrack = 7;   // Blue Morning
constexpr qint64 damagedTrack = 3; // Otter Parade, in the OneSongDamaged pack

// The inner quotation marks belong to the expected console line. An empty base name leaves just
// the extension, so the tags 8 and -1 expect "Could not find resource .mp3" in quotes.
QString notFoundLine(const QString& fileName) {
    return QStringLiteral("\"Could not find resource %1\"").arg(fileName);
}

const QString unplayableLine = QStringLiteral("\"Unable to find resource\"");

// Looks through all descendants and needs both the action and the tag to match, since other
// buttons on the screen may share a tag. Returns null when none matches, which press uses to
// detect a tag the storyboard doesn't have.
Button* buttonWithAction(QWidget* view, const QString& action, qint64 tag) {
    for (Button* button : view->findChildren<Button*>()) {
        if (button->property("action") == action && button->tag() == tag)
            return button;
    }
    return nullptr;
}

// The state of the screen's controls and fields that the Stop steps change.
struct Controls {
    // The visibility fields hold each widget's own hidden flag, so a snapshot can be compared
    // before and after the screen has been left.
    bool stopShown;
    bool titleShown;
    QString title;
    bool positionShown;
    bool isPlaying;

    // Field-by-field equality is what lets QCOMPARE check a whole snapshot in one step.
    bool operator==(const Controls&) const = default;
};

QString shownOrHidden(bool shown) {
    return shown ? QStringLiteral("shown") : QStringLiteral("hidden");
}

// QCOMPARE finds this overload by argument-dependent lookup and prints it when two snapshots
// differ. It releases the result with delete[], so the text must come from qstrdup. Passing the
// five values to a single arg call also keeps a title containing a percent sign and digit from
// being substituted again.
char* toString(const Controls& controls) {
    return qstrdup(qPrintable(
        QStringLiteral("stop %1, title %2 \"%3\", position %4, %5")
            .arg(shownOrHidden(controls.stopShown), shownOrHidden(controls.titleShown),
                 controls.title, shownOrHidden(controls.positionShown),
                 controls.isPlaying ? QStringLiteral("playing") : QStringLiteral("not playing"))));
}

// The out-of-space case asks for 1 GiB more than the disk has free, which a pack may not exceed.
bool diskTooLargeToRunOutOfSpace(const QString& cachePath) {
    // QStorageInfo needs an existing path to find the volume, and a new temporary home may not
    // have its cache folder yet.
    QDir().mkpath(cachePath);
    // The shift is done in 64 bits because the sum is a byte count that can pass 32 bits. With 100
    // GiB free the case would ask for 101 GiB, and the result is true if that is above the
    // manifest's limit.
    return QStorageInfo(cachePath).bytesAvailable() + (qint64(1) << 30) >
           PackManifest::maximumPackSize;
}

// Overwrites the file with as many other bytes: a request still serves it, and it cannot be played.
void overwriteKeepingTheSize(const QString& path) {
    // The size has to be read before the file is opened, because WriteOnly truncates it to zero. A
    // failed check here returns from this helper only, so callers look at currentTestFailed()
    // afterwards.
    QFile file(path);
    const qint64 size = file.size();
    QVERIFY(size > 0);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(QByteArray(size, '\x5a')), size);
}

// After Stop the title label stays shown but is emptied; it doesn't return to the opening prompt.
const Controls stoppedControls{false, true, QString(), false, false};
} // namespace

// QFETCH and addColumn store their values in QVariant, which needs these types registered. The
// macro must stand at global scope, after the types are defined.
Q_DECLARE_METATYPE(Fetch)
Q_DECLARE_METATYPE(Shown)
Q_DECLARE_METATYPE(Step)
Q_DECLARE_METATYPE(MediaSession::Status)

class MusicViewControllerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs initTestCase and cleanupTestCase once for the whole class, but init and cleanup
    // around each data row, so each row gets its own home folder, console recorder and screen.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void viewDidLoadHidesTheTrackControlsAndFetchesTheSongs();
    void pressingATrack_data();
    void pressingATrack();
    void positionCountsUpEachSecond();
    void stopWithNothingPlayed();
    void stopWhilePlaying();
    void leavingTheScreen_data();
    void leavingTheScreen();
    void secondTrackWhileTheFirstPlays();
    void sameTrackTwiceStartsAgainWithANewPlayer();
    void damagedSong_data();
    void damagedSong();
    void songDamagedOnDiskIsFetchedAgainAndPlayed();
    void onlyOneTimerAfterThreeTrackStarts();
    void slowFileCheckLeavesTheWindowRepainting();
    void trackPressedWhileAnotherIsCheckedWins();
    void leavingWhileATrackIsCheckedPlaysNothing();
    void pausingATrack_data();
    void pausingATrack();

private:
    // Also expects the controller to be destroyed in the end, so each test that opens the screen
    // checks for a leaked reference on its way out.
    void releaseTheScreen();
    // Serves the content of the case, then the music scene from the real storyboard, loaded and
    // pushed over a root screen in a window. Ended fetches have ended when it returns.
    void openMusic(Fetch fetch);
    // Must run before the view loads, as loading it begins the fetch with whatever settings are
    // then in force.
    void prepareContent(Fetch fetch);
    void press(qint64 tag);
    // Presses the track and checks that it plays; returns its player.
    AudioPlayer* playTrack(qint64 tag);
    // Checks the track's file only once the returned semaphore is released; others as ever.
    std::shared_ptr<QSemaphore> holdTheFileCheck(qint64 tag);
    // Waits until every file check has answered on the main queue.
    void waitForTheFileChecks();
    void leaveWithTheBackButton();
    // Path of a song in the current test's cache, whether or not it has been downloaded yet.
    QString packFile(const QString& baseName) const;
    Controls controls() const;
    // A running total, not a count for the current test; compare it with m_manifestRequestsBefore.
    int manifestRequests() const;
    void take(Step step);
    // The tag of the marked track tile, or noTile; -2 when a mark is not read out, -3 for two.
    qint64 markedTile() const;

    // These two folders and the nginx server last for the whole run: the songs are made and
    // published once, and later tests only read them or add folders beside them.
    QTemporaryDir m_media;
    QTemporaryDir m_served;
    std::unique_ptr<NginxServer> m_nginx;

    // From here to m_stage the members belong to one test row; cleanup resets them in an order
    // that lets the screen go before what it depends on.
    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<ConsoleRecorder> m_console;
    std::unique_ptr<HoldingHttpServer> m_holdingServer;
    std::shared_ptr<MusicViewController> m_music;
    std::unique_ptr<WindowFixture> m_stage;
    // nginx's access log grows over the whole run, so each opening notes the count first and the
    // tests look at the difference.
    int m_manifestRequestsBefore = 0;
    // Numbers the folders of the out-of-space case, so that each use publishes into a folder of
    // its own.
    int m_fullDisks = 0;
};

void MusicViewControllerTest::initTestCase() {
    // A minute of sound outlasts the few seconds a test spends on a track, so a track doesn't end
    // by itself midway. The one-second song exists for the test that needs exactly that.
    const QString song = AudioFixtures::makeMp3(m_media.path(), QStringLiteral("song"), 60.0);
    const QString shortSong = AudioFixtures::makeMp3(m_media.path(), QStringLiteral("short"), 1.0);
    QVERIFY(!song.isEmpty() && !shortSong.isEmpty());
    PackFixture::Files songs;
    for (const QString& name : trackFiles)
        songs.append({name + QStringLiteral(".mp3"), AudioFixtures::contentsOf(song)});
    // The list is changed step by step between the publishes. The first pack is written with the
    // short song only, the second with the short song and the damaged one, so moving a publish
    // call changes what its pack contains.
    songs[shortTrack].second = AudioFixtures::contentsOf(shortSong);
    PackFixture::publish(m_served.filePath(QStringLiteral("succeeded")), QStringLiteral("Audio"),
                         QStringLiteral("v1"), songs);
    songs[damagedTrack].second = AudioFixtures::damagedInTheMiddle(songs[damagedTrack].second);
    PackFixture::publish(m_served.filePath(QStringLiteral("damaged")), QStringLiteral("Audio"),
                         QStringLiteral("v1"), songs);
    // The JSON stops after its first member, so the manifest is delivered without trouble and
    // fails only when it is parsed.
    PackFixture::writeManifest(m_served.filePath(QStringLiteral("invalid")),
                               QStringLiteral("Audio"), "{\"format\":1,");
    // An empty folder gives this case a valid base address under which no manifest is found.
    QVERIFY(QDir().mkpath(m_served.filePath(QStringLiteral("nothing"))));
    m_nginx = std::make_unique<NginxServer>(m_served.path());
    QVERIFY(m_nginx->start());

    loadBuildMainBundle();
    registerApplicationClasses();
}

void MusicViewControllerTest::cleanupTestCase() {
    // The server goes while its document root still exists; the temporary folders are removed
    // later, with the test object.
    m_nginx.reset();
}

void MusicViewControllerTest::init() {
    // A new home has an empty cache, so no test finds songs that an earlier one downloaded and
    // each opening really fetches.
    m_home = std::make_unique<TemporaryHome>();
    m_console = std::make_unique<ConsoleRecorder>();
}

void MusicViewControllerTest::cleanup() {
    // A check that times out in there returns from that function alone, so the resets below run
    // even after a failure.
    releaseTheScreen();
    // Whatever the checks found: the next test starts from nothing, with the XDG folders restored.
    m_music.reset();
    m_stage.reset();
    m_holdingServer.reset();
    // The ResourceManager is shared by the whole process. Without this the next test would start
    // with the server address chosen by the last one.
    ResourceManager::shared().setFetchSettings(std::nullopt);
    m_console.reset();
    m_home.reset();
}

void MusicViewControllerTest::releaseTheScreen() {
    // End the fetch and leave the screen before the window goes: until then the fetch and the
    // position timer keep the screen alive, and both touch its views.
    if (m_holdingServer)
        m_holdingServer->answerAll(404);
    // The progress bar hides when the fetch ends, which makes it the sign to wait for. A held
    // request ends only because of the 404 just sent.
    if (m_music)
        QTRY_VERIFY_WITH_TIMEOUT(m_music->progressView->isHidden(), fetchTimeout);
    // Tests that already used the Back button, or failed before the screen was pushed, have
    // nothing left to pop; popping regardless would remove whatever is on top instead.
    if (m_stage && m_music && m_stage->window().topViewController() == m_music)
        m_stage->window().popViewController();
    // If a test has already given up its reference, m_music is null here, the weak pointer is
    // empty and expired() is true at once.
    const std::weak_ptr<MusicViewController> music = m_music;
    m_music.reset();
    QTRY_VERIFY_WITH_TIMEOUT(music.expired(), fetchTimeout);
}

void MusicViewControllerTest::prepareContent(Fetch fetch) {
    // Resolves the folder name against nginx's root, so "succeeded/" ends up in requests such as
    // /succeeded/Audio/v1/Otter-Parade.mp3. The trailing slash keeps the folder as part of the
    // base when further names are resolved against it.
    const auto site = [this](const char* folder) {
        ResourceManager::shared().setFetchSettings(PackFetchSettings::standard(
            m_nginx->url().resolved(QUrl(QString::fromLatin1(folder)))));
    };
    switch (fetch) {
    case Fetch::Running:
        // No answer comes until releaseTheScreen sends one, so the fetch stays in progress for the
        // whole body of the test.
        m_holdingServer = ScreenProbes::holdTheFetches();
        break;
    case Fetch::Succeeded:
        site("succeeded/");
        break;
    case Fetch::OneSongDamaged:
        site("damaged/");
        break;
    case Fetch::UnknownTag:
        site("nothing/");
        break;
    case Fetch::OutOfSpace: {
        QVERIFY(QDir().mkpath(m_home->cachePath()));
        // Measured at the time of the test, because free space changes. The extra 1 GiB leaves a
        // margin in case some space is freed between this line and the check of the manifest.
        const qint64 size = QStorageInfo(m_home->cachePath()).bytesAvailable() + (qint64(1) << 30);
        PackManifest manifest;
        manifest.tag = QStringLiteral("Audio");
        manifest.version = QStringLiteral("v1");
        // Only the manifest declares this size. No song is written to the served folder, so the
        // case needs no large file.
        manifest.files = {{QStringLiteral("Otter-Parade.mp3"), size, QByteArray(64, 'a')}};
        // The counter goes up before it is used, so the first folder is full-1/.
        const QString folder = QStringLiteral("full-%1/").arg(++m_fullDisks);
        PackFixture::writeManifest(m_served.filePath(folder), QStringLiteral("Audio"),
                                   manifest.toJson());
        ResourceManager::shared().setFetchSettings(
            PackFetchSettings::standard(m_nginx->url().resolved(QUrl(folder))));
        break;
    }
    case Fetch::InvalidManifest:
        site("invalid/");
        break;
    }
}

void MusicViewControllerTest::openMusic(Fetch fetch) {
    prepareContent(fetch);
    // A failed check inside prepareContent ends that function only; going on would open the screen
    // with the wrong content.
    if (QTest::currentTestFailed())
        return;
    // Taken before the view loads, so that the first manifest request counts as one.
    m_manifestRequestsBefore = manifestRequests();
    const auto controller = Storyboard::mainStoryboard().instantiateViewController(
        QStringLiteral("MusicViewController"));
    // The cast gives null if the storyboard builds some other class for this identifier, and the
    // next check stops the test there.
    m_music = std::dynamic_pointer_cast<MusicViewController>(controller);
    QVERIFY(m_music);
    // Set before the push below loads the view and starts the fetch. With such long pauses no
    // automatic retry falls within a test, so a further manifest request can only come from a
    // press.
    m_music->setFetchRetryPauses(ScreenProbes::pausesLongerThanAnyTest);
    m_stage = std::make_unique<WindowFixture>();
    m_stage->window().pushViewController(controller);
    QVERIFY(QTest::qWaitForWindowExposed(&m_stage->window()));
    // A held fetch never ends by itself, so waiting for it here would just run into the timeout.
    if (fetch != Fetch::Running)
        QTRY_VERIFY_WITH_TIMEOUT(m_music->progressView->isHidden(), fetchTimeout);
}

void MusicViewControllerTest::press(qint64 tag) {
    // The storyboard gives the tags 0 to 7; any other tag is put on the last track button.
    Button* button = buttonWithAction(m_music->view(), QStringLiteral("trackSelected:"), tag);
    if (!button) {
        // Borrowing a real button sends an unknown tag through the same click and action as the
        // others. The button keeps the new tag for as long as this screen lives.
        button = m_music->track8Button.get();
        QVERIFY(button);
        button->setTag(tag);
    }
    m_stage->clickAt(button);
}

AudioPlayer* MusicViewControllerTest::playTrack(qint64 tag) {
    // Each track that starts brings a new player, so a different address shows that the press took
    // effect. Comparing isPlaying would not do, as it is already true when another track is
    // playing.
    AudioPlayer* before = m_music->audioPlayer.get();
    press(tag);
    // The file is checked off the main thread; the track starts once the answer is in.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(m_music->audioPlayer.get() != before, mediaTimeout); }();
    if (QTest::currentTestFailed())
        return nullptr;
    AudioPlayer* player = m_music->audioPlayer.get();
    // The Qt Test macros leave with a plain return, which a function returning a pointer can't
    // contain. They run in a lambda instead, and currentTestFailed() then tells whether they
    // passed.
    [&] {
        QCOMPARE(player->url(),
                 QUrl::fromLocalFile(packFile(trackFiles[static_cast<qsizetype>(tag)])));
        QVERIFY(m_music->isPlaying);
        // The screen sets its own flag when it starts the track, while the player may need a
        // moment to report that it plays, so only the latter is polled.
        QTRY_VERIFY_WITH_TIMEOUT(player->isPlaying(), mediaTimeout);
    }();
    return QTest::currentTestFailed() ? nullptr : player;
}

std::shared_ptr<QSemaphore> MusicViewControllerTest::holdTheFileCheck(qint64 tag) {
    // Starts with no permits, so the held check blocks its pool thread until the test calls
    // release(). One release lets one check through. The check function shares ownership, so the
    // semaphore outlives the test's own pointer if a check is still using it.
    const auto release = std::make_shared<QSemaphore>();
    m_music->setAudioFileCheck(
        [release, held = packFile(trackFiles[static_cast<qsizetype>(tag)])](const QString& path) {
            if (path == held)
                release->acquire();
            // Once released, the held file gets the same real check as the others, so only the
            // timing differs.
            return AudioPlayerOpening::probe(path);
        });
    return release;
}

void MusicViewControllerTest::waitForTheFileChecks() {
    // The order matters: the pool threads finish first, and each may leave an answer queued for
    // the main thread, which the flush then delivers. The other way round, a late answer would be
    // missed. waitForDone has no time limit here, so a held check must be released beforehand.
    AudioPlayerOpening::checkThreads().waitForDone();
    flushMainQueue();
}

void MusicViewControllerTest::leaveWithTheBackButton() {
    // Only the window lets go of the controller; m_music still holds it, so a test can inspect the
    // screen after leaving.
    m_stage->clickAt(m_music->backButton.get());
    QVERIFY(m_stage->window().topViewController() != m_music);
}

QString MusicViewControllerTest::packFile(const QString& baseName) const {
    // The v1 folder is the version that initTestCase publishes; changing one without the other
    // would break the URL checks in playTrack.
    return m_home->cachePath() + QStringLiteral("/Kel/packs/Audio/v1/") + baseName +
           QStringLiteral(".mp3");
}

Controls MusicViewControllerTest::controls() const {
    // isHidden() reports the widget's own flag, whereas isVisible() would be false for all of them
    // as soon as the screen has left the window.
    return Controls{!m_music->stopButton->isHidden(), !m_music->trackTitleLabel->isHidden(),
                    m_music->trackTitleLabel->text(), !m_music->trackPositionLabel->isHidden(),
                    m_music->isPlaying};
}

int MusicViewControllerTest::manifestRequests() const {
    // Only one of the two servers gets the requests of a test: the holding one if prepareContent
    // created it, nginx otherwise.
    if (m_holdingServer)
        return m_holdingServer->requestCount();
    int count = 0;
    for (const QString& line : m_nginx->accessLog()) {
        if (line.contains(QStringLiteral("/Audio/manifest.json")))
            ++count;
    }
    return count;
}

void MusicViewControllerTest::viewDidLoadHidesTheTrackControlsAndFetchesTheSongs() {
    // The steps of openMusic are written out here because the state has to be checked between
    // creating the controller and loading its view.
    prepareContent(Fetch::Running);
    const auto controller = Storyboard::mainStoryboard().instantiateViewController(
        QStringLiteral("MusicViewController"));
    m_music = std::dynamic_pointer_cast<MusicViewController>(controller);
    QVERIFY(m_music);
    QVERIFY2(!m_music->request, "a fetch began before the view loaded");
    QVERIFY(m_music->audioPlayer);
    QVERIFY(m_music->audioPlayer->url().isEmpty());
    QVERIFY(!m_music->isPlaying);
    QVERIFY(!m_music->timer);
    QVERIFY(!m_music->audioFileName && !m_music->audioName);

    // Asking for the view loads it, and the load starts the fetch: request is empty above and set
    // below.
    controller->view();
    QVERIFY(m_music->stopButton->isHidden());
    QVERIFY(m_music->trackTitleLabel->isHidden());
    QCOMPARE(m_music->trackTitleLabel->text(), QStringLiteral("Choose a song!"));
    QVERIFY(m_music->trackPositionLabel->isHidden());
    QVERIFY(m_music->request);
    m_stage = std::make_unique<WindowFixture>();
    m_stage->window().pushViewController(controller);
    // Pushing the controller afterwards must not start a second fetch, so the server should have
    // seen just one request.
    QTRY_COMPARE_WITH_TIMEOUT(m_holdingServer->requestCount(), 1, fetchTimeout);
}

void MusicViewControllerTest::pressingATrack_data() {
    QTest::addColumn<qint64>("tag");
    QTest::addColumn<Fetch>("fetch");
    QTest::addColumn<Shown>("shown");
    QTest::addColumn<QStringList>("lines");
    // Whether the press begins the fetch again: only once one has failed.
    QTest::addColumn<bool>("fetchesAgain");

    QTest::newRow("Otter Parade before the fetch ends")
        << qint64(3) << Fetch::Running << Shown::DownloadingAlert
        << QStringList{notFoundLine(QStringLiteral("Otter-Parade.mp3"))} << false;
    QTest::newRow("after the fetch failed with 4994")
        << qint64(0) << Fetch::UnknownTag << Shown::DownloadingAlert
        << QStringList{notFoundLine(QStringLiteral("Shake-the-Sky-Part-1.mp3"))} << true;
    QTest::newRow("after the fetch failed with 4992")
        << qint64(5) << Fetch::OutOfSpace << Shown::DownloadingAlert
        << QStringList{notFoundLine(QStringLiteral("Keeper-of-Lanterns-Part-1.mp3"))} << true;
    QTest::newRow("after the fetch failed with 4999")
        << qint64(7) << Fetch::InvalidManifest << Shown::DownloadingAlert
        << QStringList{notFoundLine(QStringLiteral("Blue-Morning.mp3"))} << true;
    // One row for each storyboard button, named after its track, so a failure shows which song it
    // was.
    for (qint64 tag = 0; tag < 8; ++tag) {
        QTest::addRow("%s after the fetch", qPrintable(trackForTag(tag).audioName))
            << tag << Fetch::Succeeded << Shown::Playing << QStringList() << false;
    }
    // Tags outside 0 to 7 have no track. The file name is then empty, and the press ends in the
    // downloading alert although the songs are there. The fetch succeeded, so it isn't begun
    // again.
    QTest::newRow("tag 8 after the fetch")
        << qint64(8) << Fetch::Succeeded << Shown::DownloadingAlert
        << QStringList{notFoundLine(QStringLiteral(".mp3"))} << false;
    QTest::newRow("tag -1 after the fetch")
        << qint64(-1) << Fetch::Succeeded << Shown::DownloadingAlert
        << QStringList{notFoundLine(QStringLiteral(".mp3"))} << false;
}

void MusicViewControllerTest::pressingATrack() {
    QFETCH(qint64, tag);
    QFETCH(Fetch, fetch);
    QFETCH(Shown, shown);
    QFETCH(QStringList, lines);
    QFETCH(bool, fetchesAgain);
    // Checked before the screen opens: a manifest above the size limit would not reach the
    // out-of-space case that the row is about.
    if (fetch == Fetch::OutOfSpace && diskTooLargeToRunOutOfSpace(m_home->cachePath()))
        QSKIP("this disk has more free space than a pack can be large");

    openMusic(fetch);
    if (QTest::currentTestFailed())
        return;
    if (fetch == Fetch::OutOfSpace) {
        // The fetch's own alert comes first; Escape chooses its one (cancel) action.
        flushMainQueue();
        QVERIFY(std::dynamic_pointer_cast<AlertController>(m_music->presentedViewController()));
        m_stage->press(Qt::Key_Escape);
        QTRY_VERIFY(!m_music->presentedViewController());
    }
    // False only while the fetch is held. The last lines of the test use it to tell when a fetch
    // begun by the press has ended.
    const bool barHiddenBefore = m_music->progressView->isHidden();
    const Controls before = controls();

    switch (shown) {
    case Shown::Playing: {
        // playTrack has already checked the file and the sound; what follows is what the screen,
        // the desktop and a screen reader are told.
        QVERIFY(playTrack(tag));
        const QString title = QStringLiteral("Now playing: ") + trackForTag(tag).audioName;
        QCOMPARE(controls(), (Controls{true, true, title, true, true}));
        QVERIFY(!m_music->presentedViewController());
        QCOMPARE(markedTile(), tag);
        QCOMPARE(MediaSession::shared().title(), trackForTag(tag).audioName);
        // Read out as they are shown.
        QAccessibleInterface* titleLabel =
            QAccessible::queryAccessibleInterface(m_music->trackTitleLabel.get());
        QCOMPARE(titleLabel->text(QAccessible::Name), title);
        QVERIFY(!titleLabel->state().invisible);
        QAccessibleInterface* positionLabel =
            QAccessible::queryAccessibleInterface(m_music->trackPositionLabel.get());
        QCOMPARE(positionLabel->text(QAccessible::Name), m_music->trackPositionLabel->text());
        QVERIFY(!positionLabel->state().invisible);
        break;
    }
    case Shown::DownloadingAlert: {
        // Must be in place before the press, since a quick fetch can show and hide the bar before
        // it is looked at. The comparison below expects a bar for the held fetch (not hidden
        // before) and after a failed one (fetchesAgain), and none for tag 8, where both are false.
        const ShowCounter barShows(m_music->progressView.get());
        press(tag);
        // The fetch begun again shows on the bar at once, though it may have ended since.
        QCOMPARE(!m_music->progressView->isHidden() || barShows.shows() > 0,
                 !barHiddenBefore || fetchesAgain);
        const auto alert =
            presentedOKAlert(*m_music, QStringLiteral("We won't be long!"),
                             QStringLiteral("Music downloading!"), AlertAction::Style::Default);
        QVERIFY(alert);
        QAbstractButton* ok = buttonTitled(alert->view(), QStringLiteral("OK"));
        QVERIFY(ok);
        // Closing the alert also makes room for the next one, as the out-of-space row expects a
        // second alert after it.
        m_stage->clickAt(ok);
        if (fetch == Fetch::OutOfSpace) {
            // Still no room: the fetch begun again says so once more, after the first alert.
            QTRY_VERIFY_WITH_TIMEOUT(
                std::dynamic_pointer_cast<AlertController>(m_music->presentedViewController()) &&
                    std::dynamic_pointer_cast<AlertController>(m_music->presentedViewController())
                            ->title() == QStringLiteral("Not Enough Space"),
                fetchTimeout);
            m_stage->press(Qt::Key_Escape);
        }
        QTRY_VERIFY(!m_music->presentedViewController());
        // Nothing plays and nothing on the screen changed.
        QCOMPARE(controls(), before);
        QVERIFY(m_music->audioPlayer->url().isEmpty());
        QVERIFY(!m_music->timer);
        break;
    }
    }
    if (QTest::currentTestFailed())
        return;
    // The selection is stored even when nothing could be played, so these checks apply to both
    // outcomes.
    const Track track = trackForTag(tag);
    QCOMPARE(m_music->audioFileName, std::optional<QString>(track.audioFileName));
    QCOMPARE(m_music->audioName, std::optional<QString>(track.audioName));
    // The whole list is compared, so an unexpected extra message fails the test just as a missing
    // one does.
    QCOMPARE(m_console->lines(), lines);
    // A fetch begun again ends as the first did.
    QTRY_COMPARE_WITH_TIMEOUT(m_music->progressView->isHidden(), barHiddenBefore, fetchTimeout);
    // The opening accounts for one request, and a press after a failed fetch for the second.
    QCOMPARE(manifestRequests() - m_manifestRequestsBefore, fetchesAgain ? 2 : 1);
}

void MusicViewControllerTest::positionCountsUpEachSecond() {
    openMusic(Fetch::Succeeded);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(playTrack(4));
    // Each text the label shows, once. A machine too busy to tick on time may show a second
    // late and skip one; it never goes back, and it gets there.
    QStringList shown;
    // Reading the label also records it: the wait below calls this on each poll, so texts that
    // come and go before 00:03 are collected along the way.
    const auto showing = [&] {
        const QString text = m_music->trackPositionLabel->text();
        if (shown.isEmpty() || shown.last() != text)
            shown << text;
        return text;
    };
    QTRY_COMPARE_WITH_TIMEOUT(showing(), QStringLiteral("00:03"), mediaTimeout);
    QCOMPARE(shown.first(), QStringLiteral("00:00"));
    // Plain text order equals time order because minutes and seconds are padded to two digits.
    QVERIFY2(std::is_sorted(shown.cbegin(), shown.cend()), qPrintable(shown.join(u' ')));
    // Four texts are possible from 00:00 to 00:03, so three allows for one skipped second but not
    // for a label that jumps to the end.
    QVERIFY2(shown.size() >= 3, qPrintable(shown.join(u' ')));
    QCOMPARE(m_music->timer->timeInterval(), 1.0);

    // A track's start shows 00:00 at once, not the last track's position until the first tick.
    QVERIFY(playTrack(4));
    QCOMPARE(m_music->trackPositionLabel->text(), QStringLiteral("00:00"));
    QTRY_COMPARE_WITH_TIMEOUT(m_music->trackPositionLabel->text(), QStringLiteral("00:01"),
                              mediaTimeout);
}

void MusicViewControllerTest::stopWithNothingPlayed() {
    openMusic(Fetch::Succeeded);
    if (QTest::currentTestFailed())
        return;
    // The screen starts out with a player that has no file, so the action has an object to work on
    // before the first track.
    AudioPlayer* emptyPlayer = m_music->audioPlayer.get();
    // Stop is hidden until a track plays; its action still acts on the empty player.
    m_music->stopButton->click();
    QCOMPARE(m_music->audioPlayer.get(), emptyPlayer);
    QCOMPARE(emptyPlayer->currentTime(), 0.0);
    QVERIFY(!m_music->isPlaying);
    // The opening prompt "Choose a song!" is gone as well: Stop empties the title whatever it
    // held.
    QCOMPARE(m_music->trackTitleLabel->text(), QString());
    QVERIFY(m_music->trackPositionLabel->isHidden());
    QVERIFY(m_music->stopButton->isHidden());
    QCOMPARE(m_console->lines(), QStringList());
}

void MusicViewControllerTest::stopWhilePlaying() {
    openMusic(Fetch::Succeeded);
    if (QTest::currentTestFailed())
        return;
    AudioPlayer* player = playTrack(6);
    QVERIFY(player);
    // Lets the position move away from zero first; otherwise the later check for 0.0 could pass
    // without any rewinding.
    QTRY_VERIFY_WITH_TIMEOUT(player->currentTime() >= 1.0, mediaTimeout);
    // Keeps the timer alive even if the screen lets go of it, so its state can still be checked
    // after Stop.
    const std::shared_ptr<Timer> timer = m_music->timer;

    m_stage->clickAt(m_music->stopButton.get());
    QCOMPARE(controls(), stoppedControls);
    QCOMPARE(markedTile(), noTile);
    QVERIFY(!MediaSession::shared().hasEntry());
    // Stop keeps the player and rewinds it, where a new track would replace it.
    QCOMPARE(m_music->audioPlayer.get(), player);
    QVERIFY(!player->isPlaying());
    QTRY_COMPARE_WITH_TIMEOUT(player->currentTime(), 0.0, mediaTimeout);
    QVERIFY2(!timer->isValid(), "the position timer still ticks after Stop");
    QCOMPARE(m_console->lines(), QStringList());
}

void MusicViewControllerTest::leavingTheScreen_data() {
    // The value picks what happens before leaving; stops tells whether leaving then has a track to
    // stop, and so whether the controls must change.
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("stops");
    QTest::newRow("with nothing played") << QStringLiteral("nothing") << false;
    QTest::newRow("after Stop") << QStringLiteral("stop") << false;
    QTest::newRow("while a track plays") << QStringLiteral("playing") << true;
    // Nothing watches a track's own end: the screen still counts it as playing.
    QTest::newRow("after a track ended by itself") << QStringLiteral("ended") << true;
}

void MusicViewControllerTest::leavingTheScreen() {
    QFETCH(QString, before);
    QFETCH(bool, stops);
    openMusic(Fetch::Succeeded);
    if (QTest::currentTestFailed())
        return;
    if (before == QLatin1String("stop")) {
        QVERIFY(playTrack(1));
        m_stage->clickAt(m_music->stopButton.get());
    } else if (before == QLatin1String("playing")) {
        QVERIFY(playTrack(2));
    } else if (before == QLatin1String("ended")) {
        // The one-second song ends within the wait, without Stop being pressed.
        AudioPlayer* player = playTrack(shortTrack);
        QVERIFY(player);
        QTRY_VERIFY_WITH_TIMEOUT(!player->isPlaying(), mediaTimeout);
        QVERIFY(m_music->isPlaying);
        QVERIFY(!m_music->stopButton->isHidden());
        // Its tile stays marked; the desktop is told the sound has stopped.
        QCOMPARE(markedTile(), shortTrack);
        QCOMPARE(MediaSession::shared().status(), MediaSession::Status::Stopped);
        QCOMPARE(MediaSession::shared().title(), QStringLiteral("Blue Morning"));
    }
    // Where nothing is left to stop, leaving must not touch the controls, so this snapshot has to
    // match exactly afterwards.
    const Controls left = controls();
    AudioPlayer* player = m_music->audioPlayer.get();
    const std::shared_ptr<Timer> timer = m_music->timer;

    leaveWithTheBackButton();
    if (stops) {
        QCOMPARE(controls(), stoppedControls);
        QCOMPARE(markedTile(), noTile);
        QVERIFY(!MediaSession::shared().hasEntry());
        QVERIFY(!player->isPlaying());
        QTRY_COMPARE_WITH_TIMEOUT(player->currentTime(), 0.0, mediaTimeout);
    } else {
        QCOMPARE(controls(), left);
    }
    // The timer is null if no track was played, which counts as not ticking.
    QVERIFY(!timer || !timer->isValid());
    // Nothing holds the screen once it has been left: no timer, no fetch.
    const std::weak_ptr<MusicViewController> music = m_music;
    // The test's own reference goes last. The weak pointer then expires only if the window, the
    // timer and the fetch have let go too. The local timer pointer doesn't prevent that, as a
    // stopped timer no longer holds the screen.
    m_music.reset();
    QTRY_VERIFY_WITH_TIMEOUT(music.expired(), fetchTimeout);
    QCOMPARE(m_console->lines(), QStringList());
}

void MusicViewControllerTest::secondTrackWhileTheFirstPlays() {
    openMusic(Fetch::Succeeded);
    if (QTest::currentTestFailed())
        return;
    // QPointer turns null when its object is deleted, so the test can ask whether the first player
    // still exists without touching freed memory.
    const QPointer<AudioPlayer> first = playTrack(0);
    QVERIFY(first);
    const QPointer<AudioPlayer> second = playTrack(1);
    QVERIFY(second);
    QVERIFY2(!first, "the first track's player lives on");
    QCOMPARE(
        controls(),
        (Controls{true, true, QStringLiteral("Now playing: Wandering With Tumbleby"), true, true}));
}

void MusicViewControllerTest::sameTrackTwiceStartsAgainWithANewPlayer() {
    openMusic(Fetch::Succeeded);
    if (QTest::currentTestFailed())
        return;
    const QPointer<AudioPlayer> first = playTrack(2);
    QVERIFY(first);
    // Two seconds in, a position below 1.0 afterwards can only mean a fresh start, with a second
    // to spare for the time it takes to look.
    QTRY_VERIFY_WITH_TIMEOUT(first->currentTime() >= 2.0, mediaTimeout);
    const QPointer<AudioPlayer> second = playTrack(2);
    QVERIFY(second);
    QVERIFY(!first);
    QVERIFY2(second->currentTime() < 1.0, "the track did not start again from the beginning");
    QCOMPARE(m_music->trackTitleLabel->text(),
             QStringLiteral("Now playing: The Song of the Thistle Gloop"));
}

void MusicViewControllerTest::damagedSong_data() {
    QTest::addColumn<bool>("earlierTrackPlaying");
    QTest::newRow("with nothing playing") << false;
    QTest::newRow("while another track plays") << true;
}

void MusicViewControllerTest::damagedSong() {
    QFETCH(bool, earlierTrackPlaying);
    openMusic(Fetch::OneSongDamaged);
    if (QTest::currentTestFailed())
        return;
    // Track 0 is intact in this pack too, so it can serve as the earlier track.
    if (earlierTrackPlaying)
        QVERIFY(playTrack(0));
    const Controls before = controls();
    AudioPlayer* player = m_music->audioPlayer.get();
    const std::shared_ptr<Timer> timer = m_music->timer;

    // playTrack would wait for a new player, and here none may appear. The console line awaited
    // below is the sign that the attempt is over.
    press(damagedTrack);
    // The file is as the server published it, so the check of it changes nothing.
    QTRY_COMPARE_WITH_TIMEOUT(m_console->lines(), QStringList{unplayableLine}, fetchTimeout);
    QCOMPARE(controls(), before);
    QCOMPARE(m_music->audioPlayer.get(), player);
    // With nothing playing both are null; otherwise it must be the same timer object, not a
    // restarted one.
    QCOMPARE(m_music->timer, timer);
    QCOMPARE(player->isPlaying(), earlierTrackPlaying);
    QVERIFY(!m_music->presentedViewController());
    // The selection itself is kept.
    QCOMPARE(m_music->audioFileName, std::optional<QString>(QStringLiteral("Otter-Parade")));
    QCOMPARE(m_music->audioName,
             std::optional<QString>(QStringLiteral("Otter Parade (Instrumental)")));
}

void MusicViewControllerTest::songDamagedOnDiskIsFetchedAgainAndPlayed() {
    openMusic(Fetch::Succeeded);
    if (QTest::currentTestFailed())
        return;
    const QString song = packFile(trackFiles[damagedTrack]);
    // Taken before the damage, as the reference for the repaired file.
    const QByteArray published = PackFixture::sha256OfFile(song);
    // With the size unchanged, only a look at the contents can reveal the damage.
    overwriteKeepingTheSize(song);
    if (QTest::currentTestFailed())
        return;
    // The method at the front and the space after the name make the filter match only whole GET
    // requests for this one song.
    const auto getsOfTheSong = [this] {
        return m_nginx->accessLog()
            .filter(QStringLiteral("GET /succeeded/Audio/v1/Otter-Parade.mp3 "))
            .size();
    };
    // The log already holds the first download, so the test looks for exactly one more.
    const int getsBefore = getsOfTheSong();

    press(damagedTrack);
    // Waits with the longer limit, because a download comes before the start of the track here.
    QTRY_VERIFY_WITH_TIMEOUT(m_music->isPlaying, fetchTimeout);
    QCOMPARE(m_music->audioPlayer->url(), QUrl::fromLocalFile(song));
    QTRY_VERIFY_WITH_TIMEOUT(m_music->audioPlayer->isPlaying(), mediaTimeout);
    QCOMPARE(m_music->trackTitleLabel->text(),
             QStringLiteral("Now playing: Otter Parade (Instrumental)"));
    // The repair must put the published bytes back on disk; playing from some other copy would not
    // pass.
    QCOMPARE(PackFixture::sha256OfFile(song), published);
    QCOMPARE(getsOfTheSong(), getsBefore + 1);
    QCOMPARE(m_console->lines(), QStringList());
}

void MusicViewControllerTest::onlyOneTimerAfterThreeTrackStarts() {
    openMusic(Fetch::Succeeded);
    if (QTest::currentTestFailed())
        return;
    // Holding on to all three timers keeps the stopped ones from being freed, so a later one can't
    // reuse an address and make the comparison of pointers meaningless.
    std::vector<std::shared_ptr<Timer>> timers;
    // Returning to track 0 covers both another track and one that was played before.
    for (const qint64 tag : {0, 4, 0}) {
        QVERIFY(playTrack(tag));
        timers.push_back(m_music->timer);
    }
    QVERIFY(!timers[0]->isValid());
    QVERIFY(!timers[1]->isValid());
    QVERIFY(timers[2]->isValid());
    QVERIFY(timers[0] != timers[1] && timers[1] != timers[2] && timers[0] != timers[2]);

    // The one left goes with the screen: once it is left, nothing keeps the screen alive.
    leaveWithTheBackButton();
    QVERIFY(!timers[2]->isValid());
    const std::weak_ptr<MusicViewController> music = m_music;
    m_music.reset();
    QTRY_VERIFY_WITH_TIMEOUT(music.expired(), fetchTimeout);
}

// A file whose check takes long (here until the window has repainted three times, or four
// seconds) leaves the window repainting: had the main thread waited on the check, it would have
// painted nothing meanwhile.
void MusicViewControllerTest::slowFileCheckLeavesTheWindowRepainting() {
    openMusic(Fetch::Succeeded);
    if (QTest::currentTestFailed())
        return;
    // Counts paints across two threads: the event filter releases on the main thread and the check
    // acquires on a pool thread. Shared ownership keeps it and the flag alive for the check,
    // however long that runs.
    const auto repaints = std::make_shared<QSemaphore>();
    const auto repaintedDuringTheCheck = std::make_shared<std::atomic<bool>>(false);
    m_music->setAudioFileCheck([repaints, repaintedDuringTheCheck](const QString& path) {
        *repaintedDuringTheCheck = repaints->tryAcquire(3, 4000);
        return AudioPlayerOpening::probe(path);
    });
    struct PaintCounter : QObject {
        std::shared_ptr<QSemaphore> paints;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint)
                paints->release();
            // False lets the paint event go on to the view, so counting doesn't suppress the
            // painting.
            return false;
        }
    } counter;
    counter.paints = repaints;
    QWidget* view = m_music->view();
    view->installEventFilter(&counter);
    QTimer ticker;
    // update() only queues a repaint. It is painted when the main thread's event loop runs, which
    // is exactly what the test wants to see. Without these requests an idle window might not paint
    // at all.
    connect(&ticker, &QTimer::timeout, view, [view] { view->update(); });
    ticker.start(10);

    // The check gives up after four seconds, well within mediaTimeout, so a blocked window shows
    // up in the flag below and not as a track that failed to start.
    QVERIFY(playTrack(1));
    view->removeEventFilter(&counter);
    QVERIFY2(repaintedDuringTheCheck->load(),
             "the window did not repaint while the file was checked");
}

void MusicViewControllerTest::trackPressedWhileAnotherIsCheckedWins() {
    openMusic(Fetch::Succeeded);
    if (QTest::currentTestFailed())
        return;
    const std::shared_ptr<QSemaphore> firstCheck = holdTheFileCheck(0);
    press(0);
    // The held check still occupies its thread, so this one completes only if the pool has another
    // thread to run it on.
    AudioPlayer* second = playTrack(5);
    QVERIFY(second);
    firstCheck->release();
    // Makes sure the late answer for track 0 has arrived; without it the checks below could pass
    // merely by being early.
    waitForTheFileChecks();
    QCOMPARE(m_music->audioPlayer.get(), second);
    QCOMPARE(m_music->trackTitleLabel->text(),
             QStringLiteral("Now playing: ") + trackForTag(5).audioName);
    QCOMPARE(markedTile(), qint64(5));
    QCOMPARE(m_console->lines(), QStringList());
}

void MusicViewControllerTest::leavingWhileATrackIsCheckedPlaysNothing() {
    openMusic(Fetch::Succeeded);
    if (QTest::currentTestFailed())
        return;
    const std::shared_ptr<QSemaphore> check = holdTheFileCheck(3);
    const Controls before = controls();
    // playTrack can't be used: with the check held, no new player appears and it would time out.
    press(3);
    leaveWithTheBackButton();
    // The answer now comes in for a screen that has already been left, and it must neither start a
    // player nor a timer.
    check->release();
    waitForTheFileChecks();
    QVERIFY(m_music->audioPlayer->url().isEmpty());
    QCOMPARE(controls(), before);
    QVERIFY(!m_music->timer);
    QCOMPARE(m_console->lines(), QStringList());
}

qint64 MusicViewControllerTest::markedTile() const {
    qint64 marked = noTile;
    for (Button* tile : m_music->view()->findChildren<Button*>()) {
        // The screen has other buttons, such as Back and Stop, which carry no mark.
        if (tile->property("action") != QStringLiteral("trackSelected:"))
            continue;
        // The mark is read out as it is shown.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(tile);
        const bool saysPlaying =
            accessible->text(QAccessible::Description) == QStringLiteral("playing");
        // The spoken description and the drawn mark must agree on each tile, marked or not.
        // Returning -2 makes any comparison with a real tag or noTile fail with a value that shows
        // the cause.
        if (saysPlaying != tile->isMarkedChosen())
            return -2;
        if (!tile->isMarkedChosen())
            continue;
        // If tiles 4 and 6 were both marked, the second one found would give -3 instead of hiding
        // the first.
        if (marked != noTile)
            return -3;
        marked = tile->tag();
    }
    return marked;
}

void MusicViewControllerTest::take(Step step) {
    switch (step) {
    case Step::PauseButton:
        m_stage->clickAt(m_music->pauseButton.get());
        break;
    case Step::SpaceOnTheScreen:
        // Moves the focus off the buttons, so that Space reaches the screen itself. The check
        // after it guards against a view that doesn't accept focus, where the step would test
        // something else.
        m_music->view()->setFocus(Qt::MouseFocusReason);
        QVERIFY(QApplication::focusWidget() == m_music->view());
        m_stage->press(Qt::Key_Space);
        break;
    case Step::SpaceOnATrackTile: {
        // Space on the focused tile acts as a click and starts its track. The file check answers
        // later, so the step waits for the new player before the caller looks at the state.
        AudioPlayer* before = m_music->audioPlayer.get();
        m_music->track2Button->setFocus(Qt::TabFocusReason);
        m_stage->press(Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(m_music->audioPlayer.get() != before, mediaTimeout);
        break;
    }
    case Step::DesktopPlayPause:
        // Calls the session directly, in place of a desktop that would do so, so no desktop
        // environment is needed.
        MediaSession::shared().playPause();
        break;
    case Step::DesktopStop:
        MediaSession::shared().stop();
        break;
    case Step::StopButton:
        m_stage->clickAt(m_music->stopButton.get());
        break;
    case Step::AnotherTrack:
        QVERIFY(playTrack(6));
        break;
    case Step::Leave:
        leaveWithTheBackButton();
        break;
    }
}

void MusicViewControllerTest::pausingATrack_data() {
    // Each row starts from track 4 playing. The steps are taken in order, and the other columns
    // describe the state after the last one.
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<bool>("paused");
    QTest::addColumn<bool>("playing");
    // The Pause button's title; empty when it is hidden.
    QTest::addColumn<QString>("pauseTitle");
    QTest::addColumn<qint64>("tile");
    QTest::addColumn<MediaSession::Status>("desktopStatus");

    using S = MediaSession::Status;
    // The button carries the action it would do next: Resume while paused, Pause while playing.
    const QString pause = QStringLiteral("Pause");
    const QString resume = QStringLiteral("Resume");
    QTest::newRow("pause") << QList<Step>{Step::PauseButton} << true << true << resume << qint64(4)
                           << S::Paused;
    QTest::newRow("resume") << QList<Step>{Step::PauseButton, Step::PauseButton} << false << true
                            << pause << qint64(4) << S::Playing;
    // Stopping clears the pause as well, so paused and playing are both false and the button is
    // hidden.
    QTest::newRow("pause then Stop") << QList<Step>{Step::PauseButton, Step::StopButton} << false
                                     << false << QString() << noTile << S::Stopped;
    QTest::newRow("pause then another track") << QList<Step>{Step::PauseButton, Step::AnotherTrack}
                                              << false << true << pause << qint64(6) << S::Playing;
    // Leaving stops, paused or not.
    QTest::newRow("pause then leave the screen")
        << QList<Step>{Step::PauseButton, Step::Leave} << false << false << QString() << noTile
        << S::Stopped;
    QTest::newRow("Space with no button focused")
        << QList<Step>{Step::SpaceOnTheScreen} << true << true << resume << qint64(4) << S::Paused;
    QTest::newRow("Space twice") << QList<Step>{Step::SpaceOnTheScreen, Step::SpaceOnTheScreen}
                                 << false << true << pause << qint64(4) << S::Playing;
    // A focused button keeps Space for its own press.
    QTest::newRow("Space on a focused track tile plays it")
        << QList<Step>{Step::SpaceOnATrackTile} << false << true << pause << qint64(1)
        << S::Playing;
    QTest::newRow("the desktop's PlayPause")
        << QList<Step>{Step::DesktopPlayPause} << true << true << resume << qint64(4) << S::Paused;
    QTest::newRow("the desktop's PlayPause twice")
        << QList<Step>{Step::DesktopPlayPause, Step::DesktopPlayPause} << false << true << pause
        << qint64(4) << S::Playing;
    QTest::newRow("the desktop's stop is Stop")
        << QList<Step>{Step::DesktopStop} << false << false << QString() << noTile << S::Stopped;
    QTest::newRow("the desktop's stop while paused")
        << QList<Step>{Step::PauseButton, Step::DesktopStop} << false << false << QString()
        << noTile << S::Stopped;
}

void MusicViewControllerTest::pausingATrack() {
    QFETCH(QList<Step>, steps);
    QFETCH(bool, paused);
    QFETCH(bool, playing);
    QFETCH(QString, pauseTitle);
    QFETCH(qint64, tile);
    QFETCH(MediaSession::Status, desktopStatus);
    openMusic(Fetch::Succeeded);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(m_music->pauseButton->isHidden());
    AudioPlayer* first = playTrack(4);
    QVERIFY(first);
    QCOMPARE(m_music->pauseButton->text(), QStringLiteral("Pause"));
    // Gives the track a position worth keeping, so that a resume that began again from zero can be
    // told apart.
    QTRY_VERIFY_WITH_TIMEOUT(first->currentTime() >= 1.0, mediaTimeout);

    std::optional<double> pausedAt;
    QString labelWhenPaused;
    for (const Step step : steps) {
        take(step);
        // Checks inside take() return only to here, so a failed step has to be caught before the
        // next one builds on it.
        if (QTest::currentTestFailed())
            return;
        // Only the first pause is recorded, at the moment it takes effect. The wait comes first
        // because the player may go on briefly after the screen's flag is set, and a position read
        // too early would be too small.
        if (m_music->isPaused && !pausedAt) {
            QTRY_VERIFY_WITH_TIMEOUT(!first->isPlaying(), mediaTimeout);
            pausedAt = first->currentTime();
            labelWhenPaused = m_music->trackPositionLabel->text();
        }
    }

    QCOMPARE(m_music->isPaused, paused);
    QCOMPARE(m_music->isPlaying, playing);
    QCOMPARE(m_music->pauseButton->isHidden(), pauseTitle.isEmpty());
    if (!pauseTitle.isEmpty())
        QCOMPARE(m_music->pauseButton->text(), pauseTitle);
    // Pause and Stop appear and disappear together in every row.
    QCOMPARE(m_music->pauseButton->isHidden(), m_music->stopButton->isHidden());
    QCOMPARE(markedTile(), tile);
    const MediaSession& desktop = MediaSession::shared();
    QCOMPARE(desktop.status(), desktopStatus);
    QCOMPARE(desktop.title(), tile == noTile ? QString() : trackForTag(tile).audioName);
    // Fetched again because a step may have started another track and so replaced the first
    // player.
    AudioPlayer* player = m_music->audioPlayer.get();
    if (!playing) {
        QCOMPARE(controls(), stoppedControls);
        QTRY_COMPARE_WITH_TIMEOUT(player->currentTime(), 0.0, mediaTimeout);
    } else if (paused) {
        // Held where it was, the label with it: no timer rewrites it.
        QVERIFY(!player->isPlaying());
        // The timer object remains while paused but no longer ticks; resuming must leave a valid
        // one, as the last branch checks.
        QVERIFY(!m_music->timer->isValid());
        QCOMPARE(m_music->trackPositionLabel->text(), labelWhenPaused);
        QVERIFY(m_music->trackPositionLabel->text() != QStringLiteral("00:00"));
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(player->isPlaying(), mediaTimeout);
        QVERIFY(m_music->timer->isValid());
        // Limited to the original player, since another track rightly starts from zero. Paused at
        // 1.2 seconds, for example, the resumed track must be at 1.2 or later.
        if (pausedAt && player == first)
            QVERIFY2(player->currentTime() >= *pausedAt, "resuming started the track again");
    }
    QCOMPARE(m_console->lines(), QStringList());
}

// Supplies a main() that creates the application object the widgets need. The generated moc file
// is included below because the class with Q_OBJECT is defined in this source file, not in a
// header.
QTEST_MAIN(MusicViewControllerTest)
#include "MusicViewControllerTest.moc"
