/*
 * Checks that a ProgressView clamps the fraction it is given, shows it at once and words it for
 * assistive tools. Each test runs once per row of the function named after it with _data, reading
 * the columns through QFETCH. Both tests set one fraction before the one under test, so the result
 * has to come from a change and not from the starting state.
 */
#include "platform/ui/ProgressView.h"

#include <QAccessible>
#include <QtTest>

#include <limits>

class ProgressViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void showsTheFraction_data();
    void showsTheFraction();
    void valueTextFollowsTheFraction_data();
    void valueTextFollowsTheFraction();
};

void ProgressViewTest::showsTheFraction_data() {
    QTest::addColumn<float>("progress");
    QTest::addColumn<float>("shown");
    QTest::newRow("empty") << 0.0f << 0.0f;
    QTest::newRow("a third") << float(1.0 / 3.0) << float(1.0 / 3.0);
    QTest::newRow("full") << 1.0f << 1.0f;
    QTest::newRow("below 0") << -0.5f << 0.0f;
    QTest::newRow("above 1") << 1.5f << 1.0f;
    QTest::newRow("not a number") << std::numeric_limits<float>::quiet_NaN() << 0.0f;
}

void ProgressViewTest::showsTheFraction() {
    QFETCH(float, progress);
    QFETCH(float, shown);
    ProgressView bar;
    // Differs from every expected result, so the rows expecting 0 fail if the second call is
    // ignored.
    bar.setProgress(0.5f);
    bar.setProgress(progress);
    // The fraction comes back unrounded: 0.3333, the position of a third on the bar, is too far
    // from float(1.0 / 3.0) to pass.
    QCOMPARE(bar.progress(), shown);
    // At once, with nothing left to animate.
    QCOMPARE(double(bar.value() - bar.minimum()) / (bar.maximum() - bar.minimum()),
             std::round(double(shown) * 10000) / 10000);
}

void ProgressViewTest::valueTextFollowsTheFraction_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<float>("progress");
    QTest::addColumn<QString>("valueText");
    const QString story = QStringLiteral("Downloading the story: %p %");
    QTest::newRow("start") << story << 0.0f << QStringLiteral("Downloading the story: 0 %");
    // 0.45f is stored a little below 0.45 yet must read 45; cutting 100 times its exact value down
    // to a whole number would give 44.
    QTest::newRow("under way") << story << 0.45f << QStringLiteral("Downloading the story: 45 %");
    // Never "100 %" while something is still to come.
    QTest::newRow("nearly done") << story << 0.996f
                                 << QStringLiteral("Downloading the story: 99 %");
    QTest::newRow("done") << story << 1.0f << QStringLiteral("Downloading the story: 100 %");
    QTest::newRow("no format of the scene's") << QString() << 0.45f << QStringLiteral("45 %");
}

// What a screen reader says of the bar: the text set for it, with the percentage it shows now.
void ProgressViewTest::valueTextFollowsTheFraction() {
    QFETCH(QString, format);
    QFETCH(float, progress);
    QFETCH(QString, valueText);
    ProgressView bar;
    if (!format.isEmpty())
        bar.setValueTextFormat(format);
    bar.setProgress(0.2f);
    bar.setProgress(progress);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&bar);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::ProgressBar);
    QCOMPARE(accessible->text(QAccessible::Value), valueText);
    QVERIFY(accessible->valueInterface());
    // The number offered is value(), counted in the bar's range, not the percentage in the text.
    QCOMPARE(accessible->valueInterface()->currentValue().toInt(), bar.value());
}

QTEST_MAIN(ProgressViewTest)
#include "ProgressViewTest.moc"
