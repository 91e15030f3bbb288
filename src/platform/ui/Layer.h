#pragma once

#include <QRectF>

#include <memory>
#include <vector>

class QPainter;

// A rectangle of drawing placed in its superlayer's coordinates, with sublayers drawn over it in
// the order added. A plain layer draws nothing of its own. A view's own layer may take a layer
// tree as its mask: the view then shows only where the mask draws, and as opaquely as it draws.
class Layer {
public:
    static std::shared_ptr<Layer> layer();

    Layer() = default;
    virtual ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    QRectF frame() const { return m_frame; }
    void setFrame(const QRectF& frame) { m_frame = frame; }

    void addSublayer(std::shared_ptr<Layer> sublayer);
    const std::vector<std::shared_ptr<Layer>>& sublayers() const { return m_sublayers; }

    const std::shared_ptr<Layer>& mask() const { return m_mask; }
    // Replaces the mask; the previous one is released.
    void setMask(std::shared_ptr<Layer> mask);

    // Draws the layer and its sublayers at its frame; the painter is in the superlayer's
    // coordinates.
    void renderInContext(QPainter& painter) const;

    // Whether the two draw the same picture, wherever each is placed in its superlayer.
    bool drawsLike(const Layer& other) const;

protected:
    // Draws the layer's own content, in its own coordinates (its frame's corner at 0, 0).
    virtual void drawInContext(QPainter& painter) const;
    // Whether the other layer, of the same class, draws the same content of its own.
    virtual bool ownContentDrawsLike(const Layer& other) const;
    virtual void maskDidChange() {}

private:
    QRectF m_frame;
    std::vector<std::shared_ptr<Layer>> m_sublayers;
    std::shared_ptr<Layer> m_mask;
};
