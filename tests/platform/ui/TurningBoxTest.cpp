/*
 * Checks that a TurningBox turns its box layout from a column into a row once the box is large and
 * wide enough, and back when it shrinks. Both tests show a real window and wait for the size or
 * direction to settle, because a resize may take effect only later.
 */
#include "platform/ui/TurningBox.h"

#include <QBoxLayout>
#include <QtTest>

class TurningBoxTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void turnsSideBySideOnlyWhenWideEnough_data();
    void turnsSideBySideOnlyWhenWideEnough();
    void sideBySideTakesItsOwnStretchAndGivesTheStoryboardsBack();
};

void TurningBoxTest::turnsSideBySideOnlyWhenWideEnough_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("sideBySide");
    // Size and shape each fail alone: this row is wide in shape but small, the next is large but
    // nearly square (1400 / 1300 is about 1.08).
    QTest::newRow("small and wide") << QSize(752, 400) << false;
    QTest::newRow("large and square") << QSize(1400, 1300) << false;
    QTest::newRow("large and wide") << QSize(1318, 670) << true;
    // The limits are inclusive: 1200 by 800, a ratio of 1.5, must already turn.
    QTest::newRow("exactly at both thresholds") << QSize(1200, 800) << true;
}

void TurningBoxTest::turnsSideBySideOnlyWhenWideEnough() {
    QFETCH(QSize, size);
    QFETCH(bool, sideBySide);
    TurningBox box;
    auto* layout = new QVBoxLayout(&box);
    layout->addWidget(new QWidget);
    layout->addWidget(new QWidget);
    box.resize(size);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QTRY_COMPARE(box.size(), size);
    QCOMPARE(box.isSideBySide(), sideBySide);
    QCOMPARE(layout->direction(), sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

void TurningBoxTest::sideBySideTakesItsOwnStretchAndGivesTheStoryboardsBack() {
    TurningBox box;
    box.setSideBySideStretch(QStringLiteral("1,1"));
    auto* layout = new QVBoxLayout(&box);
    layout->addWidget(new QWidget, 1);
    layout->addWidget(new QWidget, 0);
    box.resize(800, 500);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    box.resize(1600, 800);
    QTRY_COMPARE(layout->direction(), QBoxLayout::LeftToRight);
    QCOMPARE(layout->stretch(0), 1);
    QCOMPARE(layout->stretch(1), 1);
    box.resize(800, 500);
    QTRY_COMPARE(layout->direction(), QBoxLayout::TopToBottom);
    // The 1 and 0 given to addWidget must return; the "1,1" used side by side must not stick.
    QCOMPARE(layout->stretch(0), 1);
    QCOMPARE(layout->stretch(1), 0);
}

QTEST_MAIN(TurningBoxTest)
#include "TurningBoxTest.moc"
