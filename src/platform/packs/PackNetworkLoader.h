#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

class PackNetworkEngine;

// Loads the packs' network module (kel_pack_network), the shared module that holds Qt Network
// and the streaming SHA-256, once per loader: by the download thread, the first time a fetch or a
// check needs the network, so that a start, and a request served an installed version, never map
// them. The main thread never loads it nor waits for it. A module that is missing or cannot be
// loaded gives no engine, and one log line naming the module's path and the loader's error; every
// fetch and check then ends with a network error that says why.
class PackNetworkLoader {
public:
    // The module's file name.
    static inline const QString moduleName = QStringLiteral("kel_pack_network.so");

    // The process's loader, of the default candidates. Never destroyed: the download thread may
    // hold the engine's objects at exit.
    static PackNetworkLoader& shared();

    // Where the module may be, in order: beside the executable (the build tree), where the
    // package installs it relative to the executable, and, in a development build only, the build
    // tree's own module for the build's test and benchmark programs, which live in folders of
    // their own (a package's kel loads installed code only).
    static QStringList defaultCandidates();

    // Loads the first of the candidates that exists.
    explicit PackNetworkLoader(QStringList candidates);
    // The engine goes with the loader: what it made must be gone by then.
    ~PackNetworkLoader();
    PackNetworkLoader(const PackNetworkLoader&) = delete;
    PackNetworkLoader& operator=(const PackNetworkLoader&) = delete;

    // Off the main thread: the engine, loading it on the calling thread first, or waiting for the
    // load under way on another; null when it could not be loaded.
    PackNetworkEngine* load();

    // On a thread that load() has returned to, after a load that gave no engine: the module's path
    // and the loader's error.
    QString failure() const;

private:
    QStringList m_candidates;
    std::once_flag m_once;
    // Written once, inside m_once; read by others once `load` has returned.
    std::unique_ptr<PackNetworkEngine> m_engine;
    QString m_failure;
};
