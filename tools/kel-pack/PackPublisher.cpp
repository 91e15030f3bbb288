/*
 * Publishes files as a version folder under a tag's folder and points the tag's manifest.json at
 * that version. Arguments are checked before anything is written; then the files are copied
 * through a staging folder or, when the version exists, compared with it by hash; the manifest
 * comes last, so it never names a version that is not yet in place. Problems travel up as text,
 * and an empty optional means success.
 */
#include "PackPublisher.h"

#include "platform/packs/engine/PackManifest.h"
#include "platform/packs/network/Sha256.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

#include <variant>

namespace {
// Files are read 1,048,576 bytes at a time, so memory use does not grow with their size.
constexpr qint64 blockSize = 1 << 20;

// Copies the file (when a destination is given) and returns its SHA-256; a reason on failure.
std::variant<QByteArray, QString> hashFile(const QString& path, const QString& copyTo = {}) {
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly))
        return path + QStringLiteral(": ") + source.errorString();
    QFile destination(copyTo);
    if (!copyTo.isEmpty() && !destination.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return copyTo + QStringLiteral(": ") + destination.errorString();
    Sha256 hash;
    QByteArray block(blockSize, Qt::Uninitialized);
    for (;;) {
        const qint64 read = source.read(block.data(), block.size());
        if (read < 0)
            return path + QStringLiteral(": ") + source.errorString();
        if (read == 0)
            break;
        // Only the first bytes, as many as were read, are valid: the last read of a file is
        // usually shorter than the block, and older data follows it.
        hash.addData(QByteArrayView(block.constData(), read));
        if (!copyTo.isEmpty() && destination.write(block.constData(), read) != read)
            return copyTo + QStringLiteral(": ") + destination.errorString();
    }
    // Writes are buffered, so a full disk may show only here; without the flush a hash could be
    // returned for an incomplete copy.
    if (!copyTo.isEmpty() && !destination.flush())
        return copyTo + QStringLiteral(": ") + destination.errorString();
    return hash.hexResult();
}

PackManifest::File describe(const QString& path, const QByteArray& sha256) {
    const QFileInfo info(path);
    return PackManifest::File{info.fileName(), info.size(), sha256};
}

// Whether the published folder holds exactly these files with these contents.
bool holdsSameFiles(const QString& directory, const QStringList& files) {
    // Equal counts, together with the distinct file names that checkArguments ensures, mean that
    // finding every given file leaves no room for an extra one in the folder.
    if (QDir(directory).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).size() !=
        files.size())
        return false;
    for (const QString& file : files) {
        const QString published = QDir(directory).filePath(QFileInfo(file).fileName());
        const auto mine = hashFile(file);
        const auto theirs = hashFile(published);
        // A published file that cannot be read yields a reason instead of a hash, and so compares
        // as different.
        if (!std::holds_alternative<QByteArray>(mine) || mine != theirs)
            return false;
    }
    return true;
}
} // namespace

// The folder path must be built before the tag is moved from. Members are initialised in the order
// of their declaration, so m_tagDirectory has to stay declared ahead of m_tag.
PackPublisher::PackPublisher(QString outDirectory, QString tag, QString version)
    : m_tagDirectory(QDir(outDirectory).filePath(tag))
    , m_tag(std::move(tag))
    , m_version(std::move(version)) {}

std::optional<QString> PackPublisher::publish(const QStringList& files) const {
    if (auto problem = checkArguments(files))
        return problem;
    const QString target = QDir(m_tagDirectory).filePath(m_version);
    if (QFileInfo::exists(target)) {
        if (!holdsSameFiles(target, files))
            return QStringLiteral("version %1 of %2 is already published with other files; a "
                                  "published version never changes")
                .arg(m_version, m_tag);
    } else if (auto problem = copyVersion(files, target)) {
        return problem;
    }
    // Also reached when the same files are published again: that completes a run which stopped
    // between the copy and the manifest, and publishing an earlier version again makes the
    // manifest name it once more.
    return writeManifest(files);
}

std::optional<QString> PackPublisher::checkArguments(const QStringList& files) const {
    if (!PackManifest::isSafeFileName(m_tag))
        return QStringLiteral("the tag must be a plain name: ") + m_tag;
    if (!PackManifest::isSafeFileName(m_version))
        return QStringLiteral("the version must be a plain name: ") + m_version;
    QSet<QString> names;
    for (const QString& file : files) {
        const QFileInfo info(file);
        if (!info.isFile())
            return file + QStringLiteral(": not a file");
        if (!PackManifest::isSafeFileName(info.fileName()))
            return file + QStringLiteral(": the file name must be a plain name");
        // Only the last part of the path counts, as the folders are dropped on copying: a/x.mp3
        // and b/x.mp3 collide.
        if (names.contains(info.fileName()))
            return file + QStringLiteral(": a file of that name is already in the pack");
        names.insert(info.fileName());
    }
    return std::nullopt;
}

std::optional<QString> PackPublisher::copyVersion(const QStringList& files,
                                                  const QString& target) const {
    // Copied beside the target, then renamed: a server never shows a version half there.
    const QString staging = QDir(m_tagDirectory)
                                .filePath(QStringLiteral(".%1.partial-%2")
                                              .arg(m_version)
                                              .arg(QCoreApplication::applicationPid()));
    // A folder left by an earlier process with the same id would otherwise bring its files into
    // this version.
    QDir(staging).removeRecursively();
    // This also makes the output and tag folders when they are missing, which the rename below
    // needs.
    if (!QDir().mkpath(staging))
        return QStringLiteral("cannot make ") + staging;
    for (const QString& file : files) {
        const auto copied = hashFile(file, QDir(staging).filePath(QFileInfo(file).fileName()));
        if (const QString* problem = std::get_if<QString>(&copied)) {
            QDir(staging).removeRecursively();
            return *problem;
        }
    }
    // Both paths lie in the tag's folder, so this is a rename in place and not a second copy.
    if (!QDir().rename(staging, target)) {
        QDir(staging).removeRecursively();
        return QStringLiteral("cannot move ") + staging + QStringLiteral(" to ") + target;
    }
    return std::nullopt;
}

std::optional<QString> PackPublisher::writeManifest(const QStringList& files) const {
    PackManifest manifest;
    manifest.tag = m_tag;
    manifest.version = m_version;
    for (const QString& file : files) {
        // The published copy is hashed, not the source, so the manifest describes what lies in the
        // version folder even if the source has changed since.
        const QString published =
            QDir(m_tagDirectory)
                .filePath(m_version + QLatin1Char('/') + QFileInfo(file).fileName());
        const auto sha256 = hashFile(published);
        if (const QString* problem = std::get_if<QString>(&sha256))
            return *problem;
        manifest.files.push_back(describe(published, std::get<QByteArray>(sha256)));
    }
    // QSaveFile writes to a temporary file and replaces the manifest on commit. If opening or
    // writing fails, commit is not reached and the previous manifest stays as it was.
    QSaveFile output(QDir(m_tagDirectory).filePath(QStringLiteral("manifest.json")));
    const QByteArray json = manifest.toJson();
    if (!output.open(QIODevice::WriteOnly) || output.write(json) != json.size() || !output.commit())
        return output.fileName() + QStringLiteral(": ") + output.errorString();
    return std::nullopt;
}
