#include "platform/packs/engine/PackStore.h"

#include "platform/packs/engine/PackLogging.h"
#include "platform/packs/engine/PackVersionHold.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>

#include <sys/statvfs.h>

#include <cstdio>

#include <limits>
#include <variant>

namespace {
const QString stagingFolderName = QStringLiteral(".staging");
const QString installedFileName = QStringLiteral(".installed.json");
const QString lockFileName = QStringLiteral(".lock");
const QString trashFolderName = QStringLiteral(".trash");
const QString removedMarkerName = QStringLiteral(".removed");
const QString repairFolderName = QStringLiteral(".repair");

// statvfs asks the file system itself, so it answers where QStorageInfo, which looks the folder
// up in the mount table first, cannot.
std::optional<qint64> fileSystemFreeBytes(const QString& folder) {
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(folder).constData(), &info) != 0)
        return std::nullopt;
    const auto blockSize = static_cast<unsigned long long>(info.f_frsize);
    const auto blocks = static_cast<unsigned long long>(info.f_bavail);
    const auto largest = static_cast<unsigned long long>(std::numeric_limits<qint64>::max());
    if (blockSize != 0 && blocks > largest / blockSize)
        return std::numeric_limits<qint64>::max();
    return static_cast<qint64>(blocks * blockSize);
}

// A folder of its own, not a link to one: what is written or removed below it stays in the cache.
bool isRealFolder(const QString& path) {
    const QFileInfo info(path);
    return info.isDir() && !info.isSymLink();
}

// Removes the entry itself: a link goes, never what it points to.
void removeEntry(const QString& path) {
    if (isRealFolder(path))
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

// Everything in a staging folder but its regular files: a link or a folder planted there would
// otherwise be written through, or installed.
void removeAllButRegularFiles(const QString& folder) {
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                             QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink() || !entry.isFile())
            removeEntry(entry.filePath());
    }
}
} // namespace

PackStore::PackStore(QString packsDirectory, QString tag,
                     PackFetchSettings::FreeSpaceProbe freeSpace)
    : m_tagDirectory(packsDirectory + QLatin1Char('/') + tag)
    , m_tag(std::move(tag))
    , m_freeSpace(std::move(freeSpace)) {}

QString PackStore::tagDirectory() const {
    return m_tagDirectory;
}

QString PackStore::versionDirectory(const QString& version) const {
    return m_tagDirectory + QLatin1Char('/') + version;
}

QString PackStore::stagingDirectory(const QString& version) const {
    return m_tagDirectory + QLatin1Char('/') + stagingFolderName + QLatin1Char('/') + version;
}

QString PackStore::stagedFilePath(const QString& version, const QString& name) const {
    return stagingDirectory(version) + QLatin1Char('/') + name;
}

QString PackStore::lockFilePath() const {
    return m_tagDirectory + QLatin1Char('/') + lockFileName;
}

bool PackStore::holdsVersion(const PackManifest& manifest) const {
    const QDir directory(versionDirectory(manifest.version));
    if (!directory.exists())
        return false;
    for (const PackManifest::File& file : manifest.files) {
        const QFileInfo info(directory.filePath(file.name));
        if (!info.isFile() || info.size() != file.size)
            return false;
    }
    return true;
}

std::optional<PackManifest> PackStore::recordedManifest() const {
    // A removal cut short may have left the record: the family asked for nothing installed.
    if (isRemovalPending())
        return std::nullopt;
    QFile file(m_tagDirectory + QLatin1Char('/') + installedFileName);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    auto parsed = PackManifest::fromJson(file.read(PackManifest::maximumManifestSize + 1), m_tag);
    if (const QString* problem = std::get_if<QString>(&parsed)) {
        qCWarning(kelPacks) << "ignoring the record of the installed" << m_tag
                            << "pack:" << *problem;
        return std::nullopt;
    }
    return std::get<PackManifest>(std::move(parsed));
}

std::optional<PackManifest> PackStore::installedManifest() const {
    std::optional<PackManifest> manifest = recordedManifest();
    if (!manifest || !holdsVersion(*manifest))
        return std::nullopt;
    return manifest;
}

std::optional<PackStore::Served> PackStore::holdInstalled(std::function<void()> whenLetGo) const {
    const std::optional<PackManifest> installed = installedManifest();
    if (!installed)
        return std::nullopt;
    return holdVersion(installed->version, std::move(whenLetGo));
}

std::optional<PackStore::Served> PackStore::holdVersion(const QString& version,
                                                        std::function<void()> whenLetGo) const {
    const QString directory = versionDirectory(version);
    std::shared_ptr<const PackVersionHold> hold =
        PackVersionHold::take(directory, PackVersionHold::Kind::Shared, std::move(whenLetGo));
    if (!hold)
        return std::nullopt;
    return Served{directory, std::move(hold)};
}

