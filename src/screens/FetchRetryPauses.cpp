#include "screens/FetchRetryPauses.h"

#include <algorithm>

std::chrono::milliseconds fetchRetryPause(const FetchRetryPauses& pauses, int failuresInARow) {
    std::chrono::milliseconds pause = std::min(pauses.first, pauses.longest);
    // Doubling stops at the longest pause, so it never overflows however long the failures go on.
    for (int failure = 1; failure < failuresInARow && pause < pauses.longest; ++failure)
        pause = std::min(pause * 2, pauses.longest);
    return pause;
}
