#include "screens/info/FadingScrollView.h"

#include "platform/ui/GradientLayer.h"
#include "platform/ui/Layer.h"

#include <QtTest>

namespace {
// What lies behind the view: pure blue. Whatever the view draws has no blue in it, so the blue
// left in a pixel tells how much of the background shows through, and so the view's opacity.
const QColor behind(0, 0, 255);
const QColor contentColour(255, 0, 0);
const QColor viewColour(0, 255, 0); // the view's own background, below short content

// A row of the view and the opacity expected there.
struct Sample {
    int y;
    qreal alpha;
};
using Samples = QList<Sample>;

// For a view 500 high: nothing at the top edge, half at 25, full from 50 to 475, nothing at 500.
// The last row lies a pixel, a 25th of the bottom band, from the edge; gradients are drawn
// exact to a few hundredths.
Samples samplesFor500() {
    return {{0, 0.0}, {25, 0.5}, {50, 1.0}, {250, 1.0}, {474, 1.0}, {487, 0.5}, {499, 0.04}};
}

QWidget* filled(QWidget* widget, const QColor& colour) {
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(widget->backgroundRole(), colour);
    widget->setPalette(palette);
    return widget;
}

qreal opacityAt(const QImage& image, const QPoint& point) {
    return 1.0 - image.pixelColor(point).blueF();
}
} // namespace

Q_DECLARE_METATYPE(Samples)

class FadingScrollViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void fadesAtTheEdgesOfTheVisibleArea_data();
    void fadesAtTheEdgesOfTheVisibleArea();
    void maskIsRebuiltAtEveryLayoutPass_data();
    void maskIsRebuiltAtEveryLayoutPass();
    void nothingFadesBeforeTheFirstLayoutPass();

private:
    // A window of the background colour holding the view at (20, 30), its content of that size.
    void stage(QSize viewSize, QSize contentSize);
    QImage grabView() const;

    std::unique_ptr<QWidget> m_window;
    FadingScrollView* m_view = nullptr;
};

void FadingScrollViewTest::init() {
    m_window.reset(filled(new QWidget, behind));
    m_window->resize(400, 900);
}

void FadingScrollViewTest::cleanup() {
    m_window.reset();
    m_view = nullptr;
}

void FadingScrollViewTest::stage(QSize viewSize, QSize contentSize) {
    m_view = new FadingScrollView(m_window.get());
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    filled(m_view->viewport(), viewColour);
    auto* content = filled(new QWidget, contentColour);
    content->setFixedSize(contentSize);
    m_view->setWidgetResizable(false);
    m_view->setWidget(content);
    m_view->setGeometry(QRect(QPoint(20, 30), viewSize));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

QImage FadingScrollViewTest::grabView() const {
    return m_window->grab(m_view->geometry()).toImage();
}

void FadingScrollViewTest::fadesAtTheEdgesOfTheVisibleArea_data() {
    QTest::addColumn<QSize>("contentSize");
    QTest::addColumn<QPoint>("offset");
    QTest::addColumn<QSize>("sizeBefore"); // the view is resized from it to 300×500
    QTest::addColumn<Samples>("samples");

    const QSize view(300, 500);
    QTest::newRow("at the top") << QSize(300, 2000) << QPoint(0, 0) << view << samplesFor500();
    QTest::newRow("scrolled down") << QSize(300, 2000) << QPoint(0, 730) << view << samplesFor500();
    QTest::newRow("scrolled to the end")
        << QSize(300, 2000) << QPoint(0, 1500) << view << samplesFor500();
    // Below the content the view's own background fades the same: the bands follow the view.
    QTest::newRow("content shorter than the view")
        << QSize(300, 200) << QPoint(0, 0) << view << samplesFor500();
    QTest::newRow("after a resize")
        << QSize(300, 2000) << QPoint(0, 400) << QSize(300, 800) << samplesFor500();
    // Scrolled sideways by 200: the whole width is covered, the leftmost 200 points included.
    QTest::newRow("scrolled sideways")
        << QSize(900, 2000) << QPoint(200, 300) << view << samplesFor500();
}

void FadingScrollViewTest::fadesAtTheEdgesOfTheVisibleArea() {
    QFETCH(QSize, contentSize);
    QFETCH(QPoint, offset);
    QFETCH(QSize, sizeBefore);
    QFETCH(Samples, samples);
    stage(sizeBefore, contentSize);
    if (QTest::currentTestFailed())
        return;
    m_view->setContentOffset(offset, false);
    m_view->resize(300, 500);
    QCOMPARE(m_view->contentOffset(), offset);

    const QImage image = grabView();
    QCOMPARE(image.size(), QSize(300, 500));
    for (const Sample& sample : samples) {
        for (const int x : {0, 5, 150, 199, 299}) {
            const qreal alpha = opacityAt(image, QPoint(x, sample.y));
            QVERIFY2(qAbs(alpha - sample.alpha) <= 0.05,
                     qPrintable(QStringLiteral("opacity %1 at (%2, %3), %4 expected")
                                    .arg(alpha)
                                    .arg(x)
                                    .arg(sample.y)
                                    .arg(sample.alpha)));
        }
    }
    // Fully shown means exactly: every row from 50 to 475 has no trace of the background.
    for (int y = 50; y < 475; ++y)
        QCOMPARE(image.pixelColor(150, y).blue(), 0);
}

void FadingScrollViewTest::maskIsRebuiltAtEveryLayoutPass_data() {
    QTest::addColumn<QPoint>("offset");
    QTest::addColumn<QSize>("size");
    QTest::newRow("scroll") << QPoint(0, 640) << QSize(300, 500);
    QTest::newRow("scroll sideways") << QPoint(250, 640) << QSize(300, 500);
    QTest::newRow("resize") << QPoint(0, 0) << QSize(360, 420);
}

void FadingScrollViewTest::maskIsRebuiltAtEveryLayoutPass() {
    QFETCH(QPoint, offset);
    QFETCH(QSize, size);
    stage(QSize(300, 500), QSize(900, 2000));
    if (QTest::currentTestFailed())
        return;
    const std::weak_ptr<Layer> previous = m_view->layer().mask();
    QVERIFY(!previous.expired());
    m_view->setContentOffset(offset, false);
    m_view->resize(size);

    QVERIFY(previous.expired()); // replaced, and released
    const std::shared_ptr<Layer> container = m_view->layer().mask();
    QVERIFY(container);
    QCOMPARE(container->frame(), QRectF(QPointF(offset), QSizeF(size)));
    QCOMPARE(container->sublayers().size(), std::size_t(1));
    const auto gradient = std::dynamic_pointer_cast<GradientLayer>(container->sublayers().front());
    QVERIFY(gradient);
    QVERIFY(gradient->sublayers().empty());
    QCOMPARE(gradient->frame(), QRectF(QPointF(0, 0), QSizeF(size)));
    const QColor transparent = QColor::fromRgbF(0, 0, 0, 0);
    const QColor opaque = QColor::fromRgbF(0, 0, 0, 1);
    QCOMPARE(gradient->colors(), QList<QColor>({transparent, opaque, opaque, transparent}));
    QCOMPARE(gradient->locations(), QList<float>({0.0f, 0.1f, 0.95f, 1.0f}));
}

void FadingScrollViewTest::nothingFadesBeforeTheFirstLayoutPass() {
    FadingScrollView view;
    QVERIFY(!view.layer().mask());
}

QTEST_MAIN(FadingScrollViewTest)
#include "FadingScrollViewTest.moc"
