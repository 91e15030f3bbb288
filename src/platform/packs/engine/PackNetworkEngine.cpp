#include "platform/packs/engine/PackNetworkEngine.h"

// The interfaces' destructors, here so that each side of the module has them once: the
// application and the module each link this floor.
PackNetworkEngine::~PackNetworkEngine() = default;
PackNetworkSession::~PackNetworkSession() = default;
PackNetworkRun::~PackNetworkRun() = default;
