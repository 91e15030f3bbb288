/*
 * Draws a tree of layers, each parent before its children, and compares two trees for the same
 * picture. Subclasses supply their own content and its comparison. The mask takes no part in
 * either: setting it only stores it and calls the `maskDidChange` hook.
 */
#include "platform/ui/Layer.h"

#include <QPainter>

#include <typeinfo>

std::shared_ptr<Layer> Layer::layer() {
    return std::make_shared<Layer>();
}

Layer::~Layer() = default;

void Layer::addSublayer(std::shared_ptr<Layer> sublayer) {
    m_sublayers.push_back(std::move(sublayer));
}

void Layer::setMask(std::shared_ptr<Layer> mask) {
    m_mask = std::move(mask);
    maskDidChange();
}

void Layer::renderInContext(QPainter& painter) const {
    // The saved state keeps this layer's offset, and whatever its drawing changes, from reaching
    // its siblings.
    painter.save();
    painter.translate(m_frame.topLeft());
    drawInContext(painter);
    for (const auto& sublayer : m_sublayers)
        sublayer->renderInContext(painter);
    painter.restore();
}

bool Layer::drawsLike(const Layer& other) const {
    // The types are compared before `ownContentDrawsLike`, whose overrides cast the other layer to
    // their own class.
    if (typeid(*this) != typeid(other) || m_frame.size() != other.m_frame.size() ||
        !ownContentDrawsLike(other) || m_sublayers.size() != other.m_sublayers.size())
        return false;
    for (std::size_t i = 0; i < m_sublayers.size(); ++i) {
        const Layer& mine = *m_sublayers[i];
        const Layer& theirs = *other.m_sublayers[i];
        // Only the roots' positions are ignored: a moved sublayer changes the picture.
        if (mine.m_frame.topLeft() != theirs.m_frame.topLeft() || !mine.drawsLike(theirs))
            return false;
    }
    return true;
}

void Layer::drawInContext(QPainter&) const {}

bool Layer::ownContentDrawsLike(const Layer&) const {
    return true;
}
