#pragma once

#include <functional>

// Work that wants the main thread while the main thread would only sleep: the launch hold. Offered
// when made, it is run by the main thread's next sleep (Thread::sleepForTimeInterval) within the
// interval, which it shortens by what it took, or else by finish(). It runs once at most, on the
// main thread; a withdrawn one never runs. Main thread only, one at a time.
class MainThreadSleepWork {
public:
    explicit MainThreadSleepWork(std::function<void()> work);
    // Withdraws the work, unrun if neither a sleep nor finish() has run it.
    ~MainThreadSleepWork();
    MainThreadSleepWork(const MainThreadSleepWork&) = delete;
    MainThreadSleepWork& operator=(const MainThreadSleepWork&) = delete;

    // Runs the work now, unless a sleep has run it.
    void finish();

    // For the main thread's sleep: runs the work on offer, if any.
    static void runOffered();

private:
    std::function<void()> m_work;
};
