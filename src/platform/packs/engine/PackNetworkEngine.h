#pragma once

#include "platform/packs/engine/PackNetworkSession.h"

#include <memory>

class QThreadPool;

// What fetches and checks content packs: the shared module that holds Qt Network and the
// streaming SHA-256 (kel_pack_network), loaded by the download thread the first time it needs
// the network (PackNetworkLoader), so that neither a start nor serving an installed pack maps
// them. The module's factory makes the engine for its loader, which owns it to the end of the
// process.
//
// What crosses into the module is this folder's: plain types and interfaces, callbacks as
// std::function, never a signal of a class both sides compile. Of the application's code the
// module holds only what keeps no process-wide state (no queue, notification centre, settings,
// bundle or worker), which would otherwise be a second copy in it.
class PackNetworkEngine {
public:
    // The module's factory, exported unmangled: PackNetworkEngine* kelMakePackNetworkEngine().
    static constexpr const char* factoryName = "kelMakePackNetworkEngine";
    using Factory = PackNetworkEngine* (*)();

    virtual ~PackNetworkEngine();

    // On the download thread: its connections for one run of it. `pool` writes and hashes what
    // arrives; it outlives the session.
    virtual std::unique_ptr<PackNetworkSession> openSession(QThreadPool* pool) = 0;
};
