/*
 * Turns a mask into patches of background and paints them over the view. setMask keeps the mask
 * and, when its drawing or the placement differs, calls compose, which renders the mask's
 * coverage, splits what is below full into rectangles and cuts the coverage out of the ancestors'
 * painting in each. A paint just draws the stored patches; if it finds the placement stale, it
 * queues a compose. maskCoverage and behindTheView read m_placement, so it must be brought up to
 * date before compose runs.
 */
#include "platform/ui/MaskOverlay.h"

#include "platform/ui/Layer.h"

#include <QPaintEvent>
#include <QPainter>

#include <utility>

namespace {
using Spans = std::vector<std::pair<int, int>>; // [begin, end) along a row

// The runs of a row where the coverage is not full.
Spans partialSpans(const uchar* row, int width) {
    Spans spans;
    int x = 0;
    while (x < width) {
        while (x < width && row[x] == 255)
            ++x;
        // Zero and partial values share one run: a row of 255, 0, 10, 255 gives [1, 3), and a row
        // of 255 throughout gives none.
        const int begin = x;
        while (x < width && row[x] != 255)
            ++x;
        if (x > begin)
            spans.emplace_back(begin, x);
    }
    return spans;
}

// The rectangles, in pixels, where an 8-bit coverage is below full: rows of the same runs are
// gathered into one rectangle per run.
std::vector<QRect> partialAreas(const QImage& coverage) {
    std::vector<QRect> areas;
    Spans open;
    int openSince = 0;
    const auto close = [&](int y) {
        for (const auto& [begin, end] : open)
            areas.emplace_back(begin, openSince, end - begin, y - openSince);
    };
    for (int y = 0; y < coverage.height(); ++y) {
        Spans row = partialSpans(coverage.constScanLine(y), coverage.width());
        // Rows 0 and 1 with the run [0, 3), then a fully covered row 2, give one rectangle at (0,
        // 0), 3 wide and 2 high, added when row 2 differs. While open is empty, closing adds
        // nothing.
        if (row != open) {
            close(y);
            open = std::move(row);
            openSince = y;
        }
    }
    // Runs that reach the bottom row have no differing row after them to close them.
    close(coverage.height());
    return areas;
}
} // namespace

MaskOverlay::MaskOverlay(QWidget* view)
    : QWidget(view) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Where no patch is painted, the view beneath must stay visible.
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    show(); // a child made after its parent was shown stays hidden unless told
}

MaskOverlay::~MaskOverlay() = default;

void MaskOverlay::setMask(std::shared_ptr<Layer> mask, QPointF boundsOrigin) {
    const QPointF maskOrigin = mask ? mask->frame().topLeft() - boundsOrigin : QPointF();
    // Compared before the old mask is let go. With no mask on either side it is false, so taking a
    // mask away also composes, which drops the old patches.
    const bool sameShape = mask && m_mask && mask->drawsLike(*m_mask);
    m_mask = std::move(mask);
    if (!sameShape || currentPlacement(maskOrigin) != m_placement) {
        m_placement = currentPlacement(maskOrigin);
        compose();
    }
}

MaskOverlay::Placement MaskOverlay::currentPlacement(QPointF maskOrigin) const {
    Placement placement;
    placement.maskOrigin = maskOrigin;
    if (!view())
        return placement;
    placement.viewSize = view()->size();
    placement.devicePixelRatio = view()->devicePixelRatioF();
    placement.window = view()->window();
    placement.positionInWindow = view()->mapTo(placement.window, QPoint(0, 0));
    placement.windowSize = placement.window->size();
    return placement;
}

void MaskOverlay::compose() {
    m_patches.clear();
    if (view() && m_mask) {
        setGeometry(view()->rect());
        raise();
        const QImage coverage = maskCoverage();
        for (const QRect& area : partialAreas(coverage)) {
            QImage behind = behindTheView(area);
            QPainter painter(&behind);
            // The background is kept in proportion to what the coverage lacks: at 64 of 255 the
            // patch keeps 191/255 of its opacity, at 0 all of it.
            painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
            painter.drawImage(QPointF(0, 0), coverage.copy(area));
            painter.end();
            m_patches.push_back(Patch{area, std::move(behind)});
        }
    }
    update();
}

