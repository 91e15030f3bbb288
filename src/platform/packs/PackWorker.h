#pragma once

#include "platform/packs/PackCheck.h"
#include "platform/packs/PackFetch.h"
#include "platform/packs/PackStatus.h"
#include "platform/packs/PackStore.h"

#include <QHash>
#include <QMutex>
#include <QThread>
#include <QThreadPool>

#include <functional>
#include <optional>

class PackConnections;

// The download thread of content packs: a QThread with its own event loop and the
// QNetworkAccessManagers it owns (PackConnections; a manager is used only on its own thread), plus
// a few pool threads that write and hash what arrives. A request for a tag with a version installed
// is served that version at once; the fetch then runs behind it, and serves from the next request
// on. Requests for the same tag from the same server join one fetch. The thread starts on first
// use and stops when the application's event loop has ended, or at the latest when the
// application object goes.
class PackWorker {
public:
    static PackWorker& shared();

    // From any thread: serves the installed version, or joins or starts the fetch of that tag;
    // the waiter is told on the download thread.
    void fetch(const QString& tag, const PackFetchSettings& settings,
               QNetworkRequest::Priority priority, PackFetch::Waiter waiter);

    // Called once, on the download thread, with what the check found and mended.
    using CheckCompletion = std::function<void(const PackCheck::Result& result)>;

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
    PackWorker() = default;
    ~PackWorker();
    void startIfNeeded(); // with m_mutex held
    // What a served version's hold calls once let go: the tag is tidied (the worker outlives it).
    std::function<void()> tidyWhenLetGo(const QString& packsDirectory, const QString& tag);
    void releaseFreedMemoryOnceIdle(); // on the download thread
    static QString fetchKey(const QString& tag, const PackFetchSettings& settings);
    void startFetch(const QString& tag, const PackFetchSettings& settings,
                    QNetworkRequest::Priority priority, std::optional<PackFetch::Waiter> waiter);

    QMutex m_mutex;
    QThread m_thread;
    QObject* m_context = nullptr;             // lives on m_thread: queued work is delivered to it
    PackConnections* m_connections = nullptr; // lives on m_thread
    QThreadPool m_sinkPool;
    QHash<QString, PackFetch*> m_fetches;        // only touched on m_thread
    QHash<PackCheck*, CheckCompletion> m_checks; // only touched on m_thread
};
