#include "platform/foundation/Thread.h"

#include <chrono>
#include <thread>

namespace {
Thread::Sleeper& sleeper() {
    static Thread::Sleeper current;
    return current;
}
} // namespace

void Thread::sleepForTimeInterval(double seconds) {
    if (sleeper()) {
        sleeper()(seconds);
        return;
    }
    if (seconds > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

void Thread::setSleeper(Sleeper replacement) {
    sleeper() = std::move(replacement);
}
