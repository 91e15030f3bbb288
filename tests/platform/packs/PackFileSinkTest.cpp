/*
 * Exercises a sink that takes chunks of a file by offset, writes them on a thread pool and reports
 * the hash of the whole file. The tests follow its life: open() reports what was already there,
 * append() queues a chunk and returns false when the receiver should pause until the drained
 * event, finish() leads to a finished or failed event, and close() ends it. The Events helper
 * turns those callbacks into semaphores that the test thread can wait on. Contents are then
 * compared by hash or byte for byte with what was appended.
 */
#include "platform/packs/network/PackFileSink.h"

#include "support/PackFixture.h"

#include <QScopeGuard>
#include <QSemaphore>
#include <QThreadPool>
#include <QtTest>

#include <utility>

namespace {
// Records the sink's events, which come from pool threads.
struct Events {
    // Semaphores keep count, so an event that comes before the test starts waiting for it is not
    // lost.
    QSemaphore drained;
    // Released on failure as well as success, so a failing sink doesn't leave a test waiting for
    // the full timeout. The hash then stays empty and the comparison with the expected one fails.
    QSemaphore finished;
    QMutex mutex;
    QByteArray sha256;
    QString problem;

    // The callbacks hold a plain pointer to this object, so it must outlive the sink; each test
    // declares it first for that reason.
    PackFileSink::Events callbacks() {
        PackFileSink::Events events;
        events.drained = [this] { drained.release(); };
        events.finished = [this](const QByteArray& digest) {
            {
                // The digest is stored before the semaphore is released, so a test that has
                // acquired finished can read it without the lock.
                QMutexLocker lock(&mutex);
                sha256 = digest;
            }
            finished.release();
        };
        events.failed = [this](bool, const QString& text) {
            {
                QMutexLocker lock(&mutex);
                problem = text;
            }
            finished.release();
        };
        return events;
    }
};

constexpr int timeout = 30000;
} // namespace

class PackFileSinkTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void streamsInBoundedSteps();
    void keepsAndHashesWhatWasThere();
    void restartEmptiesTheFile();
    void rangesAtOnceMakeTheWholeFile_data();
    void rangesAtOnceMakeTheWholeFile();
    void closeCutsToThePrefix();
    void closeStopsEverything();
    void neverOpensThroughALink();

private:
    QThreadPool m_pool;
};

void PackFileSinkTest::streamsInBoundedSteps() {
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("file"));
    const QByteArray contents = PackFixture::patternedBytes(40 << 20, 5);
    Events events;
    QString problem;
    // The disk held up (the one writer busy) until the receiver has been asked to pause: the
    // pause comes from the bound, however fast this machine writes.
    QThreadPool pool;
    // With one thread, the task that holds it keeps every write of the sink waiting in the pool's
    // queue.
    pool.setMaxThreadCount(1);
    QSemaphore diskHeld;
    pool.start([&diskHeld] { diskHeld.acquire(); });
    bool diskLetGo = false;
    const auto letDiskGo = [&] {
        // Releases the semaphore once, however many of the callers below get here.
        if (!std::exchange(diskLetGo, true))
            diskHeld.release();
    };
    const auto letGoOnAnyReturn = qScopeGuard(letDiskGo); // before the pool waits for its writer
    auto sink = PackFileSink::open(path, &pool, events.callbacks(), &problem);
    QVERIFY2(sink, qPrintable(problem));
    QCOMPARE(sink->sizeAtOpen(), qint64(0));
    int pauses = 0;
    // 40 MiB in steps of 64 KiB makes 640 chunks.
    for (qsizetype at = 0; at < contents.size(); at += 64 << 10) {
        // False asks for a pause but does not refuse the chunk: the loop moves on without sending
        // it again, and the hash at the end still has to match.
        if (!sink->append(at, contents.mid(at, 64 << 10))) {
            ++pauses;
            // Has to come before the wait, since the queue can't go down while the only thread is
            // held.
            letDiskGo();
            // The receiver waits for the queue to go down before it appends more.
            QVERIFY(events.drained.tryAcquire(1, timeout));
        }
    }
    letDiskGo(); // when it never paused: the check below fails, and the file must still end
    sink->finish();
    QVERIFY(events.finished.tryAcquire(1, timeout));
    // The digest reported by the sink and the file on disk are checked apart: a right hash of the
    // queued bytes wouldn't show that they were written.
    QCOMPARE(events.sha256, PackFixture::sha256(contents));
    QCOMPARE(PackFixture::sha256OfFile(path), PackFixture::sha256(contents));
    QVERIFY2(pauses > 0, "40 MiB appended at once never asked the receiver to pause");
}