std::optional<QString> PackStore::makeTagDirectory() const {
    if (!QDir().mkpath(m_tagDirectory))
        return QStringLiteral("cannot make ") + m_tagDirectory;
    return std::nullopt;
}

std::optional<QString> PackStore::prepareStaging(const PackManifest& manifest) const {
    removeStagingExcept(manifest.version);
    const QString staging = stagingDirectory(manifest.version);
    if (!isRealFolder(staging))
        removeEntry(staging);
    if (!QDir().mkpath(staging) || !isRealFolder(staging))
        return QStringLiteral("cannot make ") + staging;
    removeAllButRegularFiles(staging);
    QDir installed(versionDirectory(manifest.version));
    if (!installed.exists())
        return std::nullopt;
    // Never under a request: one serving it keeps what it holds until it lets go.
    const auto exclusive =
        PackVersionHold::take(installed.path(), PackVersionHold::Kind::Exclusive);
    if (!exclusive)
        return installed.path() + QStringLiteral(" differs from its manifest but is in use");
    // A file of it may be missing or damaged, the others good: staged, each is read back against
    // its SHA-256 before it is kept, and only what differs is fetched.
    for (const PackManifest::File& file : manifest.files) {
        const QFileInfo entry(installed.filePath(file.name));
        if (entry.isFile() && !entry.isSymLink())
            std::rename(QFile::encodeName(entry.filePath()).constData(),
                        QFile::encodeName(stagedFilePath(manifest.version, file.name)).constData());
    }
    if (!installed.removeRecursively())
        return QStringLiteral("cannot remove the damaged ") + installed.path();
    return std::nullopt;
}

qint64 PackStore::stagedSize(const QString& version, const QString& name) const {
    const QFileInfo info(stagedFilePath(version, name));
    return info.isFile() && !info.isSymLink() ? info.size() : 0;
}

void PackStore::removeStaging(const QString& version) const {
    const QString stagingRoot = m_tagDirectory + QLatin1Char('/') + stagingFolderName;
    if (isRealFolder(stagingRoot))
        removeEntry(stagingDirectory(version));
    else
        removeEntry(stagingRoot);
    QDir(m_tagDirectory).rmdir(stagingFolderName);
}

void PackStore::removeStagingExcept(const QString& version) const {
    const QString stagingRoot = m_tagDirectory + QLatin1Char('/') + stagingFolderName;
    if (!isRealFolder(stagingRoot)) {
        removeEntry(stagingRoot);
        return;
    }
    const QStringList staged =
        QDir(stagingRoot)
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& other : staged) {
        if (other != version)
            removeEntry(stagingRoot + QLatin1Char('/') + other);
    }
    QDir(m_tagDirectory).rmdir(stagingFolderName);
}

std::optional<QString> PackStore::install(const PackManifest& manifest) const {
    const QString staging = stagingDirectory(manifest.version);
    const QString target = versionDirectory(manifest.version);
    if (!QDir().rename(staging, target))
        return QStringLiteral("cannot move ") + staging + QStringLiteral(" to ") + target;
    QDir(m_tagDirectory).rmdir(stagingFolderName);
    recordInstalled(manifest);
    return std::nullopt;
}

void PackStore::recordInstalled(const PackManifest& manifest) const {
    const QString path = m_tagDirectory + QLatin1Char('/') + installedFileName;
    const QByteArray json = manifest.toJson();
    QFile current(path);
    const bool recorded =
        current.open(QIODevice::ReadOnly) && current.read(json.size() + 1) == json;
    if (!recorded) {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size() || !file.commit()) {
            qCWarning(kelPacks) << "cannot record the installed" << m_tag
                                << "pack for offline use:" << file.errorString();
            return;
        }
    }
    // Installed again after a removal: that removal is over.
    QFile::remove(m_tagDirectory + QLatin1Char('/') + removedMarkerName);
}

void PackStore::removeOutdatedVersions() const {
    const QString trash = m_tagDirectory + QLatin1Char('/') + trashFolderName;
    QDir(trash).removeRecursively();
    // After the family's removal every version is outdated.
    const bool removing = isRemovalPending();
    if (removing) // a removal cut short may have left it
        QFile::remove(m_tagDirectory + QLatin1Char('/') + installedFileName);
    const std::optional<PackManifest> installed = installedManifest();
    if (!installed && !removing)
        return;
    bool allGone = true;
    const QStringList versions = QDir(m_tagDirectory).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& version : versions) {
        if (installed && version == installed->version)
            continue;
        if (!moveToTrash(version, trash))
            allGone = false;
    }
    if (QFileInfo::exists(trash) && !QDir(trash).removeRecursively())
        qCWarning(kelPacks) << "cannot remove" << trash;
    if (removing && allGone)
        QFile::remove(m_tagDirectory + QLatin1Char('/') + removedMarkerName);
}

