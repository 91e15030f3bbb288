#include "platform/media/backend/QtMediaEngine.h"

// The one symbol the module exports, found by name when it is loaded. The engine is its loader's.
extern "C" Q_DECL_EXPORT MediaEngine* kelMakeMediaEngine() {
    return new QtMediaEngine;
}
