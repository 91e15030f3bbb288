/*
 * Estimates each range's end as its bytes left over its pace, and solves for the cut that lets the
 * range and the free connection finish at the same moment. Paces not yet measured are filled in
 * from those that are, and a range standing still counts as never ending. A cut names its range by
 * index, so it holds only for the same list in the same order.
 */
#include "platform/packs/network/PackSplitPlan.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace PackSplitPlan {

namespace {
// A range keeps at least this much: what the server has already sent on it arrives anyway.
constexpr qint64 smallestKept = 64 << 10;

std::optional<double> fastestPace(std::span<const Range> ranges) {
    std::optional<double> fastest;
    for (const Range& range : ranges) {
        if (range.bytesPerSecond && (!fastest || *range.bytesPerSecond > *fastest))
            fastest = range.bytesPerSecond;
    }
    return fastest;
}

// Twice the smallest split must be left so that the half given away is big enough. An odd byte
// stays with the range, and of equal ranges the first wins.
std::optional<Cut> halveTheWidest(std::span<const Range> ranges, qint64 smallestSplit) {
    std::optional<Cut> cut;
    for (std::size_t index = 0; index < ranges.size(); ++index) {
        const Range& range = ranges[index];
        if (range.splittable && range.left >= 2 * smallestSplit &&
            (!cut || range.left > ranges[cut->range].left))
            cut = Cut{index, range.left - range.left / 2};
    }
    return cut;
}

// Where a range going at `pace` and the free connection going at `freePace` after its first
// byte's wait would end together.
qint64 keptForEvenEnds(const Range& range, double pace, double freePace, double wait) {
    // Solves kept / pace = wait + (left - kept) / freePace. With 1,000,000 bytes left at 100,000 a
    // second, a free pace of 400,000 and a 0.5 s wait, 240,000 are kept: both end after 2.4 s.
    const double kept = pace * (wait * freePace + double(range.left)) / (freePace + pace);
    // The lower bound shrinks to what is left, since clamp needs its bounds in order.
    return std::clamp(qint64(std::ceil(kept)), std::min(smallestKept, range.left), range.left);
}
} // namespace

std::optional<Cut> choose(std::span<const Range> ranges, const FreeConnection& free,
                          qint64 smallestSplit) {
    const std::optional<double> freePace =
        free.bytesPerSecond && *free.bytesPerSecond > 0 ? free.bytesPerSecond : fastestPace(ranges);
    if (!freePace || *freePace <= 0)
        return halveTheWidest(ranges, smallestSplit);
    std::optional<Cut> cut;
    double latestEnd = 0;
    for (std::size_t index = 0; index < ranges.size(); ++index) {
        const Range& range = ranges[index];
        if (!range.splittable)
            continue;
        // Too new to tell: taken to go as fast as the free connection.
        const double pace = range.bytesPerSecond.value_or(*freePace);
        const double end =
            pace > 0 ? double(range.left) / pace : std::numeric_limits<double>::infinity();
        const qint64 keep = keptForEvenEnds(range, pace, *freePace, free.secondsToFirstByte);
        // A range that can spare too little is passed over even if it ends last, so the next
        // latest may be cut instead.
        if (range.left - keep < smallestSplit || (cut && end <= latestEnd))
            continue;
        cut = Cut{index, keep};
        latestEnd = end;
    }
    return cut;
}

std::optional<double> secondsToEnd(std::span<const Range> ranges, qint64 smallestSplit) {
    const std::optional<double> fastest = fastestPace(ranges);
    if (!fastest || *fastest <= 0)
        return std::nullopt;
    std::optional<double> latest;
    for (const Range& range : ranges) {
        // What the range would keep is not counted here, so choose may still find no cut.
        if (!range.splittable || range.left <= smallestSplit)
            continue;
        const double pace = range.bytesPerSecond.value_or(*fastest);
        const double end =
            pace > 0 ? double(range.left) / pace : std::numeric_limits<double>::infinity();
        latest = std::max(latest.value_or(end), end);
    }
    return latest;
}

} // namespace PackSplitPlan
