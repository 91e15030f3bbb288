/*
 * Plays small generated files through the real player and checks what it reports: the end of play,
 * the first painted frame and failures. Playback runs asynchronously, so the tests call `play` and
 * then wait for a signal or a state, with a time limit. The last test swaps the file on disk
 * between the player's first and second attempt, using the player's own log message as its cue;
 * the static variables exist for that handler.
 */
#include "platform/media/Player.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/PlayerItem.h"
#include "platform/media/VideoView.h"
#include "support/MediaFixtures.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// A file that cannot be played the first time and can the next: it is mended the moment the
// player says it will open it once more.
QString s_flakyFile;
// What the handler copies over the flaky file. A message handler is a plain function and cannot
// capture, so both paths are static.
QString s_goodFile;
QtMessageHandler s_previousHandler = nullptr;

// Runs inside the player's logging call, so the file is already replaced when that call returns.
void mendFileOnRetry(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (qstrcmp(context.category, "kel.media") == 0 &&
        message.contains(QStringLiteral("once more"))) {
        // QFile::copy does not overwrite, so the broken file has to go first.
        QFile::remove(s_flakyFile);
        QFile::copy(s_goodFile, s_flakyFile);
    }
    // Messages are passed on in any case, so warnings still reach Qt Test.
    s_previousHandler(type, context, message);
}

// Counts end-of-play notifications and remembers on which thread they came.
struct EndRecorder {
    void playerDidFinishPlaying(const Notification& notification) {
        senders.append(notification.object.get());
        onMainThread = QThread::currentThread() == qApp->thread();
    }
    // Addresses for comparison only; they keep nothing alive.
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
    void unplayableFileFailsOnceAfterOneMoreTry();
    void aStartThatFailsIsTriedOnceMore();

private:
    QTemporaryDir m_media;
    QString m_video;
};

// If this fails, Qt Test skips the test functions, which have nothing to play without the clip.
void PlayerTest::initTestCase() {
    m_video = MediaFixtures::makeVideo(m_media.path(), QStringLiteral("clip"), 1.0);
    QVERIFY(!m_video.isEmpty());
}

void PlayerTest::playsToTheEndAndNotifiesForItsItem() {
    auto recorder = std::make_shared<EndRecorder>();
    auto player = Player::initWithURL(QUrl::fromLocalFile(m_video));
    auto other = Player::initWithURL(QUrl::fromLocalFile(m_video));
    // Registered for one item only: `other` has an item of its own for the same file.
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
    // Watched before play starts, so that an early frame is not missed.
    QSignalSpy painted(&view, &VideoView::firstFramePainted);
    auto player = Player::initWithURL(QUrl::fromLocalFile(m_video));
    // The view is declared before the player and therefore outlives it.
    player->setVideoView(&view);
    player->play();
    QVERIFY(painted.wait(10000));
    QVERIFY(view.hasFrame());
    QCOMPARE(painted.size(), 1);
}

void PlayerTest::unplayableFileFailsOnceAfterOneMoreTry() {
    const QString broken = MediaFixtures::makeBrokenFile(m_media.path(), QStringLiteral("bad.mp4"));
    auto player = Player::initWithURL(QUrl::fromLocalFile(broken));
    QSignalSpy failed(player.get(), &Player::failed);
    // Also an expectation: Qt Test fails the function if this warning never comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("opening it once more")));
    player->play();
    QVERIFY(failed.wait(10000));
    QVERIFY(!player->errorText().isEmpty());
    // `wait` returns false when no further signal arrives within 200 ms, which is the wanted
    // outcome.
    QVERIFY2(!failed.wait(200), "the failure was reported twice");
    QCOMPARE(failed.size(), 1);
}

void PlayerTest::aStartThatFailsIsTriedOnceMore() {
    s_goodFile = m_video;
    s_flakyFile = MediaFixtures::makeBrokenFile(m_media.path(), QStringLiteral("flaky.mp4"));
    s_previousHandler = qInstallMessageHandler(mendFileOnRetry);
    // A failing QVERIFY returns early, and the guard puts the old handler back then too.
    const auto restoreHandler = qScopeGuard([] { qInstallMessageHandler(s_previousHandler); });
    auto player = Player::initWithURL(QUrl::fromLocalFile(s_flakyFile));
    QSignalSpy failed(player.get(), &Player::failed);
    QSignalSpy playing(player.get(), &Player::playingChanged);
    player->play();
    // A position above zero shows that the file really plays, not merely that play was requested.
    QTRY_VERIFY_WITH_TIMEOUT(player->position() > 0, 10000);
    QVERIFY(player->isPlaying());
    QVERIFY(!playing.isEmpty());
    QCOMPARE(playing.last().first().toBool(), true);
    QCOMPARE(failed.size(), 0);
    QVERIFY(player->errorText().isEmpty());
}

QTEST_MAIN(PlayerTest)
#include "PlayerTest.moc"
