#include "platform/foundation/Thread.h"

#include <chrono>
#include <thread>

namespace Thread {

void sleepForTimeInterval(double seconds) {
    if (seconds > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

} // namespace Thread
