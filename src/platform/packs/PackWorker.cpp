#include "platform/packs/PackWorker.h"

#include "platform/packs/PackNetworkLoader.h"
#include "platform/packs/engine/OnDemandResourceErrors.h"
#include "platform/packs/engine/PackNetworkEngine.h"
#include "platform/packs/engine/ThreadHandOff.h"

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
    static PackWorker& worker = []() -> PackWorker& {
        static PackWorker process(PackNetworkLoader::shared());
        process.m_stopsWithApplication = true;
        return process;
    }();
    return worker;
}

PackWorker::PackWorker(PackNetworkLoader& loader)
    : m_loader(loader) {}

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
    if (m_stopsWithApplication)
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
    std::vector<PackFetchWaiter> abandoned;
    std::vector<CheckCompletion> abandonedChecks;
    QMetaObject::invokeMethod(
        m_context,
        [this, &abandoned, &abandonedChecks] {
            for (const auto& [key, fetch] : m_fetches) {
                std::vector<PackFetchWaiter> waiters = fetch->takeWaiters();
                std::move(waiters.begin(), waiters.end(), std::back_inserter(abandoned));
            }
            m_fetches.clear();
            for (auto& [id, check] : m_checks) {
                abandonedChecks.push_back(std::move(check.completion));
                check.run.reset();
            }
            m_checks.clear();
            m_ended.clear();
            m_session.reset();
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
    for (const PackFetchWaiter& waiter : abandoned)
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
                       PackFetchPriority priority, PackFetchWaiter waiter) {
    post([this, tag, settings, priority, waiter = std::move(waiter)]() mutable {
        const PackStore store(settings.cacheDirectory, tag, settings.freeSpace);
        if (std::optional<PackStore::Served> installed =
                store.holdInstalled(tidyWhenLetGo(settings.cacheDirectory, tag))) {
            // The installed version serves now; whether a newer one is published is learnt
            // behind it, by a fetch that no one waits for.
            waiter.progressed(1.0);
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
        PackNetworkSession* session = networkSession();
        if (!session) {
            PackCheckResult result;
            result.tag = tag;
            result.error = noNetworkModule(tag);
            completion(result);
            return;
        }
        const quint64 id = ++m_lastCheck;
        std::unique_ptr<PackNetworkRun> run =
            session->makeCheck(tag, settings, names, [this, id](const PackCheckResult& result) {
                const auto found = m_checks.find(id);
                Check check = std::move(found->second);
                m_checks.erase(found);
                deleteOnceReturned(std::move(check.run));
                check.completion(result);
                releaseFreedMemoryOnceIdle();
            });
        PackNetworkRun* const started = run.get();
        m_checks.emplace(id, Check{std::move(run), std::move(completion)});
        started->start();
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
        if (const auto running = m_fetches.find(fetchKey(tag, settings));
            running != m_fetches.end()) {
            status.fetchFraction = running->second->fraction();
            status.fetchingVersion = running->second->version();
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
            if (!m_fetches.empty() || !m_checks.empty())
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
                            PackFetchPriority priority, std::optional<PackFetchWaiter> waiter) {
    const QString key = fetchKey(tag, settings);
    if (const auto running = m_fetches.find(key); running != m_fetches.end()) {
        if (waiter)
            running->second->addWaiter(*std::move(waiter));
        return;
    }
    PackNetworkSession* session = networkSession();
    if (!session) {
        // Behind an installed version no one waits: the loader has said why once.
        if (waiter)
            waiter->finish(noNetworkModule(tag));
        return;
    }
    std::unique_ptr<PackFetchRun> fetch = session->makeFetch(
        tag, settings, priority, tidyWhenLetGo(settings.cacheDirectory, tag), [this, key] {
            const auto found = m_fetches.find(key);
            deleteOnceReturned(std::move(found->second));
            m_fetches.erase(found);
            releaseFreedMemoryOnceIdle();
        });
    PackFetchRun* const started = fetch.get();
    m_fetches.emplace(key, std::move(fetch));
    if (waiter)
        started->addWaiter(*std::move(waiter));
    started->start();
}

PackNetworkSession* PackWorker::networkSession() {
    if (!m_session) {
        if (PackNetworkEngine* engine = m_loader.load())
            m_session = engine->openSession(&m_sinkPool);
    }
    return m_session.get();
}

Error PackWorker::noNetworkModule(const QString& tag) const {
    return OnDemandResourceErrors::makeError(
        OnDemandResourceErrors::NetworkUnavailable,
        QStringLiteral("the %1 pack cannot be fetched or checked: %2")
            .arg(tag, m_loader.failure()));
}

void PackWorker::deleteOnceReturned(std::unique_ptr<PackNetworkRun> run) {
    m_ended.push_back(std::move(run));
    QMetaObject::invokeMethod(
        m_context, [this] { m_ended.clear(); }, Qt::QueuedConnection);
}
