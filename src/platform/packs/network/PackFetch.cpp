#include "platform/packs/network/PackFetch.h"

#include "platform/packs/engine/OnDemandResourceErrors.h"
#include "platform/packs/engine/PackLogging.h"
#include "platform/packs/network/PackFileDownload.h"
#include "platform/packs/network/PackManifestDownload.h"
#include "platform/packs/network/PackNetwork.h"

#include <algorithm>
#include <utility>

using namespace OnDemandResourceErrors;

namespace {
// Progress stays below 1.0 until the version is in place: 1.0 means the files can be used.
constexpr double largestFractionBeforeInstall = 0.999;

const QString manifestFileName = QStringLiteral("manifest.json");

// After these, the partial files are worth keeping for a Range request next time.
bool isResumable(const Error& error) {
    return error.code() == NetworkUnavailable || error.code() == TransferStalled ||
           error.code() == ServerFailure;
}
} // namespace

PackFetch::PackFetch(QString tag, PackFetchSettings settings, QNetworkRequest::Priority priority,
                     PackConnections* connections, QThreadPool* sinkPool,
                     std::function<void()> whenServedLetGo, std::function<void()> finished,
                     QObject* parent)
    : QObject(parent)
    , m_finished(std::move(finished))
    , m_tag(std::move(tag))
    , m_settings(std::move(settings))
    , m_priority(priority)
    , m_connections(connections)
    , m_sinkPool(sinkPool)
    , m_whenServedLetGo(std::move(whenServedLetGo))
    , m_store(m_settings.cacheDirectory, m_tag, m_settings.freeSpace)
    , m_lock(m_store.lockFilePath(), m_tag, m_settings.lockPatience) {
    connect(&m_lock, &PackTagLock::acquired, this, &PackFetch::onLocked);
    connect(&m_lock, &PackTagLock::failed, this, &PackFetch::fail);
    // Another fetch's file has ended: this one's may take its lane.
    connect(m_connections, &PackConnections::laneFreed, this, &PackFetch::startDownloads);
    // Queued: a lane is often given back from inside a download's own handlers.
    connect(m_connections, &PackConnections::laneFreed, this, &PackFetch::offerFreedLane,
            Qt::QueuedConnection);
}

PackFetch::~PackFetch() {
    // The lanes the downloads give back must not start others.
    m_downloading = false;
    for (PackFileDownload* download : m_downloads)
        download->cancel();
}

std::vector<PackFetch::Waiter> PackFetch::takeWaiters() {
    std::vector<Waiter> waiters;
    waiters.swap(m_waiters);
    return waiters;
}

void PackFetch::addWaiter(Waiter waiter) {
    // It joins late: it has come this far already.
    if (m_fraction > 0.0)
        waiter.progressed(m_fraction);
    m_waiters.push_back(std::move(waiter));
}

void PackFetch::start() {
    m_ranBehindInstalled = m_waiters.empty() && m_store.installedManifest().has_value();
    if (!PackNetwork::isSupportedScheme(m_settings.contentURL)) {
        fail(makeError(UnsupportedContentURL,
                       m_settings.contentURL.toDisplayString() +
                           QStringLiteral(": content URLs are file:, http: or https:")));
        return;
    }
    // No shorter patience with a version installed: no one waits for this fetch then.
    m_manifestDownload = new PackManifestDownload(
        m_connections, PackNetwork::resolve(m_settings.contentURL, {m_tag, manifestFileName}),
        m_settings, m_priority, this);
    connect(m_manifestDownload, &PackManifestDownload::downloaded, this, &PackFetch::onManifest);
    connect(m_manifestDownload, &PackManifestDownload::failed, this, &PackFetch::fail);
    // Someone waits for files that are not there: over HTTP/1.1 their connections open while the
    // manifest comes. A fetch behind an installed version most often finds it current, and opens
    // none.
    if (!m_waiters.empty() && !m_store.installedManifest())
        connect(m_manifestDownload, &PackManifestDownload::encrypted, this,
                &PackFetch::onServerReached);
    m_manifestDownload->start();
}

void PackFetch::onServerReached(bool http2) {
    // Once: a retried manifest's new connection must not open the lanes' again.
    disconnect(m_manifestDownload, &PackManifestDownload::encrypted, this,
               &PackFetch::onServerReached);
    if (!http2)
        m_connections->preconnect(m_settings.contentURL, m_settings.extraCaFile);
}

void PackFetch::onManifest(const QByteArray& json, bool overHttp2) {
    m_overHttp2 = overHttp2;
    m_manifestDownload->deleteLater();
    m_manifestDownload = nullptr;
    auto parsed = PackManifest::fromJson(json, m_tag);
    if (const QString* problem = std::get_if<QString>(&parsed)) {
        fail(makeError(InvalidManifest,
                       QStringLiteral("the manifest of %1 is refused: %2").arg(m_tag, *problem)));
        return;
    }
    m_manifest = std::get<PackManifest>(std::move(parsed));
    if (runsBehindARemovedPack()) {
        endAsTheRemovalAsks();
        return;
    }
    acquireLock();
}

