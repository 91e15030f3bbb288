/*
 * Drives the story screen, loaded from the real storyboard into a window, by clicking its chapter
 * buttons, and checks which player or alert comes up and what is written to the console.
 * openStory() sets up the content to fetch, builds the screen and, unless the fetch is to stay
 * running, waits for it to end. press() and playChapter() then act on that screen. Chapter 1 has
 * to come from the main bundle and chapters 2 to 4 from the fetched pack, so both places also hold
 * files that must not be used.
 */
#include "screens/story/StoryViewController.h"

#include "app/AppDelegate.h"
#include "content/ResourceManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"
#include "platform/media/PlayerView.h"
#include "platform/media/PlayerViewController.h"
#include "platform/media/VideoView.h"
#include "platform/packs/engine/PackFetchSettings.h"
#include "platform/packs/engine/PackManifest.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/Storyboard.h"
#include "screens/ApplicationClasses.h"
#include "screens/story/ChapterCatalogue.h"
#include "support/HoldingHttpServer.h"
#include "support/MediaFixtures.h"
#include "support/PackFixture.h"
#include "support/ScreenProbes.h"
#include "support/TemporaryMainBundle.h"
#include "support/TestSupport.h"
#include "support/WindowFixture.h"

#include <QFile>
#include <QStorageInfo>
#include <QtTest>

using ScreenProbes::buttonTitled;
using ScreenProbes::flushMainQueue;
using ScreenProbes::presentedOKAlert;
using ScreenProbes::transitionRunning;

namespace {
// Both limits are in milliseconds. The waits that use them return as soon as their condition
// holds, so a large value costs time only when a test fails.
constexpr int fetchTimeout = 30000;
constexpr int mediaTimeout = 20000;

// How the fetch of "Video" goes in a test.
enum class Fetch {
    Running,    // the server holds the manifest request unanswered
    Succeeded,  // the pack is published in a folder
    UnknownTag, // nothing is published: 4994
};

// What a chapter press shows.
enum class Shown { Player, DownloadingAlert, Nothing };

// Each handled end of play is expected to write this line once, so the tests count these lines to
// count the handler's calls.
const QString videoFinished = QStringLiteral("Video Finished");

// The quotation marks are part of the expected line. For a tag without a chapter the name is
// empty, and the file name passed here is just ".mp4".
QString notFoundLine(const QString& fileName) {
    return QStringLiteral("\"Could not find resource %1\"").arg(fileName);
}

Button* chapterButton(QWidget* view, qint64 tag) {
    for (Button* button : view->findChildren<Button*>()) {
        // Both must match, so a button that has the same tag but another action is not taken.
        if (button->property("action") == QStringLiteral("playChapter:") && button->tag() == tag)
            return button;
    }
    return nullptr;
}

// A file that can't be opened gives the same empty result as an empty file, so the caller has to
// check for it.
QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Overwrites the file with as many other bytes: a request still serves it, and it cannot be played.
void overwriteKeepingTheSize(const QString& path) {
    QFile file(path);
    // Must be read before the file is opened: WriteOnly truncates it, and the size would then be
    // 0.
    const qint64 size = file.size();
    QVERIFY(size > 0);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(QByteArray(size, '\x5a')), size);
}

// When the player started playing, and how its presentation stood at that moment.
struct PlaybackStart {
    bool started = false;
    QPoint overlayPosition;
    bool duringTransition = false;
};
} // namespace

// Lets the enums travel through the QVariant columns of the test table. The macro has to stand
// outside the unnamed namespace that holds the enums.
Q_DECLARE_METATYPE(Fetch)
Q_DECLARE_METATYPE(Shown)

class StoryViewControllerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls initTestCase() once, but init() and cleanup() around every test function and
    // around every row of one that has data.
    void initTestCase();
    void init();
    void cleanup();

    void pressingAChapter_data();
    void pressingAChapter();
    void videoPlayedToItsEndIsDismissed();
    void endNotificationWithNothingPresentedOnlyWritesTheLine();
    void sameChapterTwiceMakesTwoPlayersEachWithItsOwnEnd();
    void destroyedStoryScreenIsNeverCalled();
    void outOfSpaceWhileAChapterPlaysWaitsForThePlayer();
    void chapterDamagedOnDisk_data();
    void chapterDamagedOnDisk();

