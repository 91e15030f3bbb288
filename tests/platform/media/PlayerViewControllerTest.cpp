/*
 * Presents the full-screen player in a window fixture and checks it from the outside: starting and
 * leaving, the desktop's media controls, the error text, repainting, seeking and what a screen
 * reader finds. Most tests go through `present`, which returns once the screen is up, and then act
 * on the player, the session or the widgets. The repaint test instead emits the player's signals
 * itself, so that it controls which position is shown at which moment. Playback, seeking and
 * dismissal finish later than the call that starts them, hence the many waits.
 */
#include "platform/media/PlayerViewController.h"
#include "platform/media/MediaSession.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerView.h"
#include "platform/media/VideoView.h"
#include "platform/media/backend/QtMediaEngine.h"
#include "platform/media/backend/QtVideoFrames.h"
#include "support/MediaFixtures.h"
#include "support/WindowFixture.h"

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QVideoSink>
#include <QtTest>

#include <algorithm>

namespace {
// Counts the paint events of each widget it watches.
class PaintCounter : public QObject {
public:
    // A widget that never painted has no key here, and `value` then gives 0.
    QHash<QObject*, int> paints;

    void watch(QObject* widget) { widget->installEventFilter(this); }

protected:
    // Returning false lets the event go on to the widget, so counting does not disturb the
    // painting.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints[watched];
        return false;
    }
};

// The view's sink, fed as a player of the engine feeds it.
QVideoSink* sinkOf(VideoView& view) {
    // Created on first use and kept, so repeated calls work with the same engine.
    static QtMediaEngine engine;
    // The cast is valid because the frames were requested for a QtMediaEngine, whose frames are of
    // this type.
    return static_cast<QtVideoFrames&>(view.framesFrom(engine)).videoSink();
}

// Finds a label by the text it shows now. The pointer remains good after the text changes, so look
// it up once and keep it.
QLabel* labelShowing(QWidget* view, const QString& text) {
    for (QLabel* label : view->findChildren<QLabel*>()) {
        if (label->text() == text)
            return label;
    }
    return nullptr;
}

// The names of everything a screen reader can reach from the interface given.
QStringList accessibleNames(QAccessibleInterface* interface) {
    QStringList names;
    if (!interface)
        return names;
    names.append(interface->text(QAccessible::Name));
    for (int i = 0; i < interface->childCount(); ++i)
        names += accessibleNames(interface->child(i));
    return names;
}

QStringList accessibleNames(QWidget* window) {
    return accessibleNames(QAccessible::queryAccessibleInterface(window));
}
} // namespace

class PlayerViewControllerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void coversTheWindowAndWaitsToBeStarted();
    void leavesWithDoneOrEscape_data();
    void leavesWithDoneOrEscape();
    void theDesktopsMediaControlsFollowAndCommandTheChapter();
    void unplayableFileSaysSoAndCanBeLeft();
    void clocksAndScrubberLeaveThePictureAlone();
    void theScrubberSeeksFromTheKeyboardAndAScreenReader_data();
    void theScrubberSeeksFromTheKeyboardAndAScreenReader();
    void theScreenBeneathIsLeftOutOfTheAccessibilityTree();

private:
    std::shared_ptr<PlayerViewController> present(WindowFixture& stage, const QString& file);

    QTemporaryDir m_media;
    QString m_video;
};

void PlayerViewControllerTest::initTestCase() {
    m_video = MediaFixtures::makeVideo(m_media.path(), QStringLiteral("clip"), 2.0);
    QVERIFY(!m_video.isEmpty());
}

std::shared_ptr<PlayerViewController> PlayerViewControllerTest::present(WindowFixture& stage,
                                                                        const QString& file) {
    auto screen = std::make_shared<PlayerViewController>();
    screen->setPlayer(Player::initWithURL(QUrl::fromLocalFile(file)));
    bool presented = false;
    stage.root()->presentViewController(screen, false, [&] { presented = true; });
    // On failure QTRY_VERIFY executes a plain return, which a function with a return value does
    // not allow. Inside the lambda it only ends the lambda, and the failure is still recorded.
    [&] { QTRY_VERIFY(presented); }();
    return screen;
}

void PlayerViewControllerTest::coversTheWindowAndWaitsToBeStarted() {
    WindowFixture stage;
    auto screen = present(stage, m_video);
    QCOMPARE(screen->view()->size(), stage.window().size());
    // The first frame is up before anyone starts the player, and the player waits.
    QTRY_VERIFY_WITH_TIMEOUT(screen->playerView()->videoView()->hasFrame(), 10000);
    // The spy then waits 300 ms in vain: playingChanged must not be emitted before someone calls
    // `play`.
    QSignalSpy started(screen->player().get(), &Player::playingChanged);
    QVERIFY2(!started.wait(300), "the player started on its own");
    QVERIFY(!screen->player()->isPlaying());
    QCOMPARE(screen->player()->position(), 0);
    screen->player()->play();
    QTRY_VERIFY_WITH_TIMEOUT(screen->player()->position() > 0, 10000);
}

