#include "platform/packs/PackWorker.h"

#include "platform/packs/PackConnections.h"
#include "platform/packs/ThreadHandOff.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLockFile>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <iterator>
#include <vector>

namespace {
constexpr int sinkThreads = 8;

void stopSharedWorker() {
    PackWorker::shared().stop();
}
} // namespace

PackWorker& PackWorker::shared() {
    static PackWorker worker;
    return worker;
}

PackWorker::~PackWorker() {
    stop();
}

void PackWorker::startIfNeeded() {
    if (m_context)
        return;
    m_thread.setObjectName(QStringLiteral("kel-packs"));
    m_sinkPool.setMaxThreadCount(sinkThreads);
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    m_thread.start();
    // Queued, not waited for: the caller need not wait for the thread to start, and work posted
    // later still runs after this, on that thread.
    QMetaObject::invokeMethod(
        m_context, [this] { m_connections = new PackConnections(m_context); },
        Qt::QueuedConnection);
    qAddPostRoutine(stopSharedWorker);
}

void PackWorker::stop() {
    QMutexLocker lock(&m_mutex);
    if (!m_context)
        return;
    // Fetches still running go with the thread; their requests are never completed. Their
    // waiters come back here to be abandoned on the stopping thread, the main thread at quit:
    // what they hold, a screen included, is let go there and not on the download thread.
    // Queued, not blocking: a blocking call has the thread read this stack after the hand-over,
    // and the end of the thread is the one wait ThreadSanitizer is told of.
    std::vector<PackFetch::Waiter> abandoned;
    std::vector<CheckCompletion> abandonedChecks;
    QMetaObject::invokeMethod(
        m_context,
        [this, &abandoned, &abandonedChecks] {
            for (PackFetch* fetch : std::as_const(m_fetches)) {
                std::vector<PackFetch::Waiter> waiters = fetch->takeWaiters();
                std::move(waiters.begin(), waiters.end(), std::back_inserter(abandoned));
            }
            qDeleteAll(m_fetches);
            m_fetches.clear();
            for (auto check = m_checks.begin(); check != m_checks.end(); ++check) {
                abandonedChecks.push_back(std::move(check.value()));
                delete check.key();
            }
            m_checks.clear();
            delete m_connections;
            m_connections = nullptr;
            m_thread.quit();
            ThreadHandOff::handingOver(this);
        },
        Qt::QueuedConnection);
    m_thread.wait();
    ThreadHandOff::takingOver(this);
    m_sinkPool.waitForDone();
    delete m_context;
    m_context = nullptr;
    lock.unlock();
    for (const PackFetch::Waiter& waiter : abandoned)
        waiter.abandon();
    abandonedChecks.clear(); // here, on the stopping thread
}

void PackWorker::post(std::function<void()> work) {
    // Under the lock: another thread stopping the worker deletes the context.
    QMutexLocker lock(&m_mutex);
    startIfNeeded();
    // The work was made on this thread and runs on the download thread: a hand-over through Qt's
    // event queue.
    ThreadHandOff::handingOver(m_context);
    QMetaObject::invokeMethod(
        m_context,
        [this, work = std::move(work)] {
            ThreadHandOff::takingOver(m_context);
            work();
        },
        Qt::QueuedConnection);
}

void PackWorker::fetch(const QString& tag, const PackFetchSettings& settings,
                       QNetworkRequest::Priority priority, PackFetch::Waiter waiter) {
    post([this, tag, settings, priority, waiter = std::move(waiter)]() mutable {
        const PackStore store(settings.cacheDirectory, tag, settings.freeSpace);
        if (std::optional<PackStore::Served> installed =
                store.holdInstalled(tidyWhenLetGo(settings.cacheDirectory, tag))) {
            // The installed version serves now; whether a newer one is published is learnt
            // behind it, by a fetch that no one waits for.
            waiter.progress->setFractionCompleted(1.0);
            waiter.finish(*std::move(installed));
            startFetch(tag, settings, priority, std::nullopt);
            return;
        }
        startFetch(tag, settings, priority, std::move(waiter));
    });
}

