/*
 * Checks that a position in seconds is turned into minutes and seconds text, with fractions cut
 * off and with no separate hours part.
 */
#include "screens/music/TrackPosition.h"

#include <QtTest>

class TrackPositionTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void trackPositionText_data();
    void trackPositionText();
};

void TrackPositionTest::trackPositionText_data() {
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("0.0 s") << 0.0 << QStringLiteral("00:00");
    QTest::newRow("0.999 s is not yet a second") << 0.999 << QStringLiteral("00:00");
    QTest::newRow("59.9 s truncates, never rounds up") << 59.9 << QStringLiteral("00:59");
    QTest::newRow("60.0 s") << 60.0 << QStringLiteral("01:00");
    QTest::newRow("61 s") << 61.0 << QStringLiteral("01:01");
    // Cut to 3599 whole seconds, which is 59 * 60 + 59; rounding up would give 60:00 instead.
    QTest::newRow("59 min 59.5 s") << 3599.5 << QStringLiteral("59:59");
    QTest::newRow("one hour: minutes go past 59") << 3600.0 << QStringLiteral("60:00");
    // 6000 / 60 is 100, so two digits are the least width of the minutes, not a limit.
    QTest::newRow("100 min: three digits") << 6000.0 << QStringLiteral("100:00");
}

void TrackPositionTest::trackPositionText() {
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(::trackPositionText(seconds), text);
}

QTEST_APPLESS_MAIN(TrackPositionTest)
#include "TrackPositionTest.moc"
