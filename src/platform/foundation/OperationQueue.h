#pragma once

#include <functional>

// The main operation queue: blocks added from any thread run later on the main thread, one at a
// time, in the order they were added.
class OperationQueue {
public:
    static OperationQueue& mainQueue();

    void addOperationWithBlock(std::function<void()> block);

private:
    OperationQueue() = default;
};
