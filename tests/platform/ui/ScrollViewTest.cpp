/*
 * Tests a scroll view's layout passes, its jumps and animated scrolls, its masking by a layer and
 * the width it gives its content. Qt Test runs init() before a test function and cleanup() after
 * it, once for each data row, so a row starts from a fresh, shown view whose subclass counts the
 * passes and notes the offset at each. The masking test drops that view, builds its own
 * two-coloured window and compares grabbed pixels with colours it works out itself. Checks with
 * QTRY in their name let the event loop run until they hold; the plain ones demand the result at
 * once.
 */
#include "platform/ui/ScrollView.h"

#include "platform/ui/GradientLayer.h"
#include "platform/ui/Layer.h"

#include <QPainter>
#include <QScrollBar>
#include <QtTest>

namespace {
// Two of these three colours differ somewhere by a full 255 in a channel, so showing the wrong one
// cannot pass for a rounding error.
const QColor upperBehind(0, 0, 255);
const QColor lowerBehind(255, 255, 0);
const QColor contentColour(255, 0, 0);
constexpr int split = 400; // where the window's two colours meet

// A window of two colours, so that what lies behind a view depends on where the view is.
class TwoToneWindow : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(0, 0, width(), split, upperBehind);
        painter.fillRect(0, split, width(), height() - split, lowerBehind);
    }
};

enum class Masking { None, Empty, Removed, EmptyThenMoved, HalfOpaque };

// Notes the offset after the base class has done its own pass, so the last entry belongs to the
// latest finished pass.
class CountingScrollView : public ScrollView {
public:
    void layoutSubviews() override {
        ScrollView::layoutSubviews();
        ++passes;
        offsetsSeen.push_back(contentOffset());
    }
    int passes = 0;
    std::vector<QPoint> offsetsSeen;
};
} // namespace

Q_DECLARE_METATYPE(Masking)

class ScrollViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void layoutPassOnEveryScrollAndResize();
    void contentOffsetJumpsOrScrolls_data();
    void contentOffsetJumpsOrScrolls();
    void maskShowsTheViewAsOpaquelyAsItDraws_data();
    void maskShowsTheViewAsOpaquelyAsItDraws();
    void contentKeepsItsProportionsInAWideView_data();
    void contentKeepsItsProportionsInAWideView();

private:
    std::unique_ptr<CountingScrollView> m_view;
};

void ScrollViewTest::init() {
    m_view = std::make_unique<CountingScrollView>();
    auto* content = new QWidget;
    // In a view 500 high this leaves 2000 - 500 = 1500 as the furthest vertical offset, the figure
    // the "held inside the content" row expects.
    content->setMinimumSize(300, 2000);
    m_view->setWidget(content);
    m_view->resize(400, 500);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
}

void ScrollViewTest::cleanup() {
    m_view.reset();
}

void ScrollViewTest::layoutPassOnEveryScrollAndResize() {
    int before = m_view->passes;
    m_view->verticalScrollBar()->setValue(120); // as the wheel or the scroll bar does
    // Read straight after setValue(), so the pass has to run inside that call and not on a later
    // turn of the event loop.
    QCOMPARE(m_view->passes, before + 1);
    QCOMPARE(m_view->offsetsSeen.back(), QPoint(0, 120)); // the pass sees the new position

    before = m_view->passes;
    m_view->setContentOffset(QPoint(0, 300), false);
    QCOMPARE(m_view->passes, before + 1);

    before = m_view->passes;
    m_view->resize(400, 650);
    // A resize may bring its pass later, or bring several, hence the wait and the loose
    // comparison.
    QTRY_VERIFY(m_view->passes > before);

    before = m_view->passes;
    // The furthest offset is now 2000 - 650 = 1350, so 300 is still in range and the view stays
    // where it is.
    m_view->setContentOffset(QPoint(0, 300), false); // no move, no pass needed
    QCOMPARE(m_view->passes, before);
}

void ScrollViewTest::contentOffsetJumpsOrScrolls_data() {
    QTest::addColumn<bool>("animated");
    QTest::addColumn<QPoint>("target");
    QTest::addColumn<QPoint>("reached");
    QTest::newRow("jump to the top") << false << QPoint(0, 0) << QPoint(0, 0);
    QTest::newRow("jump down") << false << QPoint(0, 700) << QPoint(0, 700);
    QTest::newRow("held inside the content") << false << QPoint(0, 99999) << QPoint(0, 1500);
    QTest::newRow("scroll to the top") << true << QPoint(0, 0) << QPoint(0, 0);
}

void ScrollViewTest::contentOffsetJumpsOrScrolls() {
    QFETCH(bool, animated);
    QFETCH(QPoint, target);
    QFETCH(QPoint, reached);
    // No row expects to end at 900, so a call that left the view where it was would fail.
    m_view->setContentOffset(QPoint(0, 900), false);
    const int before = m_view->passes;
    m_view->setContentOffset(target, animated);
    if (!animated) {
        QCOMPARE(m_view->contentOffset(), reached); // at once
        return;
    }
    QVERIFY(m_view->contentOffset() != reached);
    QTRY_COMPARE_WITH_TIMEOUT(m_view->contentOffset(), reached, 5000);
    // One single jump would give before + 1, so this tells a scroll in steps from a late jump.
    QVERIFY(m_view->passes > before + 1); // a pass at each step of the way
}

void ScrollViewTest::maskShowsTheViewAsOpaquelyAsItDraws_data() {
    QTest::addColumn<Masking>("masking");
    QTest::addColumn<qreal>("opacity"); // of the view over what lies behind it
    QTest::newRow("no mask") << Masking::None << 1.0;
    QTest::newRow("a plain layer draws nothing") << Masking::Empty << 0.0;
    QTest::newRow("mask taken away") << Masking::Removed << 1.0;
    QTest::newRow("moved in its window") << Masking::EmptyThenMoved << 0.0;
    QTest::newRow("half-opaque gradient") << Masking::HalfOpaque << 0.5;
}

