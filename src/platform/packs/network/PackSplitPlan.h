#pragma once

#include <QtGlobal>

#include <cstddef>
#include <optional>
#include <span>

// Where a free connection should take over part of a large file's ranges, and how much the range
// it takes from keeps, so that the two end together. Far away, the connections of one file run at
// very different speeds (one that lost packets may carry a tenth of the others): cut in halves, a
// slow range would still hold the file back alone at its end, with the other connections idle.
// Pure: the download measures, this decides.
namespace PackSplitPlan {

// A range still coming, as the download sees it.
struct Range {
    qint64 left = 0;
    // Its pace since its response began; none while too new to tell (slow start).
    std::optional<double> bytesPerSecond;
    bool splittable = false; // the server has answered it a range as asked
};

// The connection that is free.
struct FreeConnection {
    // What it carried last; none when unknown (then as fast as the fastest range).
    std::optional<double> bytesPerSecond;
    double secondsToFirstByte = 0; // of a request on it
};

struct Cut {
    std::size_t range = 0; // into the ranges given
    qint64 keep = 0;       // bytes the range keeps; the rest goes to the free connection
};

// The range expected to end last is cut where it and the free connection would end together.
// Without any pace known, the range with the most left is cut in half. None when no range can
// give the free connection at least `smallestSplit` (less is not worth a request).
std::optional<Cut> choose(std::span<const Range> ranges, const FreeConnection& free,
                          qint64 smallestSplit);

// When the last of the ranges that could give a free connection `smallestSplit` is expected to
// end, a range too new to tell going as fast as the fastest; none when no pace is known, or no
// range could give as much. Files compare by it for a freed connection.
std::optional<double> secondsToEnd(std::span<const Range> ranges, qint64 smallestSplit);

} // namespace PackSplitPlan
