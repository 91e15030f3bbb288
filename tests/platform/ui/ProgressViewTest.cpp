#include "platform/ui/ProgressView.h"

#include <QtTest>

#include <limits>

class ProgressViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void showsTheFraction_data();
    void showsTheFraction();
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
    bar.setProgress(0.5f);
    bar.setProgress(progress);
    QCOMPARE(bar.progress(), shown);
    // At once, with nothing left to animate.
    QCOMPARE(double(bar.value() - bar.minimum()) / (bar.maximum() - bar.minimum()),
             std::round(double(shown) * 10000) / 10000);
}

QTEST_MAIN(ProgressViewTest)
#include "ProgressViewTest.moc"
