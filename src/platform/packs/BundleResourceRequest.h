#pragma once

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Progress.h"
#include "platform/packs/engine/PackCheckResult.h"
#include "platform/packs/engine/PackFetchSettings.h"
#include "platform/packs/engine/PackStore.h"

#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

// A request for the content pack of a tag: fetched from the content server into the cache on
// first use, then found there. Create it with `initWithTags`, start it with
// `beginAccessingResourcesWithCompletionHandler`; the completion is called exactly once, on the
// download thread, with an error (OnDemandResourceErrors.h) or none. With a version installed it
// is called at once with that version, without waiting for the network; a newer version is
// fetched behind it and serves from the next request on. After success the pack's files are found
// through `bundle` for as long as the request lives: the version it serves is held, never changed
// or removed under it. A request keeps itself alive until its completion has been called. A
// completion may hold main-thread objects: it is let go on the main thread, after its call or, when
// the application quits first, uncalled.
class BundleResourceRequest : public std::enable_shared_from_this<BundleResourceRequest> {
public:
    using CompletionHandler = std::function<void(const std::optional<Error>& error)>;
    using CheckHandler = std::function<void(const PackCheckResult& result)>;

    static constexpr double LoadingPriorityUrgent = std::numeric_limits<double>::max();

    // A request for exactly one tag, from the application's content URL; a set of any other size
    // ends with the unknown-tag error.
    static std::shared_ptr<BundleResourceRequest> initWithTags(const QSet<QString>& tags);
    static std::shared_ptr<BundleResourceRequest> initWithTags(const QSet<QString>& tags,
                                                               PackFetchSettings settings);

    BundleResourceRequest(const BundleResourceRequest&) = delete;
    BundleResourceRequest& operator=(const BundleResourceRequest&) = delete;

    const QSet<QString>& tags() const { return m_tags; }

    // 0.0 to 1.0, or LoadingPriorityUrgent; read when the fetch begins.
    void setLoadingPriority(double priority);
    double loadingPriority() const { return m_priority.load(); }

    // Begins the fetch. Calling it again joins the first call: each completion is called once.
    void beginAccessingResourcesWithCompletionHandler(CompletionHandler completionHandler);

    // Checks the installed files of the request's tag named in `names` ("KelChapter2.mp4"; every
    // file of the installed version when empty) against their manifest, and fetches the damaged
    // ones again from the request's content server (PackCheck): a file that fails to play, or a
    // parent's check. Needs no fetch to have begun, and changes nothing the request serves but the
    // damaged files themselves. The handler is called once, on the download thread, and let go on
    // the main thread, after its call or, when the application quits first, uncalled.
    void checkResourcesWithCompletionHandler(const QStringList& names, CheckHandler handler);

    // The same object at every call.
    std::shared_ptr<Progress> progress() const { return m_progress; }

    // Finds nothing until the fetch has succeeded; then the pack's installed files.
    const Bundle& bundle() const;

private:
    BundleResourceRequest(QSet<QString> tags, PackFetchSettings settings);
    std::optional<Error> invalidTagError() const;
    void complete(const std::optional<Error>& error, const PackStore::Served& served);
    void abandon();

    const QSet<QString> m_tags;
    const PackFetchSettings m_settings;
    std::atomic<double> m_priority{0.5};
    const std::shared_ptr<Progress> m_progress = std::make_shared<Progress>();

    // Written once, on the download thread, before `m_fetched` is set.
    const Bundle m_nothingFetched{QString()};
    std::optional<Bundle> m_fetchedBundle;
    std::shared_ptr<const PackVersionHold> m_hold; // the served version, while the request lives
    std::atomic<bool> m_fetched{false};

    QMutex m_mutex;
    bool m_begun = false;
    bool m_completed = false;
    std::optional<Error> m_error;
    std::vector<CompletionHandler> m_completionHandlers;
};