private:
    // Publishes, or serves, the content of the row; then the story scene from the real
    // storyboard, loaded and shown in a window. Ended fetches have ended when it returns.
    void openStory(Fetch fetch);
    void prepareContent(Fetch fetch);
    void press(qint64 tag);
    std::shared_ptr<PlayerViewController> presentedPlayer() const;
    // Presses the chapter and checks that its player comes up and starts playing only once the
    // (animated) presentation has finished; returns the player screen, or null on failure.
    std::shared_ptr<PlayerViewController> playChapter(qint64 tag, const QString& expectedFile);
    void closeWithEscape();
    QString packFile(const QString& fileName) const;

    // The members down to the two bundles are made once and shared by all tests, which must not
    // change them. Those after them are made anew for each test.
    QTemporaryDir m_media;
    QString m_shortClip;
    QString m_longClip;
    std::unique_ptr<TemporaryMainBundle> m_bundle;
    std::unique_ptr<TemporaryMainBundle> m_bundleWithoutChapter1;

    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<ConsoleRecorder> m_console;
    std::unique_ptr<QTemporaryDir> m_served;
    // Set only for Fetch::Running; in the other cases the content is read from the m_served folder
    // and this stays null.
    std::unique_ptr<HoldingHttpServer> m_server;
    std::shared_ptr<StoryViewController> m_story;
    std::unique_ptr<WindowFixture> m_stage;
};

void StoryViewControllerTest::initTestCase() {
    // The short clip lets a test reach the end of play by itself; the long one keeps playing while
    // a test closes or destroys something.
    m_shortClip = MediaFixtures::makeVideo(m_media.path(), QStringLiteral("short"), 1.5);
    m_longClip = MediaFixtures::makeVideo(m_media.path(), QStringLiteral("long"), 30.0);
    QVERIFY(!m_shortClip.isEmpty() && !m_longClip.isEmpty());
    // Both bundles also hold a chapter 3 of their own: chapters 2 to 4 must only ever be looked
    // up through the fetch.
    m_bundle = std::make_unique<TemporaryMainBundle>();
    QVERIFY(m_bundle->addFile(m_shortClip, QStringLiteral("KelChapter1.mp4")));
    QVERIFY(m_bundle->addFile(m_shortClip, QStringLiteral("KelChapter3.mp4")));
    m_bundleWithoutChapter1 = std::make_unique<TemporaryMainBundle>();
    QVERIFY(m_bundleWithoutChapter1->addFile(m_shortClip, QStringLiteral("KelChapter3.mp4")));

    // Done once, before any test loads a scene from the storyboard.
    registerApplicationClasses();
    Application::shared().setDelegate(std::make_shared<AppDelegate>());
}

void StoryViewControllerTest::init() {
    m_home = std::make_unique<TemporaryHome>();
    m_console = std::make_unique<ConsoleRecorder>();
    m_served = std::make_unique<QTemporaryDir>();
    // Loaded again for each test because some tests load a bundle of their own in its place.
    m_bundle->load();
}

void StoryViewControllerTest::cleanup() {
    // The screen, its window and the server go first, while the served folder, the console
    // recorder and the home folder still exist. Removing those earlier would pull files away from
    // a screen that may still be using them.
    ScreenProbes::releaseContentPackScreen(std::move(m_story), std::move(m_stage),
                                           std::move(m_server));
    m_served.reset();
    m_console.reset();
    m_home.reset();
}