void PackFileSinkTest::keepsAndHashesWhatWasThere() {
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("file"));
    const QByteArray contents = PackFixture::patternedBytes(3 << 20, 6);
    PackFixture::writeFile(path, contents.left(1 << 20));
    Events events;
    QString problem;
    auto sink = PackFileSink::open(path, &m_pool, events.callbacks(), &problem);
    QVERIFY(sink);
    // The receiver goes on from this size, 1,048,576 bytes. The hash must cover those kept bytes
    // too, although they never pass through append().
    QCOMPARE(sink->sizeAtOpen(), qint64(1 << 20));
    // The right side runs only when append() asks for a pause, and then waits for the queue to go
    // down.
    QVERIFY(sink->append(1 << 20, contents.mid(1 << 20, 1 << 20)) ||
            events.drained.tryAcquire(1, timeout));
    // The answer can be ignored, as no further chunk follows.
    sink->append(2 << 20, contents.mid(2 << 20));
    sink->finish();
    QVERIFY(events.finished.tryAcquire(1, timeout));
    QCOMPARE(events.sha256, PackFixture::sha256(contents));
    QCOMPARE(PackFixture::sha256OfFile(path), PackFixture::sha256(contents));
}

void PackFileSinkTest::restartEmptiesTheFile() {
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("file"));
    PackFixture::writeFile(path, "stale partial bytes");
    Events events;
    QString problem;
    auto sink = PackFileSink::open(path, &m_pool, events.callbacks(), &problem);
    QVERIFY(sink);
    // Goes after the 19 bytes already there, making 29 stale bytes, some on disk and some perhaps
    // still queued when restart() is called.
    sink->append(sink->sizeAtOpen(), "more stale");
    sink->restart();
    // These 14 bytes are fewer than the 29 before them, so a file that was overwritten but not
    // emptied would show a stale tail.
    sink->append(0, "the whole file");
    sink->finish();
    QVERIFY(events.finished.tryAcquire(1, timeout));
    QCOMPARE(events.sha256, PackFixture::sha256("the whole file"));
    sink->close();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("the whole file"));
}

void PackFileSinkTest::rangesAtOnceMakeTheWholeFile_data() {
    QTest::addColumn<QList<qint64>>("rangeStarts"); // the file is cut there, and the ranges'
                                                    // chunks interleave in this order
    QTest::addColumn<qint64>("kept");               // bytes there before, resumed after
    // Of the 3 MiB, the first range gets 1 MiB and the second the remaining 2 MiB, so the second
    // goes on alone once the first is done.
    QTest::newRow("two halves") << QList<qint64>{0, 1 << 20} << qint64(0);
    // The first chunk lands at 2 MiB with nothing before it, so the sink can't hash chunks simply
    // in the order they arrive.
    QTest::newRow("the last range first") << QList<qint64>{2 << 20, 0, 1 << 20} << qint64(0);
    // No range starts at 0: the first 300,000 bytes are written before the sink opens, and the
    // first range goes on from there.
    QTest::newRow("after a kept prefix")
        << QList<qint64>{300'000, 1 << 20, 2 << 20} << qint64(300'000);
}

