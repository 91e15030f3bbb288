/*
 * Keeps one pending piece of work in a main-thread pointer, which the constructor sets and which
 * finish() or the destructor clears. A sleep reaches the work through runOffered, which does
 * nothing off the main thread.
 */
#include "platform/foundation/MainThreadSleepWork.h"

#include <QCoreApplication>
#include <QThread>

namespace {
// Main thread only, as are the objects it points to.
MainThreadSleepWork* offered = nullptr;

bool isMainThread() {
    const QCoreApplication* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}
} // namespace

MainThreadSleepWork::MainThreadSleepWork(std::function<void()> work)
    : m_work(std::move(work)) {
    if (!isMainThread())
        qFatal("MainThreadSleepWork: offered off the main thread");
    if (offered)
        qFatal("MainThreadSleepWork: other work is on offer already");
    offered = this;
}

MainThreadSleepWork::~MainThreadSleepWork() {
    if (offered == this)
        offered = nullptr;
}

void MainThreadSleepWork::finish() {
    // The offer is withdrawn before the work runs, so the work may itself offer another or sleep
    // without being started again.
    if (offered == this)
        offered = nullptr;
    // Emptying m_work first makes a second finish() do nothing.
    if (const std::function<void()> work = std::exchange(m_work, {}))
        work();
}

void MainThreadSleepWork::runOffered() {
    if (offered && isMainThread())
        offered->finish();
}
