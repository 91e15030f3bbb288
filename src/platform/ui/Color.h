#pragma once

#include <QColor>

// A grey of that lightness (0 black, 1 white) and opacity (0 transparent, 1 opaque), as layers
// draw it.
QColor colorWithWhite(qreal white, qreal alpha);
