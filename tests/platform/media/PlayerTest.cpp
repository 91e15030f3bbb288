#include "platform/media/Player.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/PlayerItem.h"
#include "platform/media/VideoView.h"
#include "support/MediaFixtures.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {
// Counts end-of-play notifications and remembers on which thread they came.
struct EndRecorder {
    void playerDidFinishPlaying(const Notification& notification) {
        senders.append(notification.object.get());
        onMainThread = QThread::currentThread() == qApp->thread();
    }
    QList<const void*> senders;
    bool onMainThread = false;
};
} // namespace

class PlayerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void playsToTheEndAndNotifiesForItsItem();
    void framesReachTheVideoView();
    void unplayableFileFailsOnce();

private:
    QTemporaryDir m_media;
    QString m_video;
};

void PlayerTest::initTestCase() {
    m_video = MediaFixtures::makeVideo(m_media.path(), QStringLiteral("clip"), 1.0);
    QVERIFY(!m_video.isEmpty());
}

void PlayerTest::playsToTheEndAndNotifiesForItsItem() {
    auto recorder = std::make_shared<EndRecorder>();
    auto player = Player::initWithURL(QUrl::fromLocalFile(m_video));
    auto other = Player::initWithURL(QUrl::fromLocalFile(m_video));
    NotificationCenter::defaultCenter().addObserver(recorder, &EndRecorder::playerDidFinishPlaying,
                                                    Player::didPlayToEndTimeNotification,
                                                    player->currentItem());
    QVERIFY(!player->isPlaying());
    player->play();
    QTRY_VERIFY_WITH_TIMEOUT(player->isPlaying(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(recorder->senders.size(), 1, 15000);
    QCOMPARE(recorder->senders.first(), player->currentItem().get());
    QVERIFY(recorder->onMainThread);
    QVERIFY(player->errorText().isEmpty());
    Q_UNUSED(other);
}

void PlayerTest::framesReachTheVideoView() {
    VideoView view;
    view.resize(320, 240);
    view.show();
    QSignalSpy painted(&view, &VideoView::firstFramePainted);
    auto player = Player::initWithURL(QUrl::fromLocalFile(m_video));
    player->setVideoSink(view.videoSink());
    player->play();
    QVERIFY(painted.wait(10000));
    QVERIFY(view.hasFrame());
    QCOMPARE(painted.size(), 1);
}

void PlayerTest::unplayableFileFailsOnce() {
    const QString broken = MediaFixtures::makeBrokenFile(m_media.path(), QStringLiteral("bad.mp4"));
    auto player = Player::initWithURL(QUrl::fromLocalFile(broken));
    QSignalSpy failed(player.get(), &Player::failed);
    player->play();
    QVERIFY(failed.wait(10000));
    QVERIFY(!player->errorText().isEmpty());
    QTest::qWait(200);
    QCOMPARE(failed.size(), 1);
}

QTEST_MAIN(PlayerTest)
#include "PlayerTest.moc"
