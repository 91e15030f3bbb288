#pragma once

#include <functional>

class Thread {
public:
    using Sleeper = std::function<void(double seconds)>;

    // Blocks the calling thread for that many seconds.
    static void sleepForTimeInterval(double seconds);

    // Tests replace the sleeper to run launch steps without waiting; empty restores the real one.
    static void setSleeper(Sleeper sleeper);
};
