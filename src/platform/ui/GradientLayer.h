#pragma once

#include "platform/ui/Layer.h"

#include <QColor>
#include <QList>

#include <memory>

// A layer filled with a linear gradient from its top edge (location 0) to its bottom edge
// (location 1): colours at locations, changing linearly between them. Without locations (or
// with as many as there are colours missing) the colours are spread evenly.
class GradientLayer : public Layer {
public:
    static std::shared_ptr<GradientLayer> layer();

    const QList<QColor>& colors() const { return m_colors; }
    void setColors(QList<QColor> colors) { m_colors = std::move(colors); }

    const QList<float>& locations() const { return m_locations; }
    void setLocations(QList<float> locations) { m_locations = std::move(locations); }

protected:
    void drawInContext(QPainter& painter) const override;
    bool ownContentDrawsLike(const Layer& other) const override;

private:
    QList<QColor> m_colors;
    QList<float> m_locations;
};