void StoryViewControllerTest::prepareContent(Fetch fetch) {
    const QString root = m_served->path();
    // Points the fetch at this test's own folder, which is empty until a pack is published in it.
    ResourceManager::shared().setFetchSettings(
        PackFetchSettings::standard(QUrl::fromLocalFile(root)));
    switch (fetch) {
    case Fetch::Running:
        m_server = ScreenProbes::holdTheFetches();
        break;
    case Fetch::Succeeded: {
        // The pack gets the 30 second clip, while the main bundles made in initTestCase() hold the
        // 1.5 second one. A chapter played from the pack therefore won't end by itself in the
        // middle of a test.
        const QByteArray video = contentsOf(m_longClip);
        QVERIFY(!video.isEmpty());
        // A chapter 1 in the pack too: chapter 1 must only ever be looked up in the main bundle.
        PackFixture::publish(root, QStringLiteral("Video"), QStringLiteral("v1"),
                             {{QStringLiteral("KelChapter1.mp4"), video},
                              {QStringLiteral("KelChapter2.mp4"), video},
                              {QStringLiteral("KelChapter3.mp4"), video},
                              {QStringLiteral("KelChapter4.mp4"), video}});
        break;
    }
    // Nothing to do: the settings already point at a folder with no pack in it.
    case Fetch::UnknownTag:
        break;
    }
}

void StoryViewControllerTest::openStory(Fetch fetch) {
    prepareContent(fetch);
    // A failed QVERIFY returns only from the function it stands in, so after a helper that checks
    // something the caller has to ask whether the test has failed.
    if (QTest::currentTestFailed())
        return;
    const auto controller =
        Storyboard::mainStoryboard().instantiateViewController(QStringLiteral("ViewController"));
    m_story = std::dynamic_pointer_cast<StoryViewController>(controller);
    QVERIFY(m_story);
    // Set before the window fixture takes the screen, so that a failed fetch is not tried again
    // within a test and can't change the expected state.
    m_story->setFetchRetryPauses(ScreenProbes::pausesLongerThanAnyTest);
    m_stage = std::make_unique<WindowFixture>(controller);
    // The hidden progress bar is the sign that the fetch has ended, with or without success. A
    // running fetch is left out because its request is held, and this wait would time out.
    if (fetch != Fetch::Running)
        QTRY_VERIFY_WITH_TIMEOUT(m_story->progressView->isHidden(), fetchTimeout);
}

void StoryViewControllerTest::press(qint64 tag) {
    // The storyboard gives the tags 0 to 3; any other tag is put on the Chapter 4 button.
    Button* button = chapterButton(m_story->view(), tag);
    if (!button) {
        button = chapterButton(m_story->view(), 3);
        QVERIFY(button);
        // For tag 7, for example, the lookup above finds nothing, so the button with tag 3 becomes
        // the one with tag 7. It can't be found under 3 again on this screen; the next test loads
        // a new one.
        button->setTag(tag);
    }
    m_stage->clickAt(button);
}

std::shared_ptr<PlayerViewController> StoryViewControllerTest::presentedPlayer() const {
    // Null when nothing is presented, and also when something else is, such as an alert, because
    // the cast then fails.
    return std::dynamic_pointer_cast<PlayerViewController>(m_story->presentedViewController());
}

QString StoryViewControllerTest::packFile(const QString& fileName) const {
    // Must agree with the tag "Video" and the version "v1" that prepareContent() publishes; a
    // change to either there has to be made here too.
    return m_home->cachePath() + QStringLiteral("/Kel/packs/Video/v1/") + fileName;
}

std::shared_ptr<PlayerViewController>
StoryViewControllerTest::playChapter(qint64 tag, const QString& expectedFile) {
    press(tag);
    auto screen = presentedPlayer();
    // The checks sit in a lambda because QVERIFY and QCOMPARE leave with a plain return, which
    // would not compile in a function that returns a pointer. A failure ends only the lambda, and
    // the last line turns it into null.
    [&] {
        QVERIFY2(screen, "no player screen is presented");
        QCOMPARE(screen->player()->currentItem()->url(), QUrl::fromLocalFile(expectedFile));
        QWidget* overlay = screen->view()->parentWidget();
        // Looked at before any waiting below: the player must not be playing yet, and its overlay
        // must still be below its final place at y = 0.
        QVERIFY(!screen->player()->isPlaying());
        QVERIFY2(overlay->y() > 0, "the player screen is not presented animated");

        PlaybackStart start;
        // The position and the transition are recorded inside the signal, at the moment playback
        // starts. The polling wait below notices the start later, when the overlay could already
        // have moved on. Only the first start counts.
        QObject::connect(screen->player().get(), &Player::playingChanged, overlay,
                         [&start, overlay](bool playing) {
                             if (!playing || start.started)
                                 return;
                             start = {true, overlay->pos(), transitionRunning(overlay)};
                         });
        // Set up before the wait for playback, so that a first frame painted during that wait is
        // not missed.
        QSignalSpy painted(screen->playerView()->videoView(), &VideoView::firstFramePainted);
        QTRY_VERIFY_WITH_TIMEOUT(start.started, mediaTimeout);
        QVERIFY2(!start.duringTransition, "playback started before the presentation finished");
        QCOMPARE(start.overlayPosition, QPoint(0, 0));
        // The count is asked first because wait() waits for a new signal and would time out if the
        // only one had already come.
        QVERIFY(painted.count() > 0 || painted.wait(mediaTimeout));
    }();
    return QTest::currentTestFailed() ? nullptr : screen;
}

