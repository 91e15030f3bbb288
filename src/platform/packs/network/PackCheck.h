#pragma once

#include "platform/foundation/Error.h"
#include "platform/packs/engine/PackCheckResult.h"
#include "platform/packs/engine/PackFetchSettings.h"
#include "platform/packs/engine/PackManifest.h"
#include "platform/packs/engine/PackNetworkRun.h"
#include "platform/packs/engine/PackStore.h"
#include "platform/packs/network/PackTagLock.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class PackFileDownload;
class PackConnections;
class QThreadPool;

// A check of the installed version of one pack tag against the manifest it was installed with.
// Each file asked for (every file of the version when none is named) is read back on the pool
// threads and its SHA-256 compared with the manifest's; a file that differs, is missing or is not a
// regular file is damaged. Only the damaged files are fetched again, one after another, into the
// tag's repair folder (verified as they stream, as any fetch is), and each is renamed over its
// damaged file under the tag's lock. A damaged file that cannot be fetched again (no network, a
// failing server, no space) is removed, so that its version is no longer taken for installed and
// the next request fetches it. A file that matches its manifest is left alone, whatever else is
// wrong with it. Sizes alone are all a request looks at before it serves a version, so a start
// costs nothing for this: the check runs only when asked (a file that fails to play, a parent's
// check), and reads back only what it is asked to.
//
// Made by the network module's session for PackWorker::check (PackNetworkSession::makeCheck);
// lives on the download thread.
class PackCheck : public QObject, public PackNetworkRun {
    Q_OBJECT

public:
    using Result = PackCheckResult;
    // Called once, when the check and its repairs have ended; the check can go once it has
    // returned.
    using Finished = std::function<void(const PackCheckResult& result)>;

    // `names` are file names of the pack as its manifest gives them ("KelChapter2.mp4"); empty
    // checks every file.
    PackCheck(QString tag, PackFetchSettings settings, QStringList names,
              PackConnections* connections, QThreadPool* hashPool, Finished finished,
              QObject* parent = nullptr);
    ~PackCheck() override;

    void start() override;

private:
    bool chooseFiles(const PackManifest& manifest);
    void hashFiles();
    void onHashed(std::size_t index, const QByteArray& sha256);
    void onLocked();
    void repairNext();
    void onRepairFetched();
    void giveUpRepairs(const Error& error);
    void finish();

    Finished m_finished;
    QString m_tag;
    PackFetchSettings m_settings;
    QStringList m_names;
    PackConnections* m_connections;
    QThreadPool* m_hashPool;
    PackStore m_store;
    PackTagLock m_lock;

    std::vector<PackManifest::File> m_files; // the files to read back
    std::size_t m_hashesPending = 0;
    std::vector<PackManifest::File> m_damaged; // in the manifest's order
    std::size_t m_nextRepair = 0;
    PackFileDownload* m_download = nullptr;
    Result m_result;
    bool m_ended = false;
};
