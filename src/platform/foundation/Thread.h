#pragma once

#include <functional>

// Blocking the calling thread; a namespace, as there is nothing to hold between calls but the
// tests' stand-in.
namespace Thread {

using Sleeper = std::function<void(double seconds)>;

// Blocks the calling thread for that many seconds.
void sleepForTimeInterval(double seconds);

// Tests replace the sleeper to run launch steps without waiting; empty restores the real one.
void setSleeper(Sleeper sleeper);

} // namespace Thread