void MaskOverlay::composeLater() {
    // Several stale paints before the queued call runs lead to one compose.
    if (m_composeQueued)
        return;
    m_composeQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared first, so a later paint can queue again. The placement is read now, not when
            // queued, to take in moves made in between.
            m_composeQueued = false;
            m_placement = currentPlacement(m_placement.maskOrigin);
            compose();
        },
        Qt::QueuedConnection);
}

QImage MaskOverlay::maskCoverage() const {
    const qreal ratio = m_placement.devicePixelRatio;
    QImage coverage(m_placement.viewSize * ratio, QImage::Format_Alpha8);
    coverage.setDevicePixelRatio(ratio);
    // Where the mask draws nothing the coverage stays 0, and the background hides the view
    // completely.
    coverage.fill(0);
    QPainter painter(&coverage);
    painter.translate(m_placement.maskOrigin - m_mask->frame().topLeft());
    m_mask->renderInContext(painter);
    return coverage;
}

QImage MaskOverlay::behindTheView(const QRect& deviceArea) const {
    const qreal ratio = m_placement.devicePixelRatio;
    QImage behind(deviceArea.size(), QImage::Format_ARGB32_Premultiplied);
    behind.setDevicePixelRatio(ratio);
    behind.fill(Qt::transparent);
    // At ratio 2, device pixels (3, 2) sized 5 by 4 are exactly (1.5, 1) sized 2.5 by 2. Widgets
    // render from whole coordinates, so area grows to (1, 1) sized 3 by 2; translating by the
    // exact corner keeps the pixels aligned, and the surplus falls outside the image.
    const QRectF exact(QPointF(deviceArea.topLeft()) / ratio, QSizeF(deviceArea.size()) / ratio);
    const QRect area = exact.toAlignedRect(); // in the view's coordinates
    QPainter painter(&behind);
    painter.translate(-exact.topLeft());
    // From the window down to the view's parent, each ancestor's own painting, not its children.
    std::vector<QWidget*> ancestors;
    for (QWidget* ancestor = view()->parentWidget(); ancestor; ancestor = ancestor->parentWidget())
        ancestors.insert(ancestors.begin(), ancestor);
    for (QWidget* ancestor : ancestors) {
        const QRect source(view()->mapTo(ancestor, area.topLeft()), area.size());
        // The flags leave out DrawChildren, which render includes by default: with it the view,
        // and this overlay, would be painted into their own background.
        ancestor->render(&painter, area.topLeft(), QRegion(source),
                         ancestor->isWindow() ? QWidget::DrawWindowBackground
                                              : QWidget::RenderFlags());
    }
    return behind;
}

void MaskOverlay::paintEvent(QPaintEvent* event) {
    if (currentPlacement(m_placement.maskOrigin) != m_placement)
        composeLater(); // moved in its window, or the window changed: never drawn from a paint
    QPainter painter(this);
    const qreal ratio = m_placement.devicePixelRatio;
    for (const Patch& patch : m_patches) {
        const QPointF corner = QPointF(patch.area.topLeft()) / ratio;
        const QRectF target(corner, QSizeF(patch.area.size()) / ratio);
        if (event->region().intersects(target.toAlignedRect()))
            painter.drawImage(corner, patch.behind);
    }
}

// A view laid out before it was shown may have been put in its window since, or moved in it.
void MaskOverlay::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Composed at once, not queued, so the paint that follows the show already has matching
    // patches.
    if (m_mask && currentPlacement(m_placement.maskOrigin) != m_placement) {
        m_placement = currentPlacement(m_placement.maskOrigin);
        compose();
    }
}
