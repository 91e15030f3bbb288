#pragma once

#include <QList>
#include <QMargins>
#include <QRect>
#include <QSize>

#include <optional>

// Where the window is: its normal (not maximised) geometry and whether it is maximised. What Kel
// keeps between starts, and where it opens.
struct WindowPlacement {
    QRect geometry;
    bool maximised = false;

    bool operator==(const WindowPlacement&) const = default;
};

// Where the window opens, given the placement saved at the last quit (if any) and the available
// area of each screen present, the primary one first. A saved geometry that lies wholly inside
// one of them is kept; any other (its screen gone, the screens smaller, a panel moved) opens
// centred on the primary screen, as large as it was or `preferredSize`, but never larger than
// that screen's available area. The maximised state is kept either way.
WindowPlacement placeWindow(const std::optional<WindowPlacement>& saved,
                            const QList<QRect>& availableAreas, QSize preferredSize);

// Where the window goes once the window manager has put its frame (title bar, borders) round it,
// of `frame` thickness on each side: the whole frame inside `availableArea`, the window moved in
// and, where it must, made smaller. Returns the window's own geometry, without the frame; one
// that already fits stays where it is.
QRect fitFrameInside(const QRect& geometry, const QMargins& frame, const QRect& availableArea);
