#pragma once

#include "platform/packs/engine/PackFetchSettings.h"
#include "platform/packs/engine/PackManifest.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class PackVersionHold;

// The cache folder of one pack tag:
//   <Tag>/<version>/…             installed versions, each whole and verified, never changed
//   <Tag>/.installed.json         the manifest of the version installed last (for use offline)
//   <Tag>/.staging/<version>/…    files of the version being fetched; renamed into place whole
//   <Tag>/.trash/<version>/…      an outdated version being removed; renamed here whole first
//   <Tag>/.repair/…               good files fetched again for damaged installed ones, each
//                                 renamed over the damaged file once verified
//   <Tag>/.lock                   held by the one process fetching, installing or removing
//   <Tag>/.removed                the family removed the pack: nothing is installed, and every
//                                 version goes once no request holds it
// Versions and names are plain names (no dot first), so they never meet the dot-named entries.
// Only the version recorded as installed serves; the others are outdated, and removed once no
// request holds them (PackVersionHold). An installed file is only ever replaced whole, by a
// rename, with a file verified against the version's manifest (PackCheck); a damaged one that
// cannot be replaced is removed, so that its version is no longer whole and is fetched again.
// Whoever can write to the cache may plant links in it: the staging folders are kept real folders
// of regular files, a link there removed, never followed.
class PackStore {
public:
    // An installed version's folder, held for a request for as long as the hold lives.
    struct Served {
        QString directory;
        std::shared_ptr<const PackVersionHold> hold;
    };

    PackStore(QString packsDirectory, QString tag,
              PackFetchSettings::FreeSpaceProbe freeSpace = {});

    QString tagDirectory() const;
    QString versionDirectory(const QString& version) const;
    QString stagingDirectory(const QString& version) const;
    QString stagedFilePath(const QString& version, const QString& name) const;
    QString lockFilePath() const;

    // Whether `<Tag>/<version>/` holds every file of the manifest at its size.
    bool holdsVersion(const PackManifest& manifest) const;
    // The manifest of the version installed last, as recorded, whether or not it is still whole.
    std::optional<PackManifest> recordedManifest() const;
    // The manifest of the version installed last, when that version is still whole on disk.
    std::optional<PackManifest> installedManifest() const;
    // The version installed last, held, when it is whole and not being removed. Never waits.
    // `whenLetGo` is called once the hold is let go.
    std::optional<Served> holdInstalled(std::function<void()> whenLetGo) const;
    // That installed version's folder, held; none when it cannot be held.
    std::optional<Served> holdVersion(const QString& version,
                                      std::function<void()> whenLetGo) const;

    // Makes the tag folder. A reason when it cannot.
    std::optional<QString> makeTagDirectory() const;
    // Makes this version's staging folder, removing any other version's and what in it is not a
    // regular file. An installed folder of this version that is not whole (a file removed as
    // damaged, or cut short) goes, its files of the manifest staged first, to be read back rather
    // than fetched again; a reason when a request holds that folder.
    std::optional<QString> prepareStaging(const PackManifest& manifest) const;
    qint64 stagedSize(const QString& version, const QString& name) const;
    void removeStaging(const QString& version) const;
    // Removes every staging folder but that version's (all of them for an empty version): what
    // killed fetches of other versions left.
    void removeStagingExcept(const QString& version) const;

    // Moves the staging folder into place and records the manifest as the one installed.
    std::optional<QString> install(const PackManifest& manifest) const;
    // Records an installed version as the one installed last.
    void recordInstalled(const PackManifest& manifest) const;

    // With the tag's lock held: removes the versions other than the one installed last that no
    // request holds, and what removals cut short left in .trash. Each is renamed into .trash
    // before it is deleted, so that a kill never leaves a part of a version where versions are
    // looked for. Nothing while no installed version is whole, unless the family removed the
    // pack: then every version no request holds goes, and the removal is over once none is left.
    void removeOutdatedVersions() const;
    // The same when the tag's lock can be had at once; nothing when another fetch holds it (it
    // tidies when it ends) or the tag folder is not there.
    void tidy() const;

    // With the tag's lock held: the family's removal of the pack. Records first that nothing is
    // installed, so that a kill at any moment leaves no version taken for installed that is not
    // whole; then removes, through .trash, every version no request holds, and what is staged.
    // A held version goes once let go (removeOutdatedVersions, as for an outdated one); a fetch
    // that finds it whole before then installs it again rather than fetching it anew.
    struct Removal {
        qint64 bytesFreed = 0;
        qint64 bytesHeld = 0; // in versions requests hold: freed once they are let go
    };
    Removal removeAll() const;
    // Whether a removal waits for held versions to be let go.
    bool isRemovalPending() const;

    // The bytes of every file the tag folder keeps: versions installed, outdated, staged or being
    // removed, and the record of the installed one.
    qint64 bytesOnDisk() const;
    // When the installed version was recorded as installed; none while none is.
    std::optional<QDateTime> installedAt() const;

    // With the tag's lock held: a fresh, empty repair folder. A reason when it cannot be made.
    std::optional<QString> prepareRepairs() const;
    QString repairFilePath(const QString& name) const;
    // With the tag's lock held: renames the repaired file over the installed one of that version.
    std::optional<QString> putRepaired(const QString& version, const QString& name) const;
    // With the tag's lock held: removes a damaged installed file that could not be replaced.
    void removeDamaged(const QString& version, const QString& name) const;
    void removeRepairs() const;

    // Free bytes on the file system of the tag folder, asked of its nearest folder that exists;
    // none when the file system cannot tell.
    std::optional<qint64> bytesAvailable() const;

private:
    // Renames an unheld version into the trash folder; false when held or it cannot.
    bool moveToTrash(const QString& version, const QString& trash) const;

    QString m_tagDirectory;
    QString m_tag;
    PackFetchSettings::FreeSpaceProbe m_freeSpace;
};
