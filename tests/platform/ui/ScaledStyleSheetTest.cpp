/*
 * Checks how pixel lengths in a style sheet are scaled and when a view gets the result. Two
 * table-driven tests call scaled() for the text and scaleForSize() for the factor, each on its
 * own. The other two install a sheet on a real widget, resize it and read the label's font, so
 * they cover both steps joined by the widget's resizing and showing.
 */
#include "platform/ui/ScaledStyleSheet.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QtTest>

class ScaledStyleSheetTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void lengthsInPixelsAreScaled_data();
    void lengthsInPixelsAreScaled();
    void scaleFollowsTheShorterSideAboveTheDesignSize_data();
    void scaleFollowsTheShorterSideAboveTheDesignSize();
    void aViewsTextGrowsAndShrinksBackWithIt();
    void aViewIsStyledOnceForTheSizeItIsFirstShownAt();
};

void ScaledStyleSheetTest::lengthsInPixelsAreScaled_data() {
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<QString>("expected");
    QTest::newRow("as written at 1")
        << "QLabel { font-size: 26px; }" << 1.0 << "QLabel { font-size: 26px; }";
    QTest::newRow("every length") << "a { font-size: 26px; border: 3px solid #fff; }" << 2.0
                                  << "a { font-size: 52px; border: 6px solid #fff; }";
    // 22 * 1.375 is 30.25, written as 30.
    QTest::newRow("rounded to whole pixels")
        << "a { min-height: 22px; }" << 1.375 << "a { min-height: 30px; }";
    QTest::newRow("a fraction written") << "a { width: 1.5px; }" << 2.0 << "a { width: 3px; }";
    QTest::newRow("zero stays zero") << "a { height: 0px; }" << 3.0 << "a { height: 0px; }";
    QTest::newRow("colours, counts and names untouched")
        << "#px12 { color: #123456; stop: 0 #1d3557; font-family: \"DejaVu Sans Mono\"; }" << 2.0
        << "#px12 { color: #123456; stop: 0 #1d3557; font-family: \"DejaVu Sans Mono\"; }";
    QTest::newRow("a length at the end")
        << "a { padding: 10px 24px" << 2.0 << "a { padding: 20px 48px";
    QTest::newRow("a fraction without its whole part")
        << "a { width: .5px; }" << 4.0 << "a { width: 2px; }";
    QTest::newRow("a name that goes on after px")
        << "a { width: 12pxs; image: 3px_x; }" << 2.0 << "a { width: 12pxs; image: 3px_x; }";
    QTest::newRow("px with no number")
        << "a { width: px; } #px { }" << 2.0 << "a { width: px; } #px { }";
    // The number is read back from px only as far as one dot: 2.5 becomes 5, and the "1." before
    // it stays.
    QTest::newRow("two dots") << "a { width: 1.2.5px; }" << 2.0 << "a { width: 1.5px; }";
}

void ScaledStyleSheetTest::lengthsInPixelsAreScaled() {
    QFETCH(QString, sheet);
    QFETCH(qreal, scale);
    QFETCH(QString, expected);
    QCOMPARE(ScaledStyleSheet::scaled(sheet, scale), expected);
}

void ScaledStyleSheetTest::scaleFollowsTheShorterSideAboveTheDesignSize_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<qreal>("scale");
    // 800 / 1024 is below 1, but a small window does not shrink the sheet under its written
    // lengths.
    QTest::newRow("smallest window") << QSize(800, 500) << 1.0;
    QTest::newRow("design size") << QSize(1024, 768) << 1.0;
    QTest::newRow("wide laptop") << QSize(1366, 768) << 1.0;
    // The smaller of 1920 / 1024 = 1.875 and 1080 / 768 = 1.40625 counts, brought down to a step
    // of an eighth: 1.375.
    QTest::newRow("full HD") << QSize(1920, 1080) << 1.375;
    QTest::newRow("4K") << QSize(3840, 2160) << 2.75;
    QTest::newRow("tall and narrow: the width decides") << QSize(1024, 2160) << 1.0;
    // Both ratios are just under 1.25, so the scale stays at 1.125 instead of rounding up.
    QTest::newRow("just short of a step") << QSize(1279, 959) << 1.125;
}

void ScaledStyleSheetTest::scaleFollowsTheShorterSideAboveTheDesignSize() {
    QFETCH(QSize, size);
    QFETCH(qreal, scale);
    QCOMPARE(ScaledStyleSheet::scaleForSize(size.width(), size.height()), scale);
}

void ScaledStyleSheetTest::aViewsTextGrowsAndShrinksBackWithIt() {
    QWidget view;
    auto* label = new QLabel(QStringLiteral("Kel"), &view);
    (new QVBoxLayout(&view))->addWidget(label);
    view.resize(800, 500);
    ScaledStyleSheet::install(&view, QStringLiteral("QLabel { font-size: 20px; }"));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(QFontInfo(label->font()).pixelSize(), 20);
    view.resize(2048, 1536);
    // Waits, because the new style may arrive only after resize() has returned.
    QTRY_COMPARE(QFontInfo(label->font()).pixelSize(), 40);
    // The text returns to 20 only if the scale is applied to the sheet as first given; applied to
    // the 40px one, a scale of 1 would leave 40.
    view.resize(1024, 768);
    QTRY_COMPARE(QFontInfo(label->font()).pixelSize(), 20);
}

namespace {
// Counts the StyleChange events of the objects it is installed on.
class StyleChangeCount : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::StyleChange)
            ++count;
        // Returning false lets the event go on to the widget; true would swallow it.
        return false;
    }
};
} // namespace

void ScaledStyleSheetTest::aViewIsStyledOnceForTheSizeItIsFirstShownAt() {
    // A scene file's size, then a 4K window's, before the scene is first shown: restyling a
    // whole scene costs milliseconds at each scene shown.
    QWidget view;
    auto* label = new QLabel(QStringLiteral("Kel"), &view);
    (new QVBoxLayout(&view))->addWidget(label);
    view.resize(1024, 768);
    StyleChangeCount styleChanges;
    // Installed before the sheet, so a restyling during install() is counted as well. It watches
    // view alone, not the label.
    view.installEventFilter(&styleChanges);
    ScaledStyleSheet::install(&view, QStringLiteral("QLabel { font-size: 20px; }"));
    view.resize(3840, 2160);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // 4K gives a scale of 2.75, and 20 * 2.75 is 55.
    QCOMPARE(QFontInfo(label->font()).pixelSize(), 55);
    QCOMPARE(styleChanges.count, 1);
}

QTEST_MAIN(ScaledStyleSheetTest)
#include "ScaledStyleSheetTest.moc"
