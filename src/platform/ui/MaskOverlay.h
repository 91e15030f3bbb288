#pragma once

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <memory>
#include <vector>

class Layer;

// Carries out a view's mask. Lying over the whole view, it paints, wherever the mask is not
// fully opaque, what lies behind the view with the opacity the mask takes away: so the view's
// drawing (children included) shows as opaquely as the mask is, over its background.
//
// Only those parts are painted, from images made when the mask's shape, the view's size or its
// place in the window changes; a mask rebuilt the same at each scroll costs a comparison. What
// lies behind is what the view's ancestors paint of their own: nothing else overlaps the view.
class MaskOverlay : public QWidget {
    Q_OBJECT

public:
    explicit MaskOverlay(QWidget* view);
    ~MaskOverlay() override;

    // The mask as the view's layer holds it, in the view's layer's coordinates, whose corner
    // (the view's top left) is at `boundsOrigin`.
    void setMask(std::shared_ptr<Layer> mask, QPointF boundsOrigin);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Everything the images are made from, but the mask itself.
    struct Placement {
        QPointF maskOrigin; // the mask's corner in the view's coordinates
        QSize viewSize;
        qreal devicePixelRatio = 1;
        QWidget* window = nullptr;
        QPoint positionInWindow;
        QSize windowSize;
        bool operator==(const Placement&) const = default;
    };
    struct Patch {
        QRect area; // in the view's device pixels
        QImage behind;
    };

    // The overlay is the masked view's child, so the view is its parent.
    QWidget* view() const { return parentWidget(); }
    Placement currentPlacement(QPointF maskOrigin) const;
    void compose();
    void composeLater();
    QImage maskCoverage() const;
    QImage behindTheView(const QRect& deviceArea) const;

    std::shared_ptr<Layer> m_mask;
    Placement m_placement;
    std::vector<Patch> m_patches;
    bool m_composeQueued = false;
};
