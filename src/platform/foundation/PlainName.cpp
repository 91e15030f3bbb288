/*
 * Tests for both separators on each platform, so a\b is refused on Linux too.
 */
#include "platform/foundation/PlainName.h"

bool isPlainName(const QString& name) {
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}