void ScrollViewTest::maskShowsTheViewAsOpaquelyAsItDraws() {
    QFETCH(Masking, masking);
    QFETCH(qreal, opacity);
    // This test needs a known background, so the view from init() makes way for one inside a
    // window.
    m_view.reset();
    TwoToneWindow window;
    window.resize(400, 900);
    auto* view = new ScrollView(&window);
    auto* content = new QWidget;
    content->setStyleSheet(QStringLiteral("background: red;"));
    content->setMinimumSize(300, 2000);
    view->setWidget(content);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The view covers window rows 200 to 699, so the colours meet at its own row 400 - 200 = 200.
    view->setGeometry(20, 200, 300, 500); // across the two colours
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const auto mask = Layer::layer();
    mask->setFrame(view->bounds());
    if (masking == Masking::HalfOpaque) {
        const auto half = GradientLayer::layer();
        half->setFrame(QRectF(QPointF(0, 0), view->bounds().size()));
        // Alpha 128 of 255 is about 0.502, close enough to the row's 0.5 for the tolerance of the
        // final check.
        half->setColors({QColor(0, 0, 0, 128), QColor(0, 0, 0, 128)});
        mask->addSublayer(half);
    }
    if (masking != Masking::None)
        view->layer().setMask(mask);
    // The mask was set just above, so this row tests its removal, which the row without a mask
    // cannot.
    if (masking == Masking::Removed)
        view->layer().setMask(nullptr);
    if (masking == Masking::EmptyThenMoved) {
        // The colours now meet at view row 400 - 350 = 50. Rows 100 and 199 had the upper colour
        // behind them and must now show the lower one, so a background remembered from before the
        // move fails.
        view->move(20, 350);
        QCoreApplication::processEvents(); // the view finds out when it is next painted
    }

    // Asks for the view's position at the time of the call, so it fits the moved view too. At
    // opacity 0.5 over the upper colour, red and blue come to lround(127.5) = 128 and green to 0.
    const auto expected = [&](int y) {
        const QColor behind = view->y() + y < split ? upperBehind : lowerBehind;
        const auto mix = [&](float shown, float under) {
            return int(std::lround(255 * (shown * opacity + under * (1 - opacity))));
        };
        return QColor(mix(contentColour.redF(), behind.redF()),
                      mix(contentColour.greenF(), behind.greenF()),
                      mix(contentColour.blueF(), behind.blueF()));
    };
    // The grab is cut to the view's geometry, so y counts from the view's top. The result is the
    // largest difference among the three channels.
    const auto differsAt = [&](int y) {
        const QColor seen = window.grab(view->geometry()).toImage().pixelColor(150, y);
        const QColor wanted = expected(y);
        return std::max({std::abs(seen.red() - wanted.red()),
                         std::abs(seen.green() - wanted.green()),
                         std::abs(seen.blue() - wanted.blue())});
    };
    // Rows 199 and 200 lie on either side of the colour boundary of an unmoved view; 0 and 499 are
    // its first and last.
    for (const int y : {0, 100, 199, 200, 260, 499})
        QTRY_VERIFY2(differsAt(y) <= 2, qPrintable(QStringLiteral("row %1").arg(y)));
}

void ScrollViewTest::contentKeepsItsProportionsInAWideView_data() {
    QTest::addColumn<qreal>("widthPerHeight");
    QTest::addColumn<QSize>("viewSize");
    QTest::addColumn<QRect>("content"); // left and width, in the view
    QTest::newRow("wide view: centred, as wide as high")
        << 1.0 << QSize(1000, 400) << QRect(300, 0, 400, 0);
    QTest::newRow("narrower than the limit: the view's width")
        << 1.0 << QSize(300, 400) << QRect(0, 0, 300, 0);
    // The limit is 800 * 0.75 = 600, and centring leaves (1000 - 600) / 2 = 200 on the left. No
    // row expects less than 300, the content's minimum width.
    QTest::newRow("another proportion") << 0.75 << QSize(1000, 800) << QRect(200, 0, 600, 0);
    QTest::newRow("no limit") << 0.0 << QSize(1000, 400) << QRect(0, 0, 1000, 0);
    // The -1 is a sign to the test function, which turns it into 0 before the final call.
    QTest::newRow("limit lifted") << -1.0 << QSize(1000, 400) << QRect(0, 0, 1000, 0);
}

void ScrollViewTest::contentKeepsItsProportionsInAWideView() {
    QFETCH(qreal, widthPerHeight);
    QFETCH(QSize, viewSize);
    QFETCH(QRect, content);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    if (widthPerHeight < 0) { // limited at first, then not
        m_view->setContentWidthPerVisibleHeight(1.0);
        m_view->resize(viewSize);
        // Waits until the limit has taken hold (1.0 * 400 = 400 wide), so that the row tests
        // lifting it.
        QTRY_COMPARE(m_view->widget()->width(), viewSize.height());
        widthPerHeight = 0;
    }
    m_view->setContentWidthPerVisibleHeight(widthPerHeight);
    m_view->resize(viewSize);
    QTRY_COMPARE(m_view->widget()->width(), content.width());
    QTRY_COMPARE(m_view->widget()->x(), content.x());
    QCOMPARE(m_view->horizontalScrollBar()->maximum(), 0); // nothing to scroll sideways
}

QTEST_MAIN(ScrollViewTest)
#include "ScrollViewTest.moc"
