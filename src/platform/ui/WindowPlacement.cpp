/*
 * Pure geometry for opening the window: placeWindow chooses where it goes before it has a frame,
 * and fitFrameInside corrects that once the frame's margins are known.
 */
#include "platform/ui/WindowPlacement.h"

#include <algorithm>

WindowPlacement placeWindow(const std::optional<WindowPlacement>& saved,
                            const QList<QRect>& availableAreas, QSize preferredSize) {
    const bool maximised = saved && saved->maximised;
    const bool savedIsWhole = saved && saved->geometry.isValid();
    if (savedIsWhole) {
        for (const QRect& area : availableAreas) {
            if (area.contains(saved->geometry))
                return {saved->geometry, maximised};
        }
    }
    QSize size = savedIsWhole ? saved->geometry.size() : preferredSize;
    if (availableAreas.isEmpty())
        return {QRect(QPoint(0, 0), size), maximised};
    const QRect& primary = availableAreas.first();
    // Cut to the screen before centring: 1024×768 on an area of 1366×728 becomes 1024×728.
    QRect geometry(QPoint(0, 0), size.boundedTo(primary.size()));
    geometry.moveCenter(primary.center());
    return {geometry, maximised};
}

QRect fitFrameInside(const QRect& geometry, const QMargins& frame, const QRect& availableArea) {
    QRect framed = geometry.marginsAdded(frame);
    if (availableArea.contains(framed))
        return geometry;
    framed.setSize(framed.size().boundedTo(availableArea.size()));
    // The size was bounded first, so the upper limit is never below the lower one, as std::clamp
    // requires. In an area from 0, 1000 wide, a frame 400 wide at 700 moves to 600.
    framed.moveLeft(std::clamp(framed.left(), availableArea.left(),
                               availableArea.left() + availableArea.width() - framed.width()));
    framed.moveTop(std::clamp(framed.top(), availableArea.top(),
                              availableArea.top() + availableArea.height() - framed.height()));
    return framed.marginsRemoved(frame);
}
