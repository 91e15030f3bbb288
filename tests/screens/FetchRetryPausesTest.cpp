/*
 * Checks how long fetchRetryPause waits after a run of failures: the pause doubles from the first
 * one and stops at the longest. The data function supplies the rows, and one test body compares
 * each.
 */
#include "screens/FetchRetryPauses.h"

#include <QtTest>

using std::chrono::milliseconds;

Q_DECLARE_METATYPE(milliseconds)

class FetchRetryPausesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pauseGrowsToTheLongest_data();
    void pauseGrowsToTheLongest();
};

void FetchRetryPausesTest::pauseGrowsToTheLongest_data() {
    QTest::addColumn<milliseconds>("first");
    QTest::addColumn<milliseconds>("longest");
    QTest::addColumn<int>("failuresInARow");
    QTest::addColumn<milliseconds>("pause");
    // The default-constructed value supplies 5 s and 300 s to the rows below: the sixth failure
    // gives 5 × 32 = 160 s, and the seventh would give 320 s, so it is cut to 300 s.
    const FetchRetryPauses standard;
    const auto row = [&](const char* name, int failures, milliseconds pause) {
        QTest::newRow(name) << standard.first << standard.longest << failures << pause;
    };
    row("first failure", 1, milliseconds(5'000));
    row("second", 2, milliseconds(10'000));
    row("sixth", 6, milliseconds(160'000));
    row("seventh reaches the longest", 7, milliseconds(300'000));
    row("a hundredth stays there", 100, milliseconds(300'000));
    // Far more doublings than an integer can hold must still end at the longest pause.
    row("a billionth stays there", 1'000'000'000, milliseconds(300'000));
    row("no failure counted yet", 0, milliseconds(5'000));
    QTest::newRow("first longer than the longest")
        << milliseconds(9'000) << milliseconds(2'000) << 1 << milliseconds(2'000);
    // Uncut, the fourth pause would be 10 × 8 = 80 ms.
    QTest::newRow("short pauses of a test")
        << milliseconds(10) << milliseconds(40) << 4 << milliseconds(40);
}

void FetchRetryPausesTest::pauseGrowsToTheLongest() {
    QFETCH(milliseconds, first);
    QFETCH(milliseconds, longest);
    QFETCH(int, failuresInARow);
    QFETCH(milliseconds, pause);
    QCOMPARE(fetchRetryPause(FetchRetryPauses{first, longest}, failuresInARow), pause);
}

QTEST_APPLESS_MAIN(FetchRetryPausesTest)
#include "FetchRetryPausesTest.moc"
