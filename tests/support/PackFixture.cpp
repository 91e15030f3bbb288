/*
 * Writes packs to disk as a folder of files with a manifest describing them, and makes the bytes
 * and hashes that tests compare. publish() builds on writeFile() and writeManifest(), and
 * writeManifest() can also be called alone to put other JSON in the manifest's place.
 */
#include "support/PackFixture.h"

#include "platform/packs/network/Sha256.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace PackFixture {

PackManifest publish(const QString& root, const QString& tag, const QString& version,
                     const Files& files) {
    PackManifest manifest;
    manifest.tag = tag;
    manifest.version = version;
    for (const auto& [name, contents] : files) {
        writeFile(root + QLatin1Char('/') + tag + QLatin1Char('/') + version + QLatin1Char('/') +
                      name,
                  contents);
        // Size and hash come from the same bytes that were just written, so the manifest matches
        // the files.
        manifest.files.push_back({name, contents.size(), sha256(contents)});
    }
    writeManifest(root, tag, manifest.toJson());
    return manifest;
}

void writeManifest(const QString& root, const QString& tag, const QByteArray& json) {
    writeFile(root + QLatin1Char('/') + tag + QStringLiteral("/manifest.json"), json);
}

void writeFile(const QString& path, const QByteArray& contents) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(contents) != contents.size())
        qFatal("cannot write %s", qPrintable(path));
}

QByteArray sha256(const QByteArray& contents) {
    Sha256 hash;
    hash.addData(contents);
    return hash.hexResult();
}

QByteArray patternedBytes(qint64 size, int seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(static_cast<quint32>(seed));
    // Fills whole 32-bit words first, then the rest byte by byte: for size 10, two words cover
    // bytes 0 to 7 and the loop adds 8 and 9. The same size and seed give the same bytes again.
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    for (qint64 i = size / 4 * 4; i < size; ++i)
        bytes[i] = static_cast<char>(generator.generate());
    return bytes;
}

QByteArray sha256OfFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    Sha256 hash;
    while (!file.atEnd())
        hash.addData(file.read(1 << 20));
    return hash.hexResult();
}

} // namespace PackFixture