void PackWorker::check(const QString& tag, const PackFetchSettings& settings,
                       const QStringList& names, CheckCompletion completion) {
    post([this, tag, settings, names, completion = std::move(completion)]() mutable {
        auto* check = new PackCheck(tag, settings, names, m_connections, &m_sinkPool, m_context);
        m_checks.insert(check, std::move(completion));
        QObject::connect(check, &PackCheck::finished, m_context,
                         [this, check](const PackCheck::Result& result) {
                             const CheckCompletion done = m_checks.take(check);
                             check->deleteLater();
                             done(result);
                             releaseFreedMemoryOnceIdle();
                         });
        check->start();
    });
}

void PackWorker::tidy(const QString& packsDirectory, const QString& tag) {
    const auto work = [packsDirectory, tag] { PackStore(packsDirectory, tag).tidy(); };
    if (QThread::currentThread() == &m_thread) {
        // A request let go on the download thread itself: stop() may hold the mutex while it
        // waits for this thread, and the context lives as long as the thread runs.
        QMetaObject::invokeMethod(m_context, work, Qt::QueuedConnection);
        return;
    }
    QMutexLocker lock(&m_mutex);
    if (m_context)
        QMetaObject::invokeMethod(m_context, work, Qt::QueuedConnection);
}

void PackWorker::status(const QString& tag, const PackFetchSettings& settings,
                        std::function<void(const PackStatus&)> completion) {
    post([this, tag, settings, completion = std::move(completion)] {
        const PackStore store(settings.cacheDirectory, tag, settings.freeSpace);
        PackStatus status;
        status.tag = tag;
        if (const std::optional<PackManifest> installed = store.installedManifest()) {
            status.installedVersion = installed->version;
            status.installedAt = store.installedAt();
        }
        status.bytesOnDisk = store.bytesOnDisk();
        status.removalPending = store.isRemovalPending();
        if (const PackFetch* running = m_fetches.value(fetchKey(tag, settings))) {
            status.fetchFraction = running->fraction();
            status.fetchingVersion = running->version();
        }
        completion(status);
    });
}

void PackWorker::remove(const QString& tag, const PackFetchSettings& settings,
                        std::function<void(const std::optional<PackStore::Removal>&)> completion) {
    post([tag, settings, completion = std::move(completion)] {
        const PackStore store(settings.cacheDirectory, tag, settings.freeSpace);
        if (!QFileInfo(store.tagDirectory()).isDir()) {
            completion(PackStore::Removal{});
            return;
        }
        QLockFile lock(store.lockFilePath());
        lock.setStaleLockTime(0); // only a live process holds it
        if (!lock.tryLock(0)) {
            completion(std::nullopt);
            return;
        }
        completion(store.removeAll());
    });
}

std::function<void()> PackWorker::tidyWhenLetGo(const QString& packsDirectory, const QString& tag) {
    return [this, packsDirectory, tag] { tidy(packsDirectory, tag); };
}

// What a fetch or a check allocated, on this thread and the pool's, stays with the allocator once
// freed. With nothing left to do, after the finished work has been deleted, it goes back to the
// system: a Kel at rest holds what it shows, not what it last downloaded.
void PackWorker::releaseFreedMemoryOnceIdle() {
    QMetaObject::invokeMethod(
        m_context,
        [this] {
            if (!m_fetches.isEmpty() || !m_checks.isEmpty())
                return;
#ifdef __GLIBC__
            malloc_trim(0);
#endif
        },
        Qt::QueuedConnection);
}

QString PackWorker::fetchKey(const QString& tag, const PackFetchSettings& settings) {
    return settings.cacheDirectory + QLatin1Char('\n') + settings.contentURL.toString() +
           QLatin1Char('\n') + tag;
}

void PackWorker::startFetch(const QString& tag, const PackFetchSettings& settings,
                            QNetworkRequest::Priority priority,
                            std::optional<PackFetch::Waiter> waiter) {
    const QString key = fetchKey(tag, settings);
    if (PackFetch* running = m_fetches.value(key)) {
        if (waiter)
            running->addWaiter(*std::move(waiter));
        return;
    }
    auto* fetch = new PackFetch(tag, settings, priority, m_connections, &m_sinkPool,
                                tidyWhenLetGo(settings.cacheDirectory, tag), m_context);
    m_fetches.insert(key, fetch);
    QObject::connect(fetch, &PackFetch::finished, m_context, [this, key, fetch] {
        m_fetches.remove(key);
        fetch->deleteLater();
        releaseFreedMemoryOnceIdle();
    });
    if (waiter)
        fetch->addWaiter(*std::move(waiter));
    fetch->start();
}
