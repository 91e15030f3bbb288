/*
 * Passes one tag's fetch or check to the shared PackWorker, and the outcome to the handlers
 * waiting for it. The first begin starts the fetch; later ones only join its list or, once it has
 * completed, get the stored outcome. m_mutex guards that list and the begun, completed and error
 * state, while the fetched bundle is published through the atomic m_fetched. Handlers are called
 * with the mutex unlocked, so one may call back into the request.
 */
#include "platform/packs/BundleResourceRequest.h"

#include "platform/foundation/OperationQueue.h"
#include "platform/packs/PackWorker.h"
#include "platform/packs/engine/OnDemandResourceErrors.h"
#include "platform/packs/engine/PackLogging.h"
#include "platform/packs/engine/PackManifest.h"

#include <QCoreApplication>
#include <QThread>

#include <variant>

namespace {
using CompletionHandler = BundleResourceRequest::CompletionHandler;

// A handler may hold main-thread objects (the resource manager's holds the calling screen), and
// a last hold let go on the download thread would destroy a screen there: off the main thread,
// the handlers are handed to the main queue and let go when it runs.
template <class Held> void releaseOnMainThread(Held held) {
    const QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() == application->thread())
        return;
    OperationQueue::mainQueue().addOperationWithBlock([held = std::move(held)] {});
}

// The explicit template argument is needed: without it this overload would be chosen again and
// call itself without end. An empty list queues nothing.
void releaseOnMainThread(std::vector<CompletionHandler> handlers) {
    if (!handlers.empty())
        releaseOnMainThread<std::vector<CompletionHandler>>(std::move(handlers));
}

void callThenRelease(std::vector<CompletionHandler> handlers, const std::optional<Error>& error) {
    for (const CompletionHandler& handler : handlers)
        handler(error);
    releaseOnMainThread(std::move(handlers));
}

// Only the exact urgent value gives High: 1.0 and 0.5 both give Normal, and 0.49 gives Low.
PackFetchPriority fetchPriority(double loadingPriority) {
    if (loadingPriority == BundleResourceRequest::LoadingPriorityUrgent)
        return PackFetchPriority::High;
    return loadingPriority < 0.5 ? PackFetchPriority::Low : PackFetchPriority::Normal;
}
} // namespace

std::shared_ptr<BundleResourceRequest>
BundleResourceRequest::initWithTags(const QSet<QString>& tags) {
    return initWithTags(tags, PackFetchSettings::standard());
}

std::shared_ptr<BundleResourceRequest>
BundleResourceRequest::initWithTags(const QSet<QString>& tags, PackFetchSettings settings) {
    return std::shared_ptr<BundleResourceRequest>(
        new BundleResourceRequest(tags, std::move(settings)));
}

BundleResourceRequest::BundleResourceRequest(QSet<QString> tags, PackFetchSettings settings)
    : m_tags(std::move(tags))
    , m_settings(std::move(settings)) {}

void BundleResourceRequest::setLoadingPriority(double priority) {
    // Written as a negated range so that NaN, which fails both range tests, is refused too; the
    // earlier priority then stays.
    if (priority != LoadingPriorityUrgent && !(priority >= 0.0 && priority <= 1.0)) {
        qCWarning(kelPacks) << "ignoring the loading priority" << priority
                            << "(0.0 to 1.0, or urgent)";
        return;
    }
    m_priority.store(priority);
}

