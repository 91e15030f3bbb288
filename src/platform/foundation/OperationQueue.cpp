#include "platform/foundation/OperationQueue.h"

#include <QCoreApplication>
#include <QMetaObject>

OperationQueue& OperationQueue::mainQueue() {
    static OperationQueue queue;
    return queue;
}

void OperationQueue::addOperationWithBlock(std::function<void()> block) {
    // Queued events to one receiver are delivered in posting order, whichever thread posts them.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [block = std::move(block)] { block(); },
        Qt::QueuedConnection);
}
