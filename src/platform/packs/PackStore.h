#pragma once

#include "platform/packs/PackFetchSettings.h"
#include "platform/packs/PackManifest.h"

#include <QString>

#include <optional>

// The cache folder of one pack tag:
//   <Tag>/<version>/…             installed versions, each whole and verified, never changed
//   <Tag>/.installed.json         the manifest of the version installed last (for use offline)
//   <Tag>/.staging/<version>/…    files of the version being fetched; renamed into place whole
//   <Tag>/.lock                   held by the one process fetching or installing this tag
// Versions and names are plain names (no dot first), so they never meet the dot-named entries.
class PackStore {
public:
    PackStore(QString packsDirectory, QString tag,
              PackFetchSettings::FreeSpaceProbe freeSpace = {});

    QString tagDirectory() const;
    QString versionDirectory(const QString& version) const;
    QString stagingDirectory(const QString& version) const;
    QString stagedFilePath(const QString& version, const QString& name) const;
    QString lockFilePath() const;

    // Whether `<Tag>/<version>/` holds every file of the manifest at its size.
    bool holdsVersion(const PackManifest& manifest) const;
    // The manifest of the version installed last, when that version is still whole on disk.
    std::optional<PackManifest> installedManifest() const;

    // Makes the tag folder. A reason when it cannot.
    std::optional<QString> makeTagDirectory() const;
    // Makes this version's staging folder, removing any other version's, and any installed
    // folder of this version that is not whole.
    std::optional<QString> prepareStaging(const QString& version) const;
    qint64 stagedSize(const QString& version, const QString& name) const;
    void removeStaging(const QString& version) const;

    // Moves the staging folder into place and records the manifest as the one installed.
    std::optional<QString> install(const PackManifest& manifest) const;
    // Records an installed version as the one installed last.
    void recordInstalled(const PackManifest& manifest) const;

    // Free bytes on the file system of the tag folder, asked of its nearest folder that exists;
    // none when the file system cannot tell.
    std::optional<qint64> bytesAvailable() const;

private:
    QString m_tagDirectory;
    QString m_tag;
    PackFetchSettings::FreeSpaceProbe m_freeSpace;
};
