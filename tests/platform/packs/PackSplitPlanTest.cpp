/*
 * Checks the arithmetic that decides whether a free connection takes over part of a range that
 * another is still downloading. choose() weighs the open ranges against the free connection's pace
 * and wait, and answers with a range and the bytes it keeps, or with nothing. secondsToEnd() gives
 * the time of the slowest range that can still be split. Both tests build their ranges from
 * parallel lists through rangesOf and pass 1 MiB as the smallest split. Everything is plain
 * numbers, so no network or clock is involved.
 */
#include "platform/packs/network/PackSplitPlan.h"

#include <QtTest>

#include <limits>
#include <vector>

namespace {
constexpr qint64 MiB = 1 << 20;
constexpr double none = -1; // no pace known

// The three lists run in parallel and must be equally long, since the length of left drives the
// index into all of them.
std::vector<PackSplitPlan::Range> rangesOf(const QList<qint64>& left, const QList<double>& paces,
                                           const QList<bool>& splittable) {
    std::vector<PackSplitPlan::Range> ranges;
    for (qsizetype index = 0; index < left.size(); ++index) {
        PackSplitPlan::Range shown{left[index], std::nullopt, splittable[index]};
        // A negative pace means unknown and leaves the field empty. Zero is a known pace, that of
        // a stalled range, and must stay distinct from it.
        if (paces[index] >= 0)
            shown.bytesPerSecond = paces[index];
        ranges.push_back(shown);
    }
    return ranges;
}
} // namespace

class PackSplitPlanTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cutsWhereBothEndTogether_data();
    void cutsWhereBothEndTogether();
    void filesCompareByTheirSlowestRange_data();
    void filesCompareByTheirSlowestRange();
};

// With L bytes left at pace p, and a free connection of pace f and wait w, both end together when
// k / p = w + (L - k) / f. The range so keeps k = p * (L + w * f) / (p + f), rounded up. No cut is
// made when the rest, L - k, is below the smallest split.
void PackSplitPlanTest::cutsWhereBothEndTogether_data() {
    QTest::addColumn<QList<qint64>>("left");
    QTest::addColumn<QList<double>>("paces"); // bytes a second; `none` while too new to tell
    QTest::addColumn<QList<bool>>("splittable");
    QTest::addColumn<double>("freePace");
    QTest::addColumn<double>("wait"); // the free connection's, to its first byte
    QTest::addColumn<int>("range");   // -1: no cut
    QTest::addColumn<qint64>("keep");

    QTest::newRow("no pace known: the widest, in half")
        << QList<qint64>{4 * MiB, 6 * MiB} << QList<double>{none, none} << QList<bool>{true, true}
        << none << 0.0 << 1 << 3 * MiB;
    QTest::newRow("no pace known: an unsplittable range is passed over")
        << QList<qint64>{8 * MiB, 4 * MiB} << QList<double>{none, none} << QList<bool>{false, true}
        << none << 0.0 << 1 << 2 * MiB;
    // Half of 2 MiB - 1 falls just short of the 1 MiB a split needs.
    QTest::newRow("no pace known: halves below the smallest split")
        << QList<qint64>{2 * MiB - 1} << QList<double>{none} << QList<bool>{true} << none << 0.0
        << -1 << qint64(0);
    // 4 MiB at 4 MB/s ends in a second; 2 MiB at 0.25 MB/s in eight: the slow one is cut, and
    // keeps what it carries while the free connection brings the rest.
    QTest::newRow("the range ending last, not the widest")
        << QList<qint64>{4 * MiB, 2 * MiB} << QList<double>{4e6, 0.25e6} << QList<bool>{true, true}
        << 4e6 << 0.0 << 1 << qint64(123362);
    // The fastest range runs at 4 MB/s, so the cut is the same as in the row above.
    QTest::newRow("the free connection's pace unknown: as fast as the fastest range")
        << QList<qint64>{4 * MiB, 2 * MiB} << QList<double>{4e6, 0.25e6} << QList<bool>{true, true}
        << none << 0.0 << 1 << qint64(123362);
    QTest::newRow("as fast as the free connection: in half")
        << QList<qint64>{4 * MiB} << QList<double>{2e6} << QList<bool>{true} << 2e6 << 0.0 << 0
        << 2 * MiB;
    // (4194304 + 0.5 * 2000000) / 2 = 2597152: the range goes on reading during the half second
    // the free connection waits.
    QTest::newRow("the free connection's wait: the range keeps more")
        << QList<qint64>{4 * MiB} << QList<double>{2e6} << QList<bool>{true} << 2e6 << 0.5 << 0
        << qint64(2597152);
    // The range would keep (2621440 + 1000000) / 2 = 1810720 bytes, leaving 810720 for the new
    // request, less than 1 MiB.
    QTest::newRow("the wait leaves too little to be worth a request")
        << QList<qint64>{qint64(2.5 * MiB)} << QList<double>{1e6} << QList<bool>{true} << 1e6 << 1.0
        << -1 << qint64(0);
    QTest::newRow("too little left at an even pace")
        << QList<qint64>{qint64(1.5 * MiB)} << QList<double>{1e6} << QList<bool>{true} << 1e6 << 0.0
        << -1 << qint64(0);
    // 1572864 * 0.1 / 2.1 is 74899 rounded up, which gives away 1497965 bytes, more than 1 MiB. At
    // the even pace of the row above, only 786432 would go.
    QTest::newRow("as little left, but far slower than the free connection")
        << QList<qint64>{qint64(1.5 * MiB)} << QList<double>{0.1e6} << QList<bool>{true} << 2e6
        << 0.0 << 0 << qint64(74899);
    // At pace zero the formula would keep nothing; the range keeps 64 KiB instead.
    QTest::newRow("a stalled range keeps what is on its way")
        << QList<qint64>{4 * MiB} << QList<double>{0.0} << QList<bool>{true} << 2e6 << 0.3 << 0
        << qint64(64 << 10);
    // 3 MiB just started is taken to go at 2 MB/s: it ends after the measured 1 MiB does.
    QTest::newRow("a range too new to tell goes at the free connection's pace")
        << QList<qint64>{3 * MiB, 1 * MiB} << QList<double>{none, 2e6} << QList<bool>{true, true}
        << 2e6 << 0.0 << 0 << qint64(1.5 * MiB);
    // Range 1 would end last but cannot be split, so range 0 is cut, in half because its pace
    // equals the free connection's.
    QTest::newRow("a slow range the server has not yet answered is left alone")
        << QList<qint64>{4 * MiB, 2 * MiB} << QList<double>{4e6, 0.25e6} << QList<bool>{true, false}
        << 4e6 << 0.0 << 0 << 2 * MiB;
    QTest::newRow("nothing splittable") << QList<qint64>{4 * MiB} << QList<double>{1e6}
                                        << QList<bool>{false} << 1e6 << 0.0 << -1 << qint64(0);
    QTest::newRow("nothing left") << QList<qint64>{} << QList<double>{} << QList<bool>{} << 1e6
                                  << 0.0 << -1 << qint64(0);
}

