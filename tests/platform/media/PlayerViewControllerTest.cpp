#include "platform/media/PlayerViewController.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerView.h"
#include "platform/media/VideoView.h"
#include "support/MediaFixtures.h"
#include "support/WindowFixture.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

class PlayerViewControllerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void coversTheWindowAndWaitsToBeStarted();
    void leavesWithDoneOrEscape_data();
    void leavesWithDoneOrEscape();
    void unplayableFileSaysSoAndCanBeLeft();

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
    [&] { QTRY_VERIFY(presented); }();
    return screen;
}

void PlayerViewControllerTest::coversTheWindowAndWaitsToBeStarted() {
    WindowFixture stage;
    auto screen = present(stage, m_video);
    QCOMPARE(screen->view()->size(), stage.window().size());
    // The first frame is up before anyone starts the player, and the player waits.
    QTRY_VERIFY_WITH_TIMEOUT(screen->playerView()->videoView()->hasFrame(), 10000);
    QTest::qWait(300);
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
        auto* done = screen->view()->findChild<QPushButton*>();
        QVERIFY(done);
        QCOMPARE(done->text(), QStringLiteral("Done"));
        stage.clickAt(done);
    }
    QTRY_VERIFY(!stage.root()->presentedViewController());
}

void PlayerViewControllerTest::unplayableFileSaysSoAndCanBeLeft() {
    const QString broken = MediaFixtures::makeBrokenFile(m_media.path(), QStringLiteral("bad.mp4"));
    WindowFixture stage;
    auto screen = present(stage, broken);
    screen->player()->play();
    QTRY_VERIFY_WITH_TIMEOUT(!screen->playerView()->problemText().isEmpty(), 10000);
    QVERIFY(screen->playerView()->problemText().contains(QStringLiteral("can't be played")));
    stage.press(Qt::Key_Escape);
    QTRY_VERIFY(!stage.root()->presentedViewController());
}

QTEST_MAIN(PlayerViewControllerTest)
#include "PlayerViewControllerTest.moc"
