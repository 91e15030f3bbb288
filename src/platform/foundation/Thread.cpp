#include "platform/foundation/Thread.h"

#include <chrono>
#include <thread>

namespace Thread {
namespace {
Sleeper& sleeper() {
    static Sleeper current;
    return current;
}
} // namespace

void sleepForTimeInterval(double seconds) {
    if (sleeper()) {
        sleeper()(seconds);
        return;
    }
    if (seconds > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

void setSleeper(Sleeper replacement) {
    sleeper() = std::move(replacement);
}

} // namespace Thread
