#pragma once

#include "platform/foundation/Error.h"
#include "platform/packs/engine/PackFetchRun.h"
#include "platform/packs/engine/PackFetchSettings.h"
#include "platform/packs/engine/PackManifest.h"
#include "platform/packs/engine/PackStore.h"
#include "platform/packs/network/PackConnections.h"
#include "platform/packs/network/PackTagLock.h"

#include <QNetworkRequest>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class PackFileDownload;
class PackManifestDownload;
class QThreadPool;

// One fetch of one pack tag, for every request waiting on it, or for none when the requests have
// been served the installed version already and this fetch brings the next: reads the manifest,
// takes the tag's lock (another process may be installing it; the wait is bounded), completes at
// once when the version is installed, checks free space, downloads the missing files several at
// once (small ones many at once: as streams of one HTTP/2 connection, or over HTTP/1.1 each on a
// connection of its own, taking a lane of the connections; large ones over HTTP/1.1, each in a
// few byte ranges at once while the lanes have room), and renames the verified staging
// folder into place. When the fetch fails but an earlier version is installed, that version serves
// instead (unless the server says it has no such tag), and the reason is logged. Before it lets the
// lock go it removes the outdated versions that no request holds, and the staging folders of other
// versions. A fetch that no request waits for, behind a version the family has since removed, ends
// without fetching. Made by the network module's session for the download thread's worker
// (PackNetworkSession::makeFetch); lives on the download thread.
class PackFetch : public QObject, public PackFetchRun {
    Q_OBJECT

public:
    using Outcome = PackFetchOutcome;
    using Waiter = PackFetchWaiter;

    // `whenServedLetGo` is called once a version it served its waiters is no longer held by them;
    // `finished` once every waiter has been told (the fetch can go, once that has returned).
    PackFetch(QString tag, PackFetchSettings settings, QNetworkRequest::Priority priority,
              PackConnections* connections, QThreadPool* sinkPool,
              std::function<void()> whenServedLetGo, std::function<void()> finished,
              QObject* parent = nullptr);
    ~PackFetch() override;

    void addWaiter(Waiter waiter) override;
    void start() override;
    std::vector<Waiter> takeWaiters() override;

    double fraction() const override { return m_fraction; }
    std::optional<QString> version() const override {
        return m_manifest ? std::optional<QString>(m_manifest->version) : std::nullopt;
    }

private:
    // The manifest's connection has shown whether the server takes HTTP/2: if not, the lanes
    // open theirs for the files.
    void onServerReached(bool http2);
    void onManifest(const QByteArray& json, bool overHttp2);
    void acquireLock();
    void onLocked();
    void startDownloads();
    // A freed lane goes to the file expected to end last that can use it.
    void offerFreedLane();
    bool anotherFileEndsLater(const PackFileDownload* than, double seconds) const;
    void onFileProgressed(std::size_t index, qint64 bytes);
    // Whether the file comes as a stream of the HTTP/2 connection, not over a connection of its
    // own.
    bool overHttp2(const PackManifest::File& file) const;
    // Whether another file of its kind may start: files at once, and bytes at once of small ones.
    bool canStart(const PackManifest::File& file) const;
    // The lane the file comes over: the primary one for an HTTP/2 stream, otherwise one taken
    // from the connections; none while they have no room.
    std::optional<PackConnections::Lane> takeLane(const PackManifest::File& file);
    void countActive(std::size_t index, int change);
    // Gives back the lanes of the files in flight (all of them, or the one given).
    void releaseLane(std::size_t index);
    void releaseLanes();
    void onFileSucceeded(std::size_t index);
    void install();
    void updateProgress();
    void fail(const Error& error);
    void serveInstalledOrFail(const Error& error);
    void succeed(const QString& version);
    void failServingNothing(const Error& error);
    // Whether the family removed the pack this fetch was to update, and no request has asked for
    // it since: fetching it would undo the removal.
    bool runsBehindARemovedPack() const;
    void endAsTheRemovalAsks();
    void releaseLock();
    void finishWaiters(const Outcome& outcome);

    std::function<void()> m_finished;
    QString m_tag;
    PackFetchSettings m_settings;
    QNetworkRequest::Priority m_priority;
    PackConnections* m_connections;
    QThreadPool* m_sinkPool;
    std::function<void()> m_whenServedLetGo;
    PackStore m_store;
    std::vector<Waiter> m_waiters;

    PackManifestDownload* m_manifestDownload = nullptr;
    std::optional<PackManifest> m_manifest;
    PackTagLock m_lock;

    std::vector<PackFileDownload*> m_downloads;
    // Per file: the lane taken from the connections while it comes.
    std::vector<std::optional<PackConnections::Lane>> m_takenLanes;
    bool m_downloading = false;     // files are coming, or may start
    std::vector<qint64> m_credited; // per file: the most bytes it has had, so progress never falls
    bool m_overHttp2 = false;       // the manifest came over HTTP/2, and so will the files
    std::size_t m_nextFile = 0;
    std::size_t m_filesDone = 0;
    // The larger files in flight, the small ones and the latter's sizes.
    int m_largeFiles = 0;
    int m_smallFiles = 0;
    qint64 m_smallBytes = 0;
    double m_fraction = 0.0;
    bool m_ended = false;
    // Started for no request, behind the version installed then.
    bool m_ranBehindInstalled = false;
};
