#pragma once

// Blocking the calling thread; a namespace, as there is nothing to hold between calls. A caller
// that tests must run without waiting takes the sleep as a parameter, with this as its default.
namespace Thread {

// Blocks the calling thread for that many seconds. On the main thread, the work on offer
// (MainThreadSleepWork) runs first, within the interval: the call still returns once the interval
// is over, or once the work is done if it took longer.
void sleepForTimeInterval(double seconds);

} // namespace Thread
