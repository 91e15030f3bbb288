/*
 * Paints the colour stops top to bottom over the layer's own area, and compares two gradients by
 * their stops; without colours it paints nothing.
 */
#include "platform/ui/GradientLayer.h"

#include <QLinearGradient>
#include <QPainter>

std::shared_ptr<GradientLayer> GradientLayer::layer() {
    return std::make_shared<GradientLayer>();
}

void GradientLayer::drawInContext(QPainter& painter) const {
    if (m_colors.isEmpty())
        return;
    const QRectF area(QPointF(0, 0), frame().size());
    QLinearGradient gradient(area.topLeft(), area.bottomLeft());
    const bool placed = m_locations.size() == m_colors.size();
    const qsizetype last = m_colors.size() - 1;
    for (qsizetype i = 0; i <= last; ++i) {
        // Three colours without matching locations fall at 0, 0.5 and 1. A single colour has
        // `last` 0 and goes to 0, which avoids dividing by zero.
        const qreal location = placed ? qreal(m_locations[i]) : (last ? qreal(i) / last : 0.0);
        gradient.setColorAt(qBound(0.0, location, 1.0), m_colors[i]);
    }
    painter.fillRect(area, gradient);
}

// The cast relies on Layer::drawsLike having compared the dynamic types first.
bool GradientLayer::ownContentDrawsLike(const Layer& other) const {
    const auto& gradient = static_cast<const GradientLayer&>(other);
    return m_colors == gradient.m_colors && m_locations == gradient.m_locations;
}
