#include "platform/packs/network/PackCheck.h"

#include "platform/packs/engine/OnDemandResourceErrors.h"
#include "platform/packs/engine/PackLogging.h"
#include "platform/packs/engine/ThreadHandOff.h"
#include "platform/packs/network/PackFileDownload.h"
#include "platform/packs/network/PackNetwork.h"
#include "platform/packs/network/Sha256.h"

#include <QFile>
#include <QFutureWatcher>
#include <QPromise>
#include <QThreadPool>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>

using namespace OnDemandResourceErrors;

namespace {
constexpr qint64 hashBlockSize = 1 << 20;

// The SHA-256 of the regular file at the path, never read through a link; empty when there is no
// such file or it cannot be read whole.
QByteArray sha256OfRegularFile(const QString& path) {
    const int descriptor =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return {};
    QFile file;
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
        !file.open(descriptor, QIODevice::ReadOnly | QIODevice::Unbuffered,
                   QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return {};
    }
    Sha256 hash;
    QByteArray block(hashBlockSize, Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(block.data(), block.size());
        if (read < 0)
            return {};
        if (read == 0)
            return hash.hexResult();
        hash.addData(QByteArrayView(block.constData(), read));
    }
}
} // namespace

PackCheck::PackCheck(QString tag, PackFetchSettings settings, QStringList names,
                     PackConnections* connections, QThreadPool* hashPool, Finished finished,
                     QObject* parent)
    : QObject(parent)
    , m_finished(std::move(finished))
    , m_tag(std::move(tag))
    , m_settings(std::move(settings))
    , m_names(std::move(names))
    , m_connections(connections)
    , m_hashPool(hashPool)
    , m_store(m_settings.cacheDirectory, m_tag, m_settings.freeSpace)
    , m_lock(m_store.lockFilePath(), m_tag, m_settings.lockPatience) {
    m_result.tag = m_tag;
    connect(&m_lock, &PackTagLock::acquired, this, &PackCheck::onLocked);
    connect(&m_lock, &PackTagLock::failed, this, &PackCheck::giveUpRepairs);
}

PackCheck::~PackCheck() {
    if (m_download)
        m_download->cancel();
}

void PackCheck::start() {
    const std::optional<PackManifest> installed = m_store.recordedManifest();
    if (!installed) {
        m_result.error = makeError(
            NotInstalled, QStringLiteral("no version of the %1 pack is installed").arg(m_tag));
        finish();
        return;
    }
    m_result.version = installed->version;
    if (!chooseFiles(*installed)) {
        finish();
        return;
    }
    if (m_files.empty()) {
        finish();
        return;
    }
    hashFiles();
}

bool PackCheck::chooseFiles(const PackManifest& manifest) {
    for (const QString& name : std::as_const(m_names)) {
        const auto found =
            std::find_if(manifest.files.begin(), manifest.files.end(),
                         [&name](const PackManifest::File& file) { return file.name == name; });
        if (found == manifest.files.end()) {
            m_result.error =
                makeError(NotInstalled, QStringLiteral("version %1 of the %2 pack has no file %3")
                                            .arg(manifest.version, m_tag, name));
            return false;
        }
    }
    for (const PackManifest::File& file : manifest.files) {
        if (m_names.isEmpty() || m_names.contains(file.name)) {
            m_files.push_back(file);
            m_result.checked.append(file.name);
        }
    }
    return true;
}

// One task per file on the pool; each digest comes back to this thread through its watcher,
// which goes with this check (a task still running then finishes unheard).
void PackCheck::hashFiles() {
    m_hashesPending = m_files.size();
    for (std::size_t index = 0; index < m_files.size(); ++index) {
        const QString path =
            m_store.versionDirectory(m_result.version) + QLatin1Char('/') + m_files[index].name;
        auto promise = std::make_shared<QPromise<QByteArray>>();
        auto* watcher = new QFutureWatcher<QByteArray>(this);
        connect(watcher, &QFutureWatcher<QByteArray>::finished, this, [this, watcher, index] {
            ThreadHandOff::takingOver(watcher);
            const QByteArray sha256 = watcher->future().result();
            watcher->deleteLater();
            onHashed(index, sha256);
        });
        watcher->setFuture(promise->future());
        // Built before the hand-over, so that what it carries is handed over too.
        std::function<void()> task = [promise, path, token = static_cast<const void*>(watcher)] {
            ThreadHandOff::takingOver(token);
            promise->start();
            const QByteArray sha256 = sha256OfRegularFile(path);
            ThreadHandOff::handingOver(token);
            promise->addResult(sha256);
            promise->finish();
        };
        ThreadHandOff::handingOver(watcher);
        m_hashPool->start(std::move(task));
    }
}