void PackFetch::acquireLock() {
    if (const auto problem = m_store.makeTagDirectory()) {
        fail(makeError(StorageFailure, *problem));
        return;
    }
    m_lock.acquire();
}

void PackFetch::onLocked() {
    const PackManifest& manifest = *m_manifest;
    // What earlier runs left, before the free space is measured.
    m_store.removeOutdatedVersions();
    // Before the version held for a request is taken for installed again: that would undo the
    // removal too.
    if (runsBehindARemovedPack()) {
        endAsTheRemovalAsks();
        return;
    }
    if (m_store.holdsVersion(manifest)) {
        m_store.removeStagingExcept(QString()); // left by processes that died fetching
        m_store.recordInstalled(manifest);
        succeed(manifest.version);
        return;
    }
    if (const auto problem = m_store.prepareStaging(manifest)) {
        fail(makeError(StorageFailure, *problem));
        return;
    }
    qint64 onDisk = 0;
    for (const PackManifest::File& file : manifest.files) {
        m_credited.push_back(std::min(m_store.stagedSize(manifest.version, file.name), file.size));
        onDisk += m_credited.back();
    }
    const qint64 needed = manifest.totalSize() - onDisk;
    const std::optional<qint64> available = m_store.bytesAvailable();
    if (!available) {
        // A disk that fills up during the fetch still ends it with OutOfSpace, leaving nothing.
        qCInfo(kelPacks).noquote() << "the free space for the" << m_tag
                                   << "pack cannot be known; fetching it all the same";
    } else if (*available < needed) {
        fail(makeError(OutOfSpace, QStringLiteral("the %1 pack needs %2 more bytes; %3 are free")
                                       .arg(m_tag)
                                       .arg(needed)
                                       .arg(*available)));
        return;
    }
    qCInfo(kelPacks) << "fetching version" << manifest.version << "of the" << m_tag
                     << "pack:" << needed << "of" << manifest.totalSize() << "bytes to fetch"
                     << (m_overHttp2 ? "over HTTP/2 (the largest files over HTTP/1.1)"
                                     : "over HTTP/1.1");
    updateProgress();
    if (manifest.files.empty()) {
        install();
        return;
    }
    m_takenLanes.resize(manifest.files.size());
    m_downloading = true;
    startDownloads();
}

void PackFetch::startDownloads() {
    if (!m_downloading)
        return;
    const PackManifest& manifest = *m_manifest;
    while (m_nextFile < manifest.files.size() && canStart(manifest.files[m_nextFile])) {
        const std::optional<PackConnections::Lane> lane = takeLane(manifest.files[m_nextFile]);
        if (!lane)
            return;
        const std::size_t index = m_nextFile++;
        const PackManifest::File& file = manifest.files[index];
        if (!overHttp2(file))
            m_takenLanes[index] = lane;
        countActive(index, +1);
        auto* download = new PackFileDownload(
            m_connections, lane->index, overHttp2(file), m_sinkPool,
            PackNetwork::resolve(m_settings.contentURL, {m_tag, manifest.version, file.name}),
            m_store.stagedFilePath(manifest.version, file.name), file, m_settings, m_priority,
            this);
        m_downloads.push_back(download);
        download->setEndsLaterElsewhere(
            [this, download](double seconds) { return anotherFileEndsLater(download, seconds); });
        connect(download, &PackFileDownload::progressed, this,
                [this, index](qint64 bytes) { onFileProgressed(index, bytes); });
        connect(download, &PackFileDownload::succeeded, this,
                [this, index] { onFileSucceeded(index); });
        connect(download, &PackFileDownload::failed, this, &PackFetch::fail);
        // Started from the event loop, so that a download failing at once never re-enters here.
        QMetaObject::invokeMethod(download, &PackFileDownload::start, Qt::QueuedConnection);
    }
}

void PackFetch::offerFreedLane() {
    if (!m_downloading)
        return;
    std::vector<std::pair<double, PackFileDownload*>> ends;
    for (PackFileDownload* download : m_downloads) {
        if (const std::optional<double> seconds = download->secondsToEnd())
            ends.emplace_back(*seconds, download);
    }
    std::sort(ends.begin(), ends.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [seconds, download] : ends) {
        if (download->takeFreedLane())
            return;
    }
}

bool PackFetch::anotherFileEndsLater(const PackFileDownload* than, double seconds) const {
    return std::any_of(m_downloads.begin(), m_downloads.end(), [&](PackFileDownload* download) {
        const std::optional<double> end = download->secondsToEnd();
        return download != than && end && *end > seconds;
    });
}

bool PackFetch::overHttp2(const PackManifest::File& file) const {
    return m_overHttp2 && m_settings.isSmall(file.size);
}

bool PackFetch::canStart(const PackManifest::File& file) const {
    if (!m_settings.isSmall(file.size))
        return m_largeFiles < std::max(1, m_settings.filesAtOnce);
    const int filesAtOnce =
        overHttp2(file) ? m_settings.smallStreamsAtOnce : m_settings.smallFilesAtOnce;
    return m_smallFiles < std::max(1, filesAtOnce) &&
           (m_smallFiles == 0 || m_smallBytes + file.size <= m_settings.smallBytesAtOnce);
}

