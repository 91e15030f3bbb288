#pragma once

#include "platform/packs/engine/PackNetworkSession.h"

#include <memory>

class PackConnections;
class QThreadPool;

// One run of the download thread's ways to content servers (PackConnections), and the fetches
// and checks over them (PackFetch, PackCheck). Made and deleted on the download thread, after
// every fetch and check it made.
class QtPackNetworkSession : public PackNetworkSession {
public:
    // `pool` writes and hashes what arrives; it outlives the session.
    explicit QtPackNetworkSession(QThreadPool* pool);
    ~QtPackNetworkSession() override;

    std::unique_ptr<PackFetchRun> makeFetch(const QString& tag, const PackFetchSettings& settings,
                                            PackFetchPriority priority,
                                            std::function<void()> whenServedLetGo,
                                            std::function<void()> finished) override;
    std::unique_ptr<PackNetworkRun>
    makeCheck(const QString& tag, const PackFetchSettings& settings, const QStringList& names,
              std::function<void(const PackCheckResult& result)> finished) override;

private:
    std::unique_ptr<PackConnections> m_connections;
    QThreadPool* m_pool;
};
