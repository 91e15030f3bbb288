#include "platform/foundation/MainThreadSleepWork.h"
#include "platform/foundation/Thread.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtTest>

#include <thread>

namespace {
// What happens to the work once offered.
enum class Course {
    SleepThenFinish,      // the main thread sleeps, then the offer is finished
    FinishWithoutSleep,   // nothing sleeps
    ZeroSleepThenFinish,  // a sleep of no length does not take it
    OtherThreadSleeps,    // another thread's sleep leaves it to the main thread
    WithdrawnBeforeSleep, // gone before the main thread sleeps
};
} // namespace
Q_DECLARE_METATYPE(Course)

class MainThreadSleepWorkTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void runsOnceOnTheMainThread_data();
    void runsOnceOnTheMainThread();
    void theSleepStillLastsItsInterval();
};

void MainThreadSleepWorkTest::runsOnceOnTheMainThread_data() {
    QTest::addColumn<Course>("course");
    QTest::addColumn<int>("runsBeforeFinish");
    QTest::addColumn<int>("runsAtTheEnd");
    QTest::newRow("a sleep runs it") << Course::SleepThenFinish << 1 << 1;
    QTest::newRow("finish runs it when nothing slept") << Course::FinishWithoutSleep << 0 << 1;
    QTest::newRow("a zero sleep leaves it") << Course::ZeroSleepThenFinish << 0 << 1;
    QTest::newRow("another thread's sleep leaves it") << Course::OtherThreadSleeps << 0 << 1;
    QTest::newRow("withdrawn, no later sleep runs it") << Course::WithdrawnBeforeSleep << 0 << 0;
}

void MainThreadSleepWorkTest::runsOnceOnTheMainThread() {
    QFETCH(Course, course);
    QFETCH(int, runsBeforeFinish);
    QFETCH(int, runsAtTheEnd);
    int runs = 0;
    bool offMainThread = false;
    const auto work = [&] {
        ++runs;
        offMainThread = offMainThread || QThread::currentThread() != thread();
    };
    if (course == Course::WithdrawnBeforeSleep) {
        { const MainThreadSleepWork withdrawn(work); }
        Thread::sleepForTimeInterval(0.01);
        // Offering again works: the withdrawn one left no offer behind.
        const MainThreadSleepWork next([] {});
        QCOMPARE(runs, runsAtTheEnd);
        return;
    }
    MainThreadSleepWork offered(work);
    if (course == Course::SleepThenFinish)
        Thread::sleepForTimeInterval(0.01);
    if (course == Course::ZeroSleepThenFinish)
        Thread::sleepForTimeInterval(0);
    if (course == Course::OtherThreadSleeps)
        std::thread([] { Thread::sleepForTimeInterval(0.01); }).join();
    QCOMPARE(runs, runsBeforeFinish);
    offered.finish();
    offered.finish();
    Thread::sleepForTimeInterval(0.01);
    QCOMPARE(runs, runsAtTheEnd);
    QVERIFY(!offMainThread);
}

// The work is taken out of the interval, not added to it; and it never cuts the sleep short. A
// lower bound only: the machine's speed decides nothing here.
void MainThreadSleepWorkTest::theSleepStillLastsItsInterval() {
    QElapsedTimer elapsed;
    qint64 workStartedAt = -1;
    const MainThreadSleepWork offered([&] {
        workStartedAt = elapsed.nsecsElapsed();
        QThread::msleep(50);
    });
    elapsed.start();
    Thread::sleepForTimeInterval(0.25);
    QVERIFY(workStartedAt >= 0);
    QVERIFY2(elapsed.nsecsElapsed() >= 250'000'000, qPrintable(QString::number(elapsed.elapsed())));
}

QTEST_GUILESS_MAIN(MainThreadSleepWorkTest)
#include "MainThreadSleepWorkTest.moc"
