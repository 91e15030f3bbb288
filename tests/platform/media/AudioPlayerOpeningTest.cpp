#include "platform/media/AudioPlayerOpening.h"

#include "platform/foundation/OperationQueue.h"
#include "platform/media/AudioPlayer.h"
#include "support/AudioFixtures.h"

#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QtTest>

#include <atomic>

namespace {
constexpr int answerTimeout = 20000;
// Longer than a check the main thread waited on would ever be let run in these tests.
constexpr int slowCheckMilliseconds = 4000;

void flushMainQueue() {
    bool ran = false;
    OperationQueue::mainQueue().addOperationWithBlock([&ran] { ran = true; });
    QTRY_VERIFY_WITH_TIMEOUT(ran, answerTimeout);
}
} // namespace

class AudioPlayerOpeningTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void slowCheckLeavesTheMainThreadRunning();
    void releasedBeforeTheAnswerNeverAnswers();

private:
    QTemporaryDir m_folder;
    QUrl m_song;
};

void AudioPlayerOpeningTest::initTestCase() {
    const QString song = AudioFixtures::makeMp3(m_folder.path(), QStringLiteral("song"), 1.0);
    QVERIFY(!song.isEmpty());
    m_song = QUrl::fromLocalFile(song);
}

// The check lasts until the main thread has ticked three times, or gives up after four seconds:
// had the main thread waited on it, it would have seen no tick.
void AudioPlayerOpeningTest::slowCheckLeavesTheMainThreadRunning() {
    QSemaphore ticks;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ticks.release(); });
    ticker.start(10);
    std::atomic<bool> tickedDuringTheCheck = false;
    std::atomic<QThread*> checkThread = nullptr;
    std::unique_ptr<AudioPlayer> player;
    bool answered = false;

    const AudioPlayerOpening opening(
        m_song,
        [&](std::unique_ptr<AudioPlayer> opened, const std::optional<Error>& error) {
            QVERIFY(!error);
            player = std::move(opened);
            answered = true;
        },
        [&](const QString&) -> std::optional<Error> {
            checkThread = QThread::currentThread();
            tickedDuringTheCheck = ticks.tryAcquire(3, slowCheckMilliseconds);
            return std::nullopt;
        });
    QTRY_VERIFY_WITH_TIMEOUT(answered, answerTimeout);
    QVERIFY(tickedDuringTheCheck);
    QVERIFY(checkThread.load() != QThread::currentThread());
    QVERIFY(player);
    QCOMPARE(player->url(), m_song);
}

void AudioPlayerOpeningTest::releasedBeforeTheAnswerNeverAnswers() {
    QSemaphore checkMayEnd;
    bool answered = false;
    auto heldByDone = std::make_shared<int>(0);
    const std::weak_ptr<int> held = heldByDone;
    auto opening = std::make_unique<AudioPlayerOpening>(
        m_song,
        [&answered, heldByDone = std::move(heldByDone)](
            std::unique_ptr<AudioPlayer>, const std::optional<Error>&) { answered = true; },
        [&checkMayEnd](const QString&) -> std::optional<Error> {
            checkMayEnd.acquire();
            return std::nullopt;
        });
    opening.reset();
    // What the callback held is let go at once, on this thread, while the check still runs.
    QVERIFY(held.expired());
    checkMayEnd.release();
    AudioPlayerOpening::checkThreads().waitForDone();
    flushMainQueue();
    QVERIFY(!answered);
}

QTEST_MAIN(AudioPlayerOpeningTest)
#include "AudioPlayerOpeningTest.moc"
