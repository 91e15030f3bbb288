/*
 * Checks the single line of text that packRowText makes from a PackStatus. The data function pairs
 * a status with the whole line expected, and the test function compares the two exactly, once per
 * row. Name and locale are fixed here, so the result does not depend on the machine's settings.
 */
#include "screens/grownups/PackRowText.h"

#include <QtTest>

// QtTest keeps the table's cells as meta-type values, so addColumn and QFETCH need the type
// declared.
Q_DECLARE_METATYPE(PackStatus)

class PackRowTextTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rowReadsHowThePackStands_data();
    void rowReadsHowThePackStands();
};

void PackRowTextTest::rowReadsHowThePackStands_data() {
    QTest::addColumn<PackStatus>("status");
    QTest::addColumn<QString>("expected");
    const QString name = QStringLiteral("The songs");
    const QDateTime installedAt(QDate(2026, 12, 19), QTime(5, 30));

    PackStatus nothing;
    QTest::newRow("not downloaded") << nothing << name + QStringLiteral(" — not downloaded");

    PackStatus downloading;
    // 42.4 % reads "42 %": no decimals are shown.
    downloading.fetchFraction = 0.424;
    QTest::newRow("downloading") << downloading << name + QStringLiteral(" — downloading, 42 %");

    PackStatus installed;
    installed.installedVersion = QStringLiteral("3");
    installed.installedAt = installedAt;
    // A megabyte is 1,000,000 bytes here: 12,345,678 gives 12.3, where 1,048,576 to the megabyte
    // would give 11.8.
    installed.bytesOnDisk = 12'345'678;
    QTest::newRow("installed")
        << installed
        << name + QStringLiteral(" — installed, version 3, 12.3 MB, on Saturday, 19 December 2026");

    // The fetch behind it has found the same version: nothing is on the way.
    PackStatus sameVersionChecked = installed;
    sameVersionChecked.fetchFraction = 0.0;
    sameVersionChecked.fetchingVersion = QStringLiteral("3");
    QTest::newRow("installed, the server checked")
        << sameVersionChecked
        << name + QStringLiteral(" — installed, version 3, 12.3 MB, on Saturday, 19 December 2026");

    PackStatus newer = installed;
    newer.fetchFraction = 0.5;
    newer.fetchingVersion = QStringLiteral("4");
    QTest::newRow("a newer version on the way")
        << newer
        << name + QStringLiteral(" — installed, version 3, 12.3 MB, on Saturday, 19 December "
                                 "2026; version 4 is on the way, 50 %");

    PackStatus held;
    // No version is set, yet the line must not read "not downloaded": the pending removal decides.
    held.removalPending = true;
    held.bytesOnDisk = 2'000'000;
    QTest::newRow("removed, held by a screen")
        << held << name + QStringLiteral(" — removed; 2.0 MB go once the screen using them closes");
}

void PackRowTextTest::rowReadsHowThePackStands() {
    QFETCH(PackStatus, status);
    QFETCH(QString, expected);
    // The name must match the one in the data function, and the British locale gives "19 December
    // 2026" and the decimal point.
    QCOMPARE(packRowText(QStringLiteral("The songs"), status,
                         QLocale(QLocale::English, QLocale::UnitedKingdom)),
             expected);
}

QTEST_GUILESS_MAIN(PackRowTextTest)
#include "PackRowTextTest.moc"
