// A shared module that loads but is not the media engine: it has no factory.
extern "C" __attribute__((visibility("default"))) int kelSomethingElse() {
    return 0;
}