void BundleResourceRequest::beginAccessingResourcesWithCompletionHandler(
    CompletionHandler completionHandler) {
    bool first = false;
    {
        QMutexLocker lock(&m_mutex);
        if (m_completed) {
            // Posted rather than called here, so that a late handler too runs on the download
            // thread and outside m_mutex; the error is copied while the lock is still held.
            PackWorker::shared().post(
                [handler = std::move(completionHandler), error = m_error]() mutable {
                    std::vector<CompletionHandler> handlers;
                    handlers.push_back(std::move(handler));
                    callThenRelease(std::move(handlers), error);
                });
            return;
        }
        // Joins the list under the same lock that complete() takes to empty it, so a handler is
        // either in the list taken there or finds m_completed set.
        m_completionHandlers.push_back(std::move(completionHandler));
        first = !m_begun;
        m_begun = true;
    }
    if (!first)
        return;
    const std::shared_ptr<BundleResourceRequest> self = shared_from_this();
    // A bad tag ends through complete() as a fetch does, so handlers that joined meanwhile get the
    // error too.
    if (const std::optional<Error> error = invalidTagError()) {
        PackWorker::shared().post([self, error] { self->complete(error, {}); });
        return;
    }
    PackFetchWaiter waiter;
    waiter.progressed = [progress = m_progress](double fraction) {
        progress->setFractionCompleted(fraction);
    };
    // This closure and the one for abandon hold `self`, which keeps the request alive while the
    // waiter exists.
    waiter.finish = [self](const PackFetchOutcome& outcome) {
        if (const auto* served = std::get_if<PackStore::Served>(&outcome))
            self->complete(std::nullopt, *served);
        else
            self->complete(std::get<Error>(outcome), {});
    };
    waiter.abandon = [self] { self->abandon(); };
    PackWorker::shared().fetch(*m_tags.cbegin(), m_settings, fetchPriority(m_priority.load()),
                               std::move(waiter));
}

void BundleResourceRequest::checkResourcesWithCompletionHandler(const QStringList& names,
                                                                CheckHandler handler) {
    // The exchange empties the captured handler, so destroying this closure later on the download
    // thread has no handler left to let go there.
    const auto callThenRelease = [handler =
                                      std::move(handler)](const PackCheckResult& result) mutable {
        handler(result);
        releaseOnMainThread(std::exchange(handler, {}));
    };
    if (const std::optional<Error> error = invalidTagError()) {
        PackCheckResult result;
        result.error = error;
        PackWorker::shared().post([callThenRelease = std::move(callThenRelease), result]() mutable {
            callThenRelease(result);
        });
        return;
    }
    PackWorker::shared().check(*m_tags.cbegin(), m_settings, names, std::move(callThenRelease));
}

std::optional<Error> BundleResourceRequest::invalidTagError() const {
    using namespace OnDemandResourceErrors;
    // Tested first, since the tag is read through cbegin(), which must not be dereferenced on an
    // empty set.
    if (m_tags.size() != 1)
        return makeError(
            UnknownTag,
            QStringLiteral("a request names exactly one tag, not %1").arg(m_tags.size()));
    if (!PackManifest::isSafeFileName(*m_tags.cbegin()))
        return makeError(UnknownTag, QStringLiteral("not a tag: ") + *m_tags.cbegin());
    return std::nullopt;
}

void BundleResourceRequest::complete(const std::optional<Error>& error,
                                     const PackStore::Served& served) {
    // Hold and bundle are written before the release store, which pairs with the acquire load in
    // bundle(): a thread that reads true sees both complete. After an error bundle() goes on
    // finding nothing.
    if (!error) {
        m_hold = served.hold;
        m_fetchedBundle.emplace(served.directory);
        m_fetched.store(true, std::memory_order_release);
    }
    std::vector<CompletionHandler> handlers;
    {
        QMutexLocker lock(&m_mutex);
        m_completed = true;
        m_error = error;
        handlers.swap(m_completionHandlers);
    }
    callThenRelease(std::move(handlers), error);
}

void BundleResourceRequest::abandon() {
    // The handlers may hold this request (as the resource manager's do): let them go, uncalled.
    std::vector<CompletionHandler> handlers;
    {
        QMutexLocker lock(&m_mutex);
        // Swapped out, not cleared, so that no handler is destroyed while the mutex is held.
        handlers.swap(m_completionHandlers);
    }
    releaseOnMainThread(std::move(handlers));
}

// A reference taken before success stays the empty bundle; ask again after completion.
const Bundle& BundleResourceRequest::bundle() const {
    return m_fetched.load(std::memory_order_acquire) ? *m_fetchedBundle : m_nothingFetched;
}
