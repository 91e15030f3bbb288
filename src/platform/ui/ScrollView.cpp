/*
 * Keeps the scroll position in the two scroll bars and nowhere else: contentOffset() reads them,
 * and both jumps and animation steps write them. Qt answers a changed bar with scrollContentsBy(),
 * which leads on to layoutSubviews(). A resize caps the content's width, lets Qt fit the content,
 * then runs the same hook. A mask set on the layer comes back through OwnLayer to an overlay made
 * on first use.
 */
#include "platform/ui/ScrollView.h"

#include "platform/ui/Layer.h"
#include "platform/ui/MaskOverlay.h"

#include <QEvent>
#include <QScrollBar>
#include <QVariantAnimation>

class ScrollView::OwnLayer : public Layer {
public:
    explicit OwnLayer(ScrollView& view)
        : m_view(view) {}

protected:
    void maskDidChange() override { m_view.maskChanged(); }

private:
    ScrollView& m_view;
};

ScrollView::ScrollView(QWidget* parent)
    : QScrollArea(parent)
    , m_layer(std::make_unique<OwnLayer>(*this)) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

// Defined here, where OwnLayer is complete, because the unique_ptr must be able to delete it.
ScrollView::~ScrollView() = default;

Layer& ScrollView::layer() {
    return *m_layer;
}

QRectF ScrollView::bounds() const {
    return QRectF(contentOffset(), size());
}

void ScrollView::maskChanged() {
    if (!m_maskOverlay)
        m_maskOverlay = new MaskOverlay(this);
    m_maskOverlay->setMask(m_layer->mask(), bounds().topLeft());
}

QPoint ScrollView::contentOffset() const {
    return QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

void ScrollView::setContentOffset(QPoint offset, bool animated) {
    // A running animation would go on writing the bars and undo the new position, so it is stopped
    // even for a jump. deleteLater() lets a layoutSubviews() override call this from within one of
    // the animation's own steps.
    if (m_scrolling) {
        m_scrolling->stop();
        m_scrolling->deleteLater();
        m_scrolling = nullptr;
    }
    if (!animated) {
        horizontalScrollBar()->setValue(offset.x());
        verticalScrollBar()->setValue(offset.y());
        return;
    }
    m_scrolling = new QVariantAnimation(this);
    m_scrolling->setDuration(250);
    m_scrolling->setStartValue(QPointF(contentOffset()));
    m_scrolling->setEndValue(QPointF(offset));
    m_scrolling->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_scrolling, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const QPoint point = value.toPointF().toPoint();
        horizontalScrollBar()->setValue(point.x());
        verticalScrollBar()->setValue(point.y());
    });
    m_scrolling->start();
}

bool ScrollView::event(QEvent* event) {
    // Polished once its storyboard has named it: its bars take the name of what they scroll, so
    // that a screen reader says what a bar moves.
    if (event->type() == QEvent::Polish) {
        verticalScrollBar()->setAccessibleName(accessibleName());
        horizontalScrollBar()->setAccessibleName(accessibleName());
    }
    return QScrollArea::event(event);
}

void ScrollView::scrollContentsBy(int dx, int dy) {
    QScrollArea::scrollContentsBy(dx, dy);
    layoutSubviews();
}

void ScrollView::setContentWidthPerVisibleHeight(qreal ratio) {
    // Only a step from a positive ratio to none resets the maximum; going from 0 to 0 leaves the
    // scene's own value alone.
    const bool lifted = m_contentWidthPerVisibleHeight > 0 && ratio <= 0;
    m_contentWidthPerVisibleHeight = ratio;
    if (lifted && widget())
        widget()->setMaximumWidth(QWIDGETSIZE_MAX);
    limitContentWidth();
}

// Without a ratio the content's own maximum width, if any, is left as the scene set it.
void ScrollView::limitContentWidth() {
    // A height of 600 with a ratio of 1.5 allows a width of 900; a height of 0 still allows 1.
    if (widget() && m_contentWidthPerVisibleHeight > 0)
        widget()->setMaximumWidth(qMax(1, qRound(height() * m_contentWidthPerVisibleHeight)));
}

void ScrollView::resizeEvent(QResizeEvent* event) {
    limitContentWidth(); // before the content is fitted to the new size
    QScrollArea::resizeEvent(event);
    layoutSubviews();
}
