#include "platform/foundation/Thread.h"

#include <QElapsedTimer>
#include <QtTest>

class ThreadTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sleepBlocksAtLeastThatLong();
    void nonPositiveIntervalsReturn_data();
    void nonPositiveIntervalsReturn();
};

// A lower bound only: the call must not return early.
void ThreadTest::sleepBlocksAtLeastThatLong() {
    QElapsedTimer elapsed;
    elapsed.start();
    Thread::sleepForTimeInterval(0.25);
    QVERIFY2(elapsed.nsecsElapsed() >= 250'000'000, qPrintable(QString::number(elapsed.elapsed())));
}

void ThreadTest::nonPositiveIntervalsReturn_data() {
    QTest::addColumn<double>("seconds");
    QTest::newRow("zero") << 0.0;
    QTest::newRow("negative") << -5.0;
}

void ThreadTest::nonPositiveIntervalsReturn() {
    QFETCH(double, seconds);
    QElapsedTimer elapsed;
    elapsed.start();
    Thread::sleepForTimeInterval(seconds);
    // Not a speed goal: a dropped sign would sleep the 5 s asked, an unsigned conversion for ever;
    // no scheduling delay of a loaded machine comes near that.
    QVERIFY2(elapsed.elapsed() < 5000, qPrintable(QString::number(elapsed.elapsed())));
}

QTEST_GUILESS_MAIN(ThreadTest)
#include "ThreadTest.moc"