void PackSplitPlanTest::cutsWhereBothEndTogether() {
    QFETCH(QList<qint64>, left);
    QFETCH(QList<double>, paces);
    QFETCH(QList<bool>, splittable);
    QFETCH(double, freePace);
    QFETCH(double, wait);
    QFETCH(int, range);
    QFETCH(qint64, keep);

    const std::vector<PackSplitPlan::Range> ranges = rangesOf(left, paces, splittable);
    PackSplitPlan::FreeConnection free;
    if (freePace >= 0)
        free.bytesPerSecond = freePace;
    free.secondsToFirstByte = wait;

    const std::optional<PackSplitPlan::Cut> cut = PackSplitPlan::choose(ranges, free, 1 * MiB);
    if (range < 0) {
        // The message is built only when there is a cut, since reading an empty optional is
        // undefined.
        QVERIFY2(!cut,
                 cut ? qPrintable(
                           QStringLiteral("cut range %1 keeping %2").arg(cut->range).arg(cut->keep))
                     : "");
        return;
    }
    QVERIFY(cut);
    QCOMPARE(int(cut->range), range);
    QCOMPARE(cut->keep, keep);
}

// The answer is the longest time, bytes left divided by pace, among the ranges that could give a
// split.
void PackSplitPlanTest::filesCompareByTheirSlowestRange_data() {
    QTest::addColumn<QList<qint64>>("left");
    QTest::addColumn<QList<double>>("paces");
    QTest::addColumn<QList<bool>>("splittable");
    QTest::addColumn<double>("seconds"); // -1: none

    const double infinity = std::numeric_limits<double>::infinity();
    QTest::newRow("no pace known")
        << QList<qint64>{4 * MiB} << QList<double>{none} << QList<bool>{true} << -1.0;
    // 2097152 / 250000 = 8.388608 seconds, against 1.048576 for the wider range.
    QTest::newRow("the slow range, not the wide one")
        << QList<qint64>{4 * MiB, 2 * MiB} << QList<double>{4e6, 0.25e6} << QList<bool>{true, true}
        << 8.388608;
    // 3145728 / 2000000 = 1.572864 seconds, with the pace borrowed from the other range.
    QTest::newRow("a range too new to tell goes as fast as the fastest")
        << QList<qint64>{3 * MiB, 1 * MiB + 1} << QList<double>{none, 2e6}
        << QList<bool>{true, true} << 1.572864;
    // Half a MiB at 10 kB/s would take 52 seconds and outlast the other range, yet no split could
    // come of it.
    QTest::newRow("a range with too little left for a split is passed over")
        << QList<qint64>{MiB / 2, 4 * MiB} << QList<double>{0.01e6, 4e6} << QList<bool>{true, true}
        << 1.048576;
    QTest::newRow("an unsplittable range is passed over")
        << QList<qint64>{4 * MiB, 2 * MiB} << QList<double>{4e6, 0.25e6} << QList<bool>{true, false}
        << 1.048576;
    // A stall gives infinity and not an empty answer, so it compares as slower than any finite
    // time.
    QTest::newRow("a stalled range never ends")
        << QList<qint64>{4 * MiB, 2 * MiB} << QList<double>{4e6, 0.0} << QList<bool>{true, true}
        << infinity;
    // Exactly 1 MiB is not enough: a split of that size would leave the range itself nothing.
    QTest::newRow("nothing can give a split")
        << QList<qint64>{MiB} << QList<double>{1e6} << QList<bool>{true} << -1.0;
}

void PackSplitPlanTest::filesCompareByTheirSlowestRange() {
    QFETCH(QList<qint64>, left);
    QFETCH(QList<double>, paces);
    QFETCH(QList<bool>, splittable);
    QFETCH(double, seconds);

    const std::optional<double> end =
        PackSplitPlan::secondsToEnd(rangesOf(left, paces, splittable), 1 * MiB);
    if (seconds < 0) {
        QVERIFY(!end);
        return;
    }
    QVERIFY(end);
    // QCOMPARE allows doubles a small relative difference, so rounding in the division does not
    // matter.
    QCOMPARE(*end, seconds);
}

QTEST_GUILESS_MAIN(PackSplitPlanTest)
#include "PackSplitPlanTest.moc"
