/*
 * Opens sessions on Qt Network over the caller's thread pool, keeping no state.
 */
#include "platform/packs/network/QtPackNetworkEngine.h"

#include "platform/packs/network/QtPackNetworkSession.h"

std::unique_ptr<PackNetworkSession> QtPackNetworkEngine::openSession(QThreadPool* pool) {
    return std::make_unique<QtPackNetworkSession>(pool);
}