void StoryViewControllerTest::closeWithEscape() {
    m_stage->press(Qt::Key_Escape);
    // The dismissal need not be complete when the key press returns, so it is polled for.
    QTRY_VERIFY(!m_story->presentedViewController());
}

void StoryViewControllerTest::pressingAChapter_data() {
    QTest::addColumn<qint64>("tag");
    QTest::addColumn<Fetch>("fetch");
    QTest::addColumn<bool>("chapter1Installed");
    QTest::addColumn<Shown>("shown");
    QTest::addColumn<QString>("playedFile"); // in the main bundle, or "pack:" then its name
    // The complete console output expected, in order; one line too many fails the row as well.
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("chapter 1 before the fetch ends plays at once")
        << qint64(0) << Fetch::Running << true << Shown::Player << QStringLiteral("KelChapter1.mp4")
        << QStringList();
    QTest::newRow("chapter 1 after a failed fetch")
        << qint64(0) << Fetch::UnknownTag << true << Shown::Player
        << QStringLiteral("KelChapter1.mp4") << QStringList();
    // The pack that was fetched does hold a KelChapter1.mp4, so this row also shows that chapter 1
    // is not taken from there, and that no downloading alert comes up for it.
    QTest::newRow("chapter 1 missing from the application")
        << qint64(0) << Fetch::Succeeded << false << Shown::Nothing << QString()
        << QStringList{notFoundLine(QStringLiteral("KelChapter1.mp4"))};
    // The main bundle has a KelChapter3.mp4, yet the alert must appear: the file there must not
    // stand in for the one being fetched.
    QTest::newRow("chapter 3 during the fetch")
        << qint64(2) << Fetch::Running << true << Shown::DownloadingAlert << QString()
        << QStringList{notFoundLine(QStringLiteral("KelChapter3.mp4"))};
    QTest::newRow("chapter 3 after the fetch")
        << qint64(2) << Fetch::Succeeded << true << Shown::Player
        << QStringLiteral("pack:KelChapter3.mp4") << QStringList();
    QTest::newRow("chapter 4 after the fetch")
        << qint64(3) << Fetch::Succeeded << true << Shown::Player
        << QStringLiteral("pack:KelChapter4.mp4") << QStringList();
    QTest::newRow("chapter 2 after a failed fetch")
        << qint64(1) << Fetch::UnknownTag << true << Shown::DownloadingAlert << QString()
        << QStringList{notFoundLine(QStringLiteral("KelChapter2.mp4"))};
    // There is no chapter for this tag, so the video name is empty and the missing file is
    // reported as ".mp4".
    QTest::newRow("tag 7 after the fetch")
        << qint64(7) << Fetch::Succeeded << true << Shown::DownloadingAlert << QString()
        << QStringList{notFoundLine(QStringLiteral(".mp4"))};
    QTest::newRow("tag -1 after the fetch")
        << qint64(-1) << Fetch::Succeeded << true << Shown::DownloadingAlert << QString()
        << QStringList{notFoundLine(QStringLiteral(".mp4"))};
}

