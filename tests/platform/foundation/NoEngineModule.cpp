// A shared module whose factory makes nothing, for SharedModule's test.
struct NoEngine;

extern "C" __attribute__((visibility("default"))) NoEngine* kelMakeNoEngine() {
    return nullptr;
}