void PackCheck::onHashed(std::size_t index, const QByteArray& sha256) {
    if (sha256 != m_files[index].sha256)
        m_damaged.push_back(m_files[index]);
    if (--m_hashesPending > 0)
        return;
    // Back in the manifest's order, whichever was read first.
    std::sort(m_damaged.begin(), m_damaged.end(),
              [this](const PackManifest::File& a, const PackManifest::File& b) {
                  return m_result.checked.indexOf(a.name) < m_result.checked.indexOf(b.name);
              });
    for (const PackManifest::File& file : m_damaged)
        m_result.damaged.append(file.name);
    if (m_damaged.empty()) {
        finish();
        return;
    }
    qCWarning(kelPacks).noquote() << "damaged in version" << m_result.version << "of the" << m_tag
                                  << "pack:" << m_result.damaged.join(QStringLiteral(", "));
    m_lock.acquire();
}

void PackCheck::onLocked() {
    // Another process may have installed another version meanwhile: this one is outdated then,
    // and the next request serves that one.
    const std::optional<PackManifest> installed = m_store.recordedManifest();
    if (!installed || installed->version != m_result.version) {
        giveUpRepairs(
            makeError(StorageFailure,
                      QStringLiteral("version %1 of the %2 pack is no longer the one installed")
                          .arg(m_result.version, m_tag)));
        return;
    }
    if (const auto problem = m_store.prepareRepairs()) {
        giveUpRepairs(makeError(StorageFailure, *problem));
        return;
    }
    repairNext();
}

void PackCheck::repairNext() {
    if (m_nextRepair == m_damaged.size()) {
        finish();
        return;
    }
    const PackManifest::File& file = m_damaged[m_nextRepair];
    qCInfo(kelPacks) << "fetching" << file.name << "of version" << m_result.version << "of the"
                     << m_tag << "pack again";
    m_download = new PackFileDownload(
        // One file at a time, beside the manifests and HTTP/2 streams.
        m_connections, PackConnections::primaryLane, m_settings.isSmall(file.size), m_hashPool,
        PackNetwork::resolve(m_settings.contentURL, {m_tag, m_result.version, file.name}),
        m_store.repairFilePath(file.name), file, m_settings, QNetworkRequest::HighPriority, this);
    connect(m_download, &PackFileDownload::succeeded, this, &PackCheck::onRepairFetched);
    connect(m_download, &PackFileDownload::failed, this, &PackCheck::giveUpRepairs);
    // Queued: a lane is often given back from inside the download's own handlers.
    connect(m_connections, &PackConnections::laneFreed, m_download,
            &PackFileDownload::takeFreedLane, Qt::QueuedConnection);
    // Started from the event loop, so that a download failing at once never re-enters here.
    QMetaObject::invokeMethod(m_download, &PackFileDownload::start, Qt::QueuedConnection);
}

void PackCheck::onRepairFetched() {
    m_download->deleteLater();
    m_download = nullptr;
    const QString& name = m_damaged[m_nextRepair].name;
    if (const auto problem = m_store.putRepaired(m_result.version, name)) {
        giveUpRepairs(makeError(StorageFailure, *problem));
        return;
    }
    qCInfo(kelPacks) << "repaired" << name << "of version" << m_result.version << "of the" << m_tag
                     << "pack";
    m_result.repaired.append(name);
    ++m_nextRepair;
    repairNext();
}

// What fails one repair would fail the others (no network, no space): the damaged files left go,
// so that their version is no longer taken for installed. Without the lock nothing is removed;
// the version stays as it was.
void PackCheck::giveUpRepairs(const Error& error) {
    if (m_ended)
        return;
    if (m_download) {
        m_download->cancel();
        m_download->deleteLater();
        m_download = nullptr;
    }
    m_result.error = error;
    qCWarning(kelPacks).noquote() << "cannot repair the" << m_tag
                                  << "pack:" << error.localizedDescription();
    const std::optional<PackManifest> installed = m_store.recordedManifest();
    if (m_lock.isLocked() && installed && installed->version == m_result.version) {
        for (std::size_t index = m_nextRepair; index < m_damaged.size(); ++index) {
            m_store.removeDamaged(m_result.version, m_damaged[index].name);
            qCWarning(kelPacks) << "removed the damaged" << m_damaged[index].name << "of version"
                                << m_result.version << "of the" << m_tag << "pack";
        }
    }
    finish();
}

void PackCheck::finish() {
    if (m_ended)
        return;
    m_ended = true;
    if (m_lock.isLocked())
        m_store.removeRepairs();
    m_lock.release();
    m_finished(m_result);
}