bool PackStore::moveToTrash(const QString& version, const QString& trash) const {
    const auto exclusive =
        PackVersionHold::take(versionDirectory(version), PackVersionHold::Kind::Exclusive);
    if (!exclusive)
        return false; // a request holds it: its release tidies again
    if (!QDir().mkpath(trash) ||
        !QDir().rename(versionDirectory(version), trash + QLatin1Char('/') + version)) {
        qCWarning(kelPacks) << "cannot move the outdated" << versionDirectory(version)
                            << "aside to remove it";
        return false;
    }
    qCInfo(kelPacks) << "removing the outdated version" << version << "of the" << m_tag << "pack";
    return true;
}

PackStore::Removal PackStore::removeAll() const {
    Removal removal;
    if (!QFileInfo(m_tagDirectory).isDir())
        return removal;
    const qint64 before = bytesOnDisk();
    // The marker before the record goes: from its first moment nothing serves.
    QFile marker(m_tagDirectory + QLatin1Char('/') + removedMarkerName);
    if (!marker.open(QIODevice::WriteOnly)) {
        qCWarning(kelPacks) << "cannot remove the" << m_tag << "pack:" << marker.errorString();
        removal.bytesHeld = before;
        return removal;
    }
    marker.close();
    removeOutdatedVersions(); // the record first, then every version no request holds
    removeStagingExcept(QString());
    removeRepairs();
    const qint64 after = bytesOnDisk();
    qCInfo(kelPacks) << "removed the" << m_tag << "pack:" << before - after << "bytes freed,"
                     << after << "held by requests";
    removal.bytesFreed = before - after;
    removal.bytesHeld = after;
    return removal;
}

bool PackStore::isRemovalPending() const {
    return QFileInfo::exists(m_tagDirectory + QLatin1Char('/') + removedMarkerName);
}

qint64 PackStore::bytesOnDisk() const {
    qint64 bytes = 0;
    // Links are neither followed nor counted: what they point to is not the cache's.
    QDirIterator files(m_tagDirectory, QDir::Files | QDir::Hidden | QDir::System,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QFileInfo file(files.next());
        if (!file.isSymLink() && file.filePath() != lockFilePath())
            bytes += file.size();
    }
    return bytes;
}

std::optional<QDateTime> PackStore::installedAt() const {
    if (!installedManifest())
        return std::nullopt;
    return QFileInfo(m_tagDirectory + QLatin1Char('/') + installedFileName).lastModified();
}

void PackStore::tidy() const {
    if (!QFileInfo(m_tagDirectory).isDir())
        return;
    QLockFile lock(lockFilePath());
    lock.setStaleLockTime(0); // only a live process holds it
    if (lock.tryLock(0))
        removeOutdatedVersions();
}

std::optional<QString> PackStore::prepareRepairs() const {
    const QString folder = m_tagDirectory + QLatin1Char('/') + repairFolderName;
    // Fresh each time: what a killed check left, or a link planted here, is not written through.
    removeEntry(folder);
    if (!QDir().mkpath(folder) || !isRealFolder(folder))
        return QStringLiteral("cannot make ") + folder;
    return std::nullopt;
}

QString PackStore::repairFilePath(const QString& name) const {
    return m_tagDirectory + QLatin1Char('/') + repairFolderName + QLatin1Char('/') + name;
}

std::optional<QString> PackStore::putRepaired(const QString& version, const QString& name) const {
    const QString repaired = repairFilePath(name);
    const QString installed = versionDirectory(version) + QLatin1Char('/') + name;
    // rename(2) replaces the damaged file, or a link in its place, whole and at once; a reader
    // that has the damaged one open keeps reading it.
    if (!isRealFolder(versionDirectory(version)) ||
        std::rename(QFile::encodeName(repaired).constData(),
                    QFile::encodeName(installed).constData()) != 0)
        return QStringLiteral("cannot move ") + repaired + QStringLiteral(" to ") + installed;
    return std::nullopt;
}

void PackStore::removeDamaged(const QString& version, const QString& name) const {
    const QString installed = versionDirectory(version) + QLatin1Char('/') + name;
    if (isRealFolder(versionDirectory(version)))
        removeEntry(installed);
}

void PackStore::removeRepairs() const {
    removeEntry(m_tagDirectory + QLatin1Char('/') + repairFolderName);
}

std::optional<qint64> PackStore::bytesAvailable() const {
    // Before its first fetch the tag folder may not exist: what it is made in has its space.
    QString folder = QDir::cleanPath(QDir(m_tagDirectory).absolutePath());
    while (!QFileInfo(folder).isDir()) {
        const QString parent = QFileInfo(folder).path();
        if (parent == folder)
            return std::nullopt;
        folder = parent;
    }
    return m_freeSpace ? m_freeSpace(folder) : fileSystemFreeBytes(folder);
}
