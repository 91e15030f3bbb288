#pragma once

#include "platform/packs/PackStatus.h"
#include "platform/packs/engine/PackCheckResult.h"
#include "platform/packs/engine/PackFetchPriority.h"
#include "platform/packs/engine/PackFetchRun.h"
#include "platform/packs/engine/PackFetchWaiter.h"
#include "platform/packs/engine/PackNetworkSession.h"
#include "platform/packs/engine/PackStore.h"

#include <QMutex>
#include <QThread>
#include <QThreadPool>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class PackNetworkLoader;

// The download thread of content packs: a QThread with its own event loop, plus a few pool
// threads that write and hash what arrives. A request for a tag with a version installed is
// served that version at once, from the disk alone; the fetch then runs behind it, and serves
// from the next request on. Requests for the same tag from the same server join one fetch. The
// thread starts on first use and stops when the application's event loop has ended, or at the
// latest when the application object goes.
// Fetches and checks are the network module's (PackNetworkEngine): the download thread loads it
// the first time one needs the network (PackNetworkLoader::load, on this thread, never the main
// one), and opens its session, which owns the QNetworkAccessManagers (used only on this thread),
// for each run of the thread. Without the module every fetch and check ends with
// NetworkUnavailable, naming why; installed versions still serve.
class PackWorker {
public:
    // The worker of the process's loader; stops with the application.
    static PackWorker& shared();

    // A worker of its own loader (tests), stopped when it goes. The loader outlives it.
    explicit PackWorker(PackNetworkLoader& loader);
    ~PackWorker();
    PackWorker(const PackWorker&) = delete;
    PackWorker& operator=(const PackWorker&) = delete;

    // From any thread: serves the installed version, or joins or starts the fetch of that tag;
    // the waiter is told on the download thread.
    void fetch(const QString& tag, const PackFetchSettings& settings, PackFetchPriority priority,
               PackFetchWaiter waiter);

    // Called once, on the download thread, with what the check found and mended.
    using CheckCompletion = std::function<void(const PackCheckResult& result)>;

    // From any thread: checks, on the download thread, the installed files of the tag named in
    // `names` (every file of the installed version when it is empty) against their manifest, and
    // fetches the damaged ones again (PackCheck). Checks do not join one another; two checks of one
    // tag take its lock in turn. A check still running when the worker stops is dropped: its
    // completion is let go uncalled, on the stopping thread.
    void check(const QString& tag, const PackFetchSettings& settings, const QStringList& names,
               CheckCompletion completion);

    // From any thread, the download thread included: removes, on the download thread, the
    // outdated versions of the tag that no request holds (PackStore::tidy). Nothing once the
    // thread has been stopped or is stopping: the next fetch of the tag does it.
    void tidy(const QString& packsDirectory, const QString& tag);

    // From any thread: what the cache holds of the tag and how its fetch stands, told on the
    // download thread.
    void status(const QString& tag, const PackFetchSettings& settings,
                std::function<void(const PackStatus&)> completion);

    // From any thread: the family's removal of the tag's pack (PackStore::removeAll), told on the
    // download thread; none, removing nothing, while a fetch of the tag holds its lock, in this
    // process or another.
    void remove(const QString& tag, const PackFetchSettings& settings,
                std::function<void(const std::optional<PackStore::Removal>&)> completion);

    // From any thread: runs the work on the download thread.
    void post(std::function<void()> work);

    // Ends the thread, dropping fetches still running: their requests' completions are let go
    // uncalled, on the calling thread. The application's exit calls it on the main thread.
    void stop();

private:
    struct Check {
        std::unique_ptr<PackNetworkRun> run;
        CheckCompletion completion;
    };

    void startIfNeeded(); // with m_mutex held
    // What a served version's hold calls once let go: the tag is tidied (the worker outlives it).
    std::function<void()> tidyWhenLetGo(const QString& packsDirectory, const QString& tag);
    void releaseFreedMemoryOnceIdle(); // on the download thread
    static QString fetchKey(const QString& tag, const PackFetchSettings& settings);
    void startFetch(const QString& tag, const PackFetchSettings& settings,
                    PackFetchPriority priority, std::optional<PackFetchWaiter> waiter);
    // On the download thread: the session, opened on first need (loading the module first, if
    // need be); null without the module.
    PackNetworkSession* networkSession();
    // Why a fetch or check of the tag cannot be made without the module.
    Error noNetworkModule(const QString& tag) const;
    // A run that has called its `finished`, deleted once that has returned.
    void deleteOnceReturned(std::unique_ptr<PackNetworkRun> run);

    PackNetworkLoader& m_loader;
    bool m_stopsWithApplication = false;
    QMutex m_mutex;
    QThread m_thread;
    QObject* m_context = nullptr; // lives on m_thread: queued work is delivered to it
    QThreadPool m_sinkPool;
    // Only touched on m_thread. The session goes after every run it made.
    std::unique_ptr<PackNetworkSession> m_session;
    std::map<QString, std::unique_ptr<PackFetchRun>> m_fetches;
    std::map<quint64, Check> m_checks;
    quint64 m_lastCheck = 0;
    std::vector<std::unique_ptr<PackNetworkRun>> m_ended;
};
