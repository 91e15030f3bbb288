#include "platform/foundation/OperationQueue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutexLocker>

OperationQueue& OperationQueue::mainQueue() {
    static OperationQueue queue;
    return queue;
}

void OperationQueue::addOperationWithBlock(std::function<void()> block) {
    {
        QMutexLocker lock(&m_mutex);
        m_blocks.push_back(std::move(block));
    }
    postRun();
}

// One queued run per block. Queued calls to one receiver are delivered in posting order,
// whichever thread posts them, and each run takes the oldest block. The run reaches the queue
// through mainQueue(), not a captured pointer: when another thread made the queue, the guard of
// that construction is what orders it before the main thread's use in ThreadSanitizer's eyes,
// which cannot see Qt's own hand-over of the call.
void OperationQueue::postRun() {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { mainQueue().runNext(); }, Qt::QueuedConnection);
}

void OperationQueue::runNext() {
    // A block that spins the event loop must not have the next block run inside it.
    if (m_running) {
        ++m_deferredRuns;
        return;
    }
    std::function<void()> block;
    {
        QMutexLocker lock(&m_mutex);
        if (m_blocks.empty())
            return;
        block = std::move(m_blocks.front());
        m_blocks.pop_front();
    }
    m_running = true;
    block();
    m_running = false;
    for (; m_deferredRuns > 0; --m_deferredRuns)
        postRun();
}