void StoryViewControllerTest::pressingAChapter() {
    QFETCH(qint64, tag);
    QFETCH(Fetch, fetch);
    QFETCH(bool, chapter1Installed);
    QFETCH(Shown, shown);
    QFETCH(QString, playedFile);
    QFETCH(QStringList, lines);

    // Replaces the bundle loaded by init(), and does so before the screen exists.
    if (!chapter1Installed)
        m_bundleWithoutChapter1->load();
    openStory(fetch);
    if (QTest::currentTestFailed())
        return;
    // Kept for the last check of this test: pressing a chapter must neither show nor hide the
    // progress bar.
    const bool barHiddenBefore = m_story->progressView->isHidden();
    QCOMPARE(barHiddenBefore, fetch != Fetch::Running);

    switch (shown) {
    case Shown::Player: {
        // The prefix "pack:" has five characters, so mid(5) turns "pack:KelChapter3.mp4" into
        // "KelChapter3.mp4", which is then looked for in the pack's folder. A name without the
        // prefix belongs to whichever main bundle is loaded.
        const QString path =
            playedFile.startsWith(QStringLiteral("pack:"))
                ? packFile(playedFile.mid(5))
                : (chapter1Installed ? m_bundle : m_bundleWithoutChapter1)->filePath(playedFile);
        playChapter(tag, path);
        break;
    }
    case Shown::DownloadingAlert: {
        press(tag);
        const auto alert =
            presentedOKAlert(*m_story, QStringLiteral("We won't be long!"),
                             QStringLiteral("Story downloading!"), AlertAction::Style::Default);
        QVERIFY(alert);
        QAbstractButton* ok = buttonTitled(alert->view(), QStringLiteral("OK"));
        QVERIFY(ok);
        m_stage->clickAt(ok);
        QTRY_VERIFY(!m_story->presentedViewController());
        break;
    }
    case Shown::Nothing:
        press(tag);
        // Lets queued work run first, so that an alert or player presented a little later would
        // still be caught.
        flushMainQueue();
        QVERIFY(!m_story->presentedViewController());
        break;
    }
    if (QTest::currentTestFailed())
        return;
    // The name is without extension, such as KelChapter3 for tag 2. For an unknown tag it must be
    // set to the empty text, which differs from an optional that holds nothing.
    QCOMPARE(m_story->videoName, std::optional<QString>(chapterVideoName(tag)));
    QCOMPARE(m_console->lines(), lines);
    QCOMPARE(m_story->progressView->isHidden(), barHiddenBefore);
}

void StoryViewControllerTest::videoPlayedToItsEndIsDismissed() {
    openStory(Fetch::Succeeded);
    if (QTest::currentTestFailed())
        return;
    playChapter(0, m_bundle->filePath(QStringLiteral("KelChapter1.mp4")));
    // The bundle's clip lasts 1.5 seconds, so the end comes by itself and nothing has to be
    // posted.
    QTRY_COMPARE_WITH_TIMEOUT(m_console->lines(), QStringList{videoFinished}, mediaTimeout);
    QTRY_VERIFY(!m_story->presentedViewController());
    QVERIFY(chapterButton(m_story->view(), 0)->isEnabled());
    // Compared again after the dismissal, because that must not write a second line.
    QCOMPARE(m_console->lines(), QStringList{videoFinished});
}

void StoryViewControllerTest::endNotificationWithNothingPresentedOnlyWritesTheLine() {
    openStory(Fetch::Succeeded);
    if (QTest::currentTestFailed())
        return;
    const auto screen = playChapter(2, packFile(QStringLiteral("KelChapter3.mp4")));
    QVERIFY(screen);
    // Holding the item keeps it alive after the player screen is closed, so that its end can still
    // be posted below.
    const std::shared_ptr<PlayerItem> item = screen->player()->currentItem();
    closeWithEscape();

    // From here on, a warning that matches fails the test. It has to be in place before the
    // notification is posted.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("nothing to dismiss")));
    NotificationCenter::defaultCenter().postNotificationName(Player::didPlayToEndTimeNotification,
                                                             item);
    // Compared without waiting: the line must be written while the notification is being posted.
    QCOMPARE(m_console->lines(), QStringList{videoFinished});
    flushMainQueue();
    QVERIFY(!m_story->presentedViewController());
}