void PlayerViewControllerTest::leavesWithDoneOrEscape_data() {
    QTest::addColumn<bool>("withEscape");
    QTest::newRow("Done button") << false;
    QTest::newRow("Escape key") << true;
}

void PlayerViewControllerTest::leavesWithDoneOrEscape() {
    QFETCH(bool, withEscape);
    WindowFixture stage;
    auto screen = present(stage, m_video);
    screen->player()->play();
    if (withEscape) {
        stage.press(Qt::Key_Escape);
    } else {
        // Takes the first button found in the view; the text check makes sure that it is the one
        // meant.
        auto* done = screen->view()->findChild<QPushButton*>();
        QVERIFY(done);
        QCOMPARE(done->text(), QStringLiteral("Done"));
        stage.clickAt(done);
    }
    QTRY_VERIFY(!stage.root()->presentedViewController());
}

// What the panel and the media keys see and do while a chapter is on screen: its title and
// status, pause and play on its player, and Stop leaving the player as Done does.
void PlayerViewControllerTest::theDesktopsMediaControlsFollowAndCommandTheChapter() {
    WindowFixture stage;
    auto screen = std::make_shared<PlayerViewController>();
    // The title is set before the screen is presented, which is why `present` is not used here.
    screen->setTitle(QStringLiteral("Chapter 2"));
    screen->setPlayer(Player::initWithURL(QUrl::fromLocalFile(m_video)));
    bool presented = false;
    stage.root()->presentViewController(screen, false, [&] { presented = true; });
    QTRY_VERIFY(presented);
    // The session shared by the whole process, which the player screen reports to.
    MediaSession& session = MediaSession::shared();
    QCOMPARE(session.title(), QStringLiteral("Chapter 2"));
    QCOMPARE(session.status(), MediaSession::Status::Paused); // waits to be started

    screen->player()->play();
    QTRY_COMPARE(session.status(), MediaSession::Status::Playing);
    // The command goes to the session, as from a media key, and has to reach the player from
    // there.
    session.pause();
    QTRY_VERIFY(!screen->player()->isPlaying());
    QCOMPARE(session.status(), MediaSession::Status::Paused);
    session.play();
    QTRY_VERIFY(screen->player()->isPlaying());

    session.stop();
    QTRY_VERIFY(!stage.root()->presentedViewController());
    // The test still holds `screen`, so the entry has to end with the dismissal and not only when
    // the controller is destroyed.
    QTRY_VERIFY(!session.hasEntry());
    QCOMPARE(session.status(), MediaSession::Status::Stopped);
}

void PlayerViewControllerTest::unplayableFileSaysSoAndCanBeLeft() {
    const QString broken = MediaFixtures::makeBrokenFile(m_media.path(), QStringLiteral("bad.mp4"));
    WindowFixture stage;
    auto screen = present(stage, broken);
    // The file is broken, so starting it is what brings up the problem text.
    screen->player()->play();
    QTRY_VERIFY_WITH_TIMEOUT(!screen->playerView()->problemText().isEmpty(), 10000);
    QVERIFY(screen->playerView()->problemText().contains(QStringLiteral("can't be played")));
    stage.press(Qt::Key_Escape);
    QTRY_VERIFY(!stage.root()->presentedViewController());
}

// The player reports its position many times a second; only what that changes is repainted.
void PlayerViewControllerTest::clocksAndScrubberLeaveThePictureAlone() {
    PlayerView view;
    view.resize(1024, 768);
    // Never asked to play: the file stays closed, and the test plays the player's part.
    auto player = Player::initWithURL(QUrl::fromLocalFile(m_video));
    view.setPlayer(player);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QSignalSpy painted(view.videoView(), &VideoView::firstFramePainted);
    // Only its arrival matters, not its content: it gives the view a picture to paint.
    QVideoFrame frame(QVideoFrameFormat(QSize(64, 36), QVideoFrameFormat::Format_BGRX8888));
    sinkOf(*view.videoView())->setVideoFrame(frame);
    // The first paint has to be over before counting begins.
    QVERIFY(painted.wait(5000));
    // An hour and a half-second: a pixel of the scrubber is seconds long.
    Q_EMIT player->durationChanged(3600500);
    // Leaves 3599500 ms, shown as 59:59. The extra half second in the duration keeps both clocks
    // still during the small steps below: at 1300 ms, 3599200 ms remain, which is 59:59 again.
    // With exactly 3600000 ms, the step to 1100 ms would already change the remaining time to
    // 59:58.
    Q_EMIT player->positionChanged(1000);
    QLabel* elapsed = labelShowing(&view, QStringLiteral("0:01"));
    QLabel* remaining = labelShowing(&view, QStringLiteral("-59:59"));
    QVERIFY(elapsed && remaining);
    auto* scrubber = view.findChild<QSlider*>();
    QVERIFY(scrubber);
    // Paints still pending from the set-up are dealt with here, so they are not counted.
    QCoreApplication::processEvents();

    PaintCounter counter;
    for (QObject* watched :
         {static_cast<QObject*>(view.videoView()), static_cast<QObject*>(elapsed),
          static_cast<QObject*>(remaining), static_cast<QObject*>(scrubber)})
        counter.watch(watched);
    // These positions stay within the same second on both clocks. On a view 1024 pixels wide, one
    // pixel of the scrubber stands for at least 3.5 seconds, so its handle stays put as well.
    // Events are handled after each step, so a repaint would be counted before the checks.
    for (const qint64 position : {1100, 1200, 1300}) {
        Q_EMIT player->positionChanged(position);
        QCoreApplication::processEvents();
    }
    QCOMPARE(counter.paints.value(elapsed), 0);
    QCOMPARE(counter.paints.value(remaining), 0);
    QCOMPARE(counter.paints.value(scrubber), 0);

    // Now both clocks move on: 2000 ms have passed and 3598500 ms remain.
    Q_EMIT player->positionChanged(2000);
    QTRY_VERIFY(counter.paints.value(elapsed) > 0 && counter.paints.value(remaining) > 0);
    QCOMPARE(elapsed->text(), QStringLiteral("0:02"));
    QCOMPARE(remaining->text(), QStringLiteral("-59:58"));
    // Covers the whole run, so repainting the clocks must not repaint the picture either.
    QCOMPARE(counter.paints.value(view.videoView()), 0);
}