std::optional<PackConnections::Lane> PackFetch::takeLane(const PackManifest::File& file) {
    if (overHttp2(file))
        return PackConnections::Lane{};
    return m_connections->takeLane(m_settings.isSmall(file.size));
}

void PackFetch::countActive(std::size_t index, int change) {
    const PackManifest::File& file = m_manifest->files[index];
    if (m_settings.isSmall(file.size)) {
        m_smallFiles += change;
        m_smallBytes += change * file.size;
    } else {
        m_largeFiles += change;
    }
}

void PackFetch::releaseLane(std::size_t index) {
    if (const std::optional<PackConnections::Lane> lane =
            std::exchange(m_takenLanes[index], std::nullopt))
        m_connections->releaseLane(*lane);
}

void PackFetch::releaseLanes() {
    for (std::size_t index = 0; index < m_takenLanes.size(); ++index)
        releaseLane(index);
}

void PackFetch::onFileProgressed(std::size_t index, qint64 bytes) {
    m_credited[index] = std::max(m_credited[index], bytes);
    updateProgress();
}

void PackFetch::onFileSucceeded(std::size_t index) {
    countActive(index, -1);
    ++m_filesDone;
    m_downloading = m_filesDone < m_manifest->files.size();
    releaseLane(index);
    if (m_downloading)
        startDownloads();
    else
        install();
}

void PackFetch::install() {
    if (const auto problem = m_store.install(*m_manifest)) {
        fail(makeError(StorageFailure, *problem));
        return;
    }
    qCInfo(kelPacks) << "installed version" << m_manifest->version << "of the" << m_tag << "pack";
    succeed(m_manifest->version);
}

void PackFetch::updateProgress() {
    const qint64 total = m_manifest->totalSize();
    if (total == 0)
        return;
    qint64 credited = 0;
    for (const qint64 bytes : m_credited)
        credited += bytes;
    const double fraction = std::min(largestFractionBeforeInstall,
                                     static_cast<double>(credited) / static_cast<double>(total));
    if (fraction <= m_fraction)
        return;
    m_fraction = fraction;
    for (const Waiter& waiter : m_waiters)
        waiter.progressed(fraction);
}

void PackFetch::fail(const Error& error) {
    if (m_ended)
        return;
    m_downloading = false;
    for (PackFileDownload* download : m_downloads)
        download->cancel();
    releaseLanes();
    if (m_manifest && m_lock.isLocked() && !isResumable(error))
        m_store.removeStaging(m_manifest->version);
    serveInstalledOrFail(error);
}

// Whatever kept a newer version out (no network, no space, a damaged file), the version already
// installed serves; only a server that says it has no such tag takes it away from a request that
// waits. A fetch that no one waits for leaves the requests it runs behind as they are.
void PackFetch::serveInstalledOrFail(const Error& error) {
    if (error.code() != UnknownTag || m_waiters.empty()) {
        if (const auto installed = m_store.installedManifest()) {
            qCInfo(kelPacks).noquote()
                << "serving the installed version" << installed->version << "of the" << m_tag
                << "pack, since fetching the current one failed:" << error.localizedDescription();
            succeed(installed->version);
            return;
        }
    }
    failServingNothing(error);
}

// Called with the lock still held where the fetch took it, so that no removal can take the
// version away before the waiters hold it.
void PackFetch::succeed(const QString& version) {
    PackStore::Served served{m_store.versionDirectory(version), nullptr};
    if (!m_waiters.empty()) {
        std::optional<PackStore::Served> held = m_store.holdVersion(version, m_whenServedLetGo);
        if (!held) {
            failServingNothing(
                makeError(StorageFailure, QStringLiteral("cannot hold ") + served.directory));
            return;
        }
        served = *std::move(held);
    }
    releaseLock();
    for (const Waiter& waiter : m_waiters)
        waiter.progressed(1.0);
    finishWaiters(served);
}

bool PackFetch::runsBehindARemovedPack() const {
    return m_ranBehindInstalled && m_waiters.empty() && !m_store.installedManifest();
}

void PackFetch::endAsTheRemovalAsks() {
    qCInfo(kelPacks).noquote() << "the" << m_tag
                               << "pack was removed while its update was looked for; nothing "
                                  "is fetched";
    releaseLock();
    m_ended = true;
    m_finished();
}

void PackFetch::failServingNothing(const Error& error) {
    qCWarning(kelPacks).noquote() << "fetching the" << m_tag
                                  << "pack failed:" << error.localizedDescription();
    releaseLock();
    finishWaiters(error);
}

// The outdated versions go before the lock does; a fetch that never got it tidies if it can.
void PackFetch::releaseLock() {
    if (m_lock.isLocked())
        m_store.removeOutdatedVersions();
    else
        m_store.tidy();
    m_lock.release();
}

void PackFetch::finishWaiters(const Outcome& outcome) {
    m_ended = true;
    const std::vector<Waiter> waiters = std::move(m_waiters);
    m_waiters.clear();
    for (const Waiter& waiter : waiters)
        waiter.finish(outcome);
    m_finished();
}