void StoryViewControllerTest::sameChapterTwiceMakesTwoPlayersEachWithItsOwnEnd() {
    openStory(Fetch::Succeeded);
    if (QTest::currentTestFailed())
        return;
    const QString chapter1 = m_bundle->filePath(QStringLiteral("KelChapter1.mp4"));
    const auto first = playChapter(0, chapter1);
    QVERIFY(first);
    // Both this item and the first screen are held on purpose. If they were freed, a new object
    // could get the same address, and the comparisons of pointers below would prove nothing.
    const std::shared_ptr<PlayerItem> firstItem = first->player()->currentItem();
    QTRY_COMPARE_WITH_TIMEOUT(m_console->lines().size(), 1, mediaTimeout);
    QTRY_VERIFY(!m_story->presentedViewController());

    const auto second = playChapter(0, chapter1);
    QVERIFY(second);
    QVERIFY(second != first);
    QVERIFY(second->player() != first->player());
    QVERIFY(second->player()->currentItem() != firstItem);
    // One end of play, one line: the first registration is for the first item only.
    QTRY_COMPARE_WITH_TIMEOUT(m_console->lines().size(), 2, mediaTimeout);
    QTRY_VERIFY(!m_story->presentedViewController());
    // Gives a surplus handler call the chance to write its line before the exact count is checked.
    flushMainQueue();
    QCOMPARE(m_console->lines(), QStringList(2, videoFinished));

    // The first item's registration is still its own.
    NotificationCenter::defaultCenter().postNotificationName(Player::didPlayToEndTimeNotification,
                                                             firstItem);
    // Two lines from the two plays and one from this post. A third and a fourth would mean that
    // the second registration also answers for the first item.
    QCOMPARE(m_console->lines(), QStringList(3, videoFinished));
}

void StoryViewControllerTest::destroyedStoryScreenIsNeverCalled() {
    openStory(Fetch::Succeeded);
    if (QTest::currentTestFailed())
        return;
    const auto screen = playChapter(2, packFile(QStringLiteral("KelChapter3.mp4")));
    QVERIFY(screen);
    const std::shared_ptr<PlayerItem> item = screen->player()->currentItem();

    // Watches the screen without keeping it alive, to make sure it is really gone before the
    // notification is posted.
    const std::weak_ptr<StoryViewController> story = m_story;
    // The window fixture was given the same controller, so both have to let go of it. The player
    // screen and its item are still held here and outlive the story screen.
    m_story.reset();
    m_stage.reset();
    QTRY_VERIFY_WITH_TIMEOUT(story.expired(), fetchTimeout);
    NotificationCenter::defaultCenter().postNotificationName(Player::didPlayToEndTimeNotification,
                                                             item);
    // An empty list shows that the handler wrote nothing once its screen was destroyed.
    QCOMPARE(m_console->lines(), QStringList());
}

