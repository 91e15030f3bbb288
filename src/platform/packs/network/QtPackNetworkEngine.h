#pragma once

#include "platform/packs/engine/PackNetworkEngine.h"

// The network module's engine: sessions on Qt Network.
class QtPackNetworkEngine : public PackNetworkEngine {
public:
    std::unique_ptr<PackNetworkSession> openSession(QThreadPool* pool) override;
};
