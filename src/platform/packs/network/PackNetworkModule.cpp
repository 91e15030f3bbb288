#include "platform/packs/network/QtPackNetworkEngine.h"

// The one symbol the module exports, found by name when it is loaded. The engine is its loader's.
extern "C" Q_DECL_EXPORT PackNetworkEngine* kelMakePackNetworkEngine() {
    return new QtPackNetworkEngine;
}