// A fetch that runs out of space while a chapter plays: its alert is not lost under the player,
// it comes up as soon as the player has gone.
void StoryViewControllerTest::outOfSpaceWhileAChapterPlaysWaitsForThePlayer() {
    // The folder has to exist for QStorageInfo to find the disk it is on.
    QDir().mkpath(m_home->cachePath());
    // The free space plus 1 GiB: with 50 GiB free the file is announced as 51 GiB. The margin
    // keeps it too large even if some space is freed during the test.
    const qint64 moreThanTheDiskHolds =
        QStorageInfo(m_home->cachePath()).bytesAvailable() + (qint64(1) << 30);
    if (moreThanTheDiskHolds > PackManifest::maximumPackSize)
        QSKIP("this disk has more free space than a pack can be large");
    // A chapter 1 that plays for longer than the test lasts.
    TemporaryMainBundle longChapter1;
    QVERIFY(longChapter1.addFile(m_longClip, QStringLiteral("KelChapter1.mp4")));
    // Takes the place of the bundle from init(), whose chapter 1 would end after 1.5 seconds and
    // close the player before the alert is due.
    longChapter1.load();
    openStory(Fetch::Running);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(playChapter(0, longChapter1.filePath(QStringLiteral("KelChapter1.mp4"))));

    QTest::failOnWarning(QRegularExpression(QStringLiteral("not presented")));
    PackManifest manifest;
    manifest.tag = QStringLiteral("Video");
    manifest.version = QStringLiteral("v1");
    // The size is only announced in the manifest; no file that large is ever made.
    manifest.files = {
        {QStringLiteral("KelChapter2.mp4"), moreThanTheDiskHolds, QByteArray(64, 'a')}};
    // Answers the manifest request held since openStory(), so the lack of space is found while the
    // player is already on screen.
    m_server->answerAll(200, manifest.toJson());
    QTRY_VERIFY_WITH_TIMEOUT(m_story->progressView->isHidden(), fetchTimeout);
    flushMainQueue();
    // The fetch has ended, but the player must still be the presented screen.
    QVERIFY(std::dynamic_pointer_cast<PlayerViewController>(m_story->presentedViewController()));

    // closeWithEscape() does not fit here: it waits until nothing is presented, while here the
    // alert has to follow the player.
    m_stage->press(Qt::Key_Escape);
    QTRY_VERIFY(std::dynamic_pointer_cast<AlertController>(m_story->presentedViewController()));
    QVERIFY(presentedOKAlert(
        *m_story, QStringLiteral("Not Enough Space"),
        QStringLiteral("You don't have enough storage left to download this resource."),
        AlertAction::Style::Cancel));
    QCOMPARE(m_console->lines(), QStringList());
}

void StoryViewControllerTest::chapterDamagedOnDisk_data() {
    QTest::addColumn<bool>("serverReachable");
    QTest::newRow("the server holds the good file") << true;
    QTest::newRow("the server cannot be reached") << false;
}

// A chapter overwritten on disk is checked when it fails to play: fetched again, it plays; with no
// server, the player says it can't be played, and the chapter waits for the next fetch.
void StoryViewControllerTest::chapterDamagedOnDisk() {
    QFETCH(bool, serverReachable);
    openStory(Fetch::Succeeded);
    if (QTest::currentTestFailed())
        return;
    const QString chapter = packFile(QStringLiteral("KelChapter2.mp4"));
    // Taken before the file is overwritten, so that the comparison at the end shows the published
    // content is back.
    const QByteArray published = PackFixture::sha256OfFile(chapter);
    overwriteKeepingTheSize(chapter);
    if (QTest::currentTestFailed())
        return;
    // Changed only after the first fetch has succeeded. The folder named here does not exist, so
    // just the attempt to fetch the chapter again fails.
    if (!serverReachable)
        ResourceManager::shared().setFetchSettings(PackFetchSettings::standard(
            QUrl::fromLocalFile(m_served->filePath(QStringLiteral("gone")))));

    if (serverReachable) {
        // playChapter() also waits for a painted frame, so a result here means the replaced file
        // really plays, and from the same path.
        QVERIFY(playChapter(1, chapter));
        QCOMPARE(PackFixture::sha256OfFile(chapter), published);
        QCOMPARE(presentedPlayer()->playerView()->problemText(), QString());
        QCOMPARE(m_console->lines(), QStringList());
        return;
    }
    // playChapter() can't be used here, because it waits for a playback that never starts.
    press(1);
    const auto screen = presentedPlayer();
    QVERIFY(screen);
    QTRY_VERIFY_WITH_TIMEOUT(screen->playerView()->problemText().startsWith(
                                 QStringLiteral("Sorry, this chapter can't be played.")),
                             fetchTimeout);
    // The damaged file must be gone and its button marked, so that the next press shows the
    // downloading alert instead of opening a player on a bad file.
    QVERIFY(!QFileInfo::exists(chapter));
    QVERIFY(chapterButton(m_story->view(), 1)->isMarkedNotHereYet());
    closeWithEscape();
    press(1);
    QVERIFY(presentedOKAlert(*m_story, QStringLiteral("We won't be long!"),
                             QStringLiteral("Story downloading!"), AlertAction::Style::Default));
}

// Unlike the catalogue tests, these use widgets, which need an application object, so main() has
// to create one.
QTEST_MAIN(StoryViewControllerTest)
#include "StoryViewControllerTest.moc"
