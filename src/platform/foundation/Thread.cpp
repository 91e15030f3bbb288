/*
 * Waits until a fixed deadline and gives offered work the first part of the wait.
 */
#include "platform/foundation/Thread.h"

#include "platform/foundation/MainThreadSleepWork.h"

#include <chrono>
#include <thread>

namespace Thread {

void sleepForTimeInterval(double seconds) {
    if (seconds <= 0)
        return;
    // Taken before the work runs, so 0.2 s of work in a 0.5 s interval leaves 0.3 s of sleep.
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                         std::chrono::duration<double>(seconds));
    MainThreadSleepWork::runOffered();
    std::this_thread::sleep_until(end);
}

} // namespace Thread
