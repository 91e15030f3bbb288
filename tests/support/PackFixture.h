#pragma once

#include "platform/packs/engine/PackManifest.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <utility>

// Publishes content packs for tests in the layout a content server serves:
// `<root>/<Tag>/manifest.json` and `<root>/<Tag>/<version>/<name>`.
namespace PackFixture {

using Files = QList<std::pair<QString, QByteArray>>;

PackManifest publish(const QString& root, const QString& tag, const QString& version,
                     const Files& files);
void writeManifest(const QString& root, const QString& tag, const QByteArray& json);
void writeFile(const QString& path, const QByteArray& contents);
QByteArray sha256(const QByteArray& contents);
// Bytes that differ from file to file and do not repeat within a file.
QByteArray patternedBytes(qint64 size, int seed);
// The SHA-256 of a file on disk, empty when it cannot be read.
QByteArray sha256OfFile(const QString& path);

} // namespace PackFixture