void PlayerViewControllerTest::theScrubberSeeksFromTheKeyboardAndAScreenReader_data() {
    // 0 is used as the mark for the row that presses no key.
    QTest::addColumn<int>("key"); // none: a screen reader sets the position
    QTest::newRow("a screen reader sets the position") << 0;
    QTest::newRow("the End key") << int(Qt::Key_End);
    // An arrow moves the handle by seconds a child can see, not by a millisecond.
    QTest::newRow("the Right key") << int(Qt::Key_Right);
}

void PlayerViewControllerTest::theScrubberSeeksFromTheKeyboardAndAScreenReader() {
    QFETCH(int, key);
    WindowFixture stage;
    auto screen = present(stage, m_video);
    auto* scrubber = screen->view()->findChild<QSlider*>();
    QVERIFY(scrubber);
    // The range is known only once the file has been opened. Before that the maximum is 0 and
    // there is nowhere to seek to.
    QTRY_VERIFY_WITH_TIMEOUT(screen->player()->duration() > 0 && scrubber->maximum() > 0, 10000);
    QCOMPARE(screen->player()->position(), 0);
    // The scrubber counts in milliseconds, like the player's position, so its maximum is where the
    // End key should lead.
    qint64 wanted = scrubber->maximum();
    if (key == 0) {
        wanted = 1200;
        // The same interface a screen reader uses, so the value is set without mouse or key
        // events.
        QAccessibleInterface* slider = QAccessible::queryAccessibleInterface(scrubber);
        QVERIFY(slider && slider->valueInterface());
        slider->valueInterface()->setCurrentValue(static_cast<int>(wanted));
    } else {
        // One arrow step is 5000 ms, limited by the end of the clip. For a clip shorter than that,
        // Right leads to the same place as End.
        if (key == Qt::Key_Right)
            wanted = std::min<qint64>(5000, scrubber->maximum());
        scrubber->setFocus();
        QTest::keyClick(scrubber, Qt::Key(key));
    }
    // A seek need not land on the exact millisecond: for 1200, positions from 951 to 1449 pass.
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(screen->player()->position() - wanted) < 250, 10000);
}

// A screen reader reads the player, not the screen it covers; that screen comes back after.
void PlayerViewControllerTest::theScreenBeneathIsLeftOutOfTheAccessibilityTree() {
    WindowFixture stage;
    // The parent view owns the button and deletes it.
    auto* beneath = new QPushButton(QStringLiteral("Chapter beneath"), stage.root()->view());
    beneath->show();
    // Checked first, so that its absence later is due to the player and not to a button that was
    // never listed.
    QVERIFY(accessibleNames(&stage.window()).contains(beneath->text()));
    auto screen = present(stage, m_video);
    const QStringList whilePlaying = accessibleNames(&stage.window());
    QVERIFY(whilePlaying.contains(QStringLiteral("Done")));
    QVERIFY(!whilePlaying.contains(beneath->text()));
    stage.root()->dismissViewControllerAnimated(false, nullptr);
    QTRY_VERIFY(!stage.root()->presentedViewController());
    QVERIFY(accessibleNames(&stage.window()).contains(beneath->text()));
    // Being left out of the tree must not leave the button hidden or disabled once the player is
    // gone.
    QVERIFY(beneath->isVisible());
    QVERIFY(beneath->isEnabled());
}

QTEST_MAIN(PlayerViewControllerTest)
#include "PlayerViewControllerTest.moc"