// Ranges of one file written at once, each in order, chunk after chunk of one then another: the
// hash is the whole file's.
void PackFileSinkTest::rangesAtOnceMakeTheWholeFile() {
    QFETCH(QList<qint64>, rangeStarts);
    QFETCH(qint64, kept);
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("file"));
    const QByteArray contents = PackFixture::patternedBytes(3 << 20, 8);
    PackFixture::writeFile(path, contents.left(kept));
    Events events;
    QString problem;
    auto sink = PackFileSink::open(path, &m_pool, events.callbacks(), &problem);
    QVERIFY(sink);
    // A sorted copy serves to find where ranges end, while rangeStarts keeps the order in which
    // their chunks take turns.
    QList<qint64> sorted = rangeStarts;
    std::sort(sorted.begin(), sorted.end());
    // The next offset to append for each range, at the same index as its start.
    QList<qint64> at = rangeStarts;
    // A range ends where the next higher start begins, or at the end of the file. With starts 2
    // MiB, 0 and 1 MiB, the range from 0 ends at 1 MiB and the one from 2 MiB at 3 MiB.
    const auto endOf = [&](qint64 start) {
        const auto next = std::upper_bound(sorted.begin(), sorted.end(), start);
        return next == sorted.end() ? qint64(contents.size()) : *next;
    };
    // Each pass appends at most one chunk per range; the loop ends after a pass in which every
    // range was already complete.
    for (bool wrote = true; wrote;) {
        wrote = false;
        for (qsizetype range = 0; range < at.size(); ++range) {
            const qint64 end = endOf(rangeStarts[range]);
            if (at[range] >= end)
                continue;
            // The last chunk of a range is cut to fit: 1,048,576 bytes go as ten chunks of 100,000
            // and one of 48,576.
            const qint64 size = std::min<qint64>(100'000, end - at[range]);
            if (!sink->append(at[range], contents.mid(at[range], size)))
                QVERIFY(events.drained.tryAcquire(1, timeout));
            at[range] += size;
            wrote = true;
        }
    }
    sink->finish();
    QVERIFY(events.finished.tryAcquire(1, timeout));
    QCOMPARE(events.sha256, PackFixture::sha256(contents));
    sink->close();
    QCOMPARE(PackFixture::sha256OfFile(path), PackFixture::sha256(contents));
}

// A file closed with a range written past a gap keeps only what is whole from its start.
void PackFileSinkTest::closeCutsToThePrefix() {
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("file"));
    const QByteArray contents = PackFixture::patternedBytes(1 << 20, 9);
    Events events;
    QString problem;
    auto sink = PackFileSink::open(path, &m_pool, events.callbacks(), &problem);
    QVERIFY(sink);
    sink->append(0, contents.left(100'000));
    // Leaves a gap from 100,000 to 500,000, so the file reaches 600,000 bytes of which only the
    // first 100,000 are whole from the start.
    sink->append(500'000, contents.mid(500'000, 100'000));
    sink->finish(); // waits for the writes
    // Either outcome releases this semaphore, so the test doesn't depend on whether a file with a
    // gap counts as finished or failed.
    QVERIFY(events.finished.tryAcquire(1, timeout));
    sink->close();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), contents.left(100'000));
}

void PackFileSinkTest::closeStopsEverything() {
    QTemporaryDir directory;
    Events events;
    QString problem;
    auto sink = PackFileSink::open(directory.filePath(QStringLiteral("file")), &m_pool,
                                   events.callbacks(), &problem);
    QVERIFY(sink);
    // Queues 4 MiB in 16 chunks without heeding any request to pause, to have writes outstanding
    // when close() comes.
    for (int i = 0; i < 16; ++i)
        sink->append(i * (256 << 10), PackFixture::patternedBytes(256 << 10, i));
    sink->finish();
    sink->close();
    // Read once close() has returned. The finish may or may not have been reported by then, so the
    // count itself isn't checked, only that it doesn't grow.
    const int toldBeforeClose = events.finished.available();
    sink.reset();
    // Lets every task left in the pool run out, so that a late event would have arrived before the
    // count is compared.
    m_pool.waitForDone();
    QCOMPARE(events.finished.available(), toldBeforeClose);
}

// A link planted where the file is staged is refused, not followed: its target stays as it was.
void PackFileSinkTest::neverOpensThroughALink() {
    QTemporaryDir directory;
    const QString target = directory.filePath(QStringLiteral("outside"));
    const QByteArray contents("not Kel's");
    PackFixture::writeFile(target, contents);
    const QString path = directory.filePath(QStringLiteral("file"));
    QVERIFY(QFile::link(target, path));
    Events events;
    QString problem;
    // The refusal must come from open() itself, with a reason in problem, before a single byte
    // could reach the target.
    QVERIFY(!PackFileSink::open(path, &m_pool, events.callbacks(), &problem));
    QVERIFY(!problem.isEmpty());
    QCOMPARE(PackFixture::sha256OfFile(target), PackFixture::sha256(contents));
}

QTEST_GUILESS_MAIN(PackFileSinkTest)
#include "PackFileSinkTest.moc"
