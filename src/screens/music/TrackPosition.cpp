/*
 * Drops the fraction, then splits: 125.9 becomes 125, 125 / 60 and 125 % 60, "02:05".
 */
#include "screens/music/TrackPosition.h"

QString trackPositionText(double seconds) {
    const auto whole = static_cast<qint64>(seconds);
    return QString::asprintf("%02lld:%02lld", static_cast<long long>(whole / 60),
                             static_cast<long long>(whole % 60));
}
