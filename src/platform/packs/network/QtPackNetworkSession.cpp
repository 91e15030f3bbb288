/*
 * Builds the fetches and checks of one session. They all get a bare pointer to the same
 * PackConnections, which the session owns, and to the caller's pool, so they share connections and
 * must not outlive either.
 */
#include "platform/packs/network/QtPackNetworkSession.h"

#include "platform/packs/network/PackCheck.h"
#include "platform/packs/network/PackConnections.h"
#include "platform/packs/network/PackFetch.h"

namespace {
QNetworkRequest::Priority networkPriority(PackFetchPriority priority) {
    switch (priority) {
    case PackFetchPriority::Low:
        return QNetworkRequest::LowPriority;
    case PackFetchPriority::Normal:
        return QNetworkRequest::NormalPriority;
    case PackFetchPriority::High:
        return QNetworkRequest::HighPriority;
    }
    // Reached only by a value outside the enumerators. The switch has no default, so compilers can
    // warn when a new priority is not handled.
    return QNetworkRequest::NormalPriority;
}
} // namespace

QtPackNetworkSession::QtPackNetworkSession(QThreadPool* pool)
    : m_connections(std::make_unique<PackConnections>())
    , m_pool(pool) {}

// Defined here because the header only declares PackConnections, and unique_ptr needs the whole
// type to delete it.
QtPackNetworkSession::~QtPackNetworkSession() = default;

std::unique_ptr<PackFetchRun> QtPackNetworkSession::makeFetch(const QString& tag,
                                                              const PackFetchSettings& settings,
                                                              PackFetchPriority priority,
                                                              std::function<void()> whenServedLetGo,
                                                              std::function<void()> finished) {
    return std::make_unique<PackFetch>(tag, settings, networkPriority(priority),
                                       m_connections.get(), m_pool, std::move(whenServedLetGo),
                                       std::move(finished));
}

std::unique_ptr<PackNetworkRun>
QtPackNetworkSession::makeCheck(const QString& tag, const PackFetchSettings& settings,
                                const QStringList& names,
                                std::function<void(const PackCheckResult& result)> finished) {
    // A check takes no priority, unlike a fetch.
    return std::make_unique<PackCheck>(tag, settings, names, m_connections.get(), m_pool,
                                       std::move(finished));
}
