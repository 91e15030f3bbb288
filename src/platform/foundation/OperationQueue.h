#pragma once

#include <QMutex>

#include <deque>
#include <functional>

// The main operation queue: blocks added from any thread run later on the main thread, one at a
// time, in the order they were added.
class OperationQueue {
public:
    static OperationQueue& mainQueue();

    void addOperationWithBlock(std::function<void()> block);

private:
    OperationQueue() = default;
    void postRun();
    void runNext();

    QMutex m_mutex;
    std::deque<std::function<void()>> m_blocks;
    // Main thread only: a block is running, and how many runs waited for it to finish.
    bool m_running = false;
    int m_deferredRuns = 0;
};
