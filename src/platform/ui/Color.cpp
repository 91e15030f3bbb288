/*
 * Uses one lightness for red, green and blue, so the colour has no hue.
 */
#include "platform/ui/Color.h"

QColor colorWithWhite(qreal white, qreal alpha) {
    return QColor::fromRgbF(float(white), float(white), float(white), float(alpha));
}
