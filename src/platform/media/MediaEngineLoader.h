#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class MediaEngine;

// Loads the media engine, the shared module that holds the media framework, once per loader:
// the first time something is to be played, not at start, so that a start that plays nothing
// never maps the framework. The load runs off the main thread, which is handed the result by a
// queued call and never waits for it. A module that is missing or cannot be loaded gives no
// engine, and one log line naming the module's path and the loader's error; what wanted to play
// then fails as it would with an unplayable file.
class MediaEngineLoader {
public:
    // Called on the main thread with the engine, or null when it could not be loaded (failure()
    // says why).
    using Ready = std::function<void(MediaEngine* engine)>;

    // The module's file name.
    static inline const QString moduleName = QStringLiteral("kel_media_engine.so");

    // The process's loader, of the default candidates. Never destroyed: players may hold the
    // engine's objects at exit.
    static MediaEngineLoader& shared();

    // Where the module may be, in order: beside the executable (the build tree), where the
    // package installs it relative to the executable, and, in a development build only, the build
    // tree's own module for the build's test and benchmark programs, which live in folders of
    // their own (a package's kel loads installed code only).
    static QStringList defaultCandidates();

    // Loads the first of the candidates that exists.
    explicit MediaEngineLoader(QStringList candidates);
    // Harmless with a load under way: the load holds what it needs. The engine goes with the
    // loader (or with the load under way, once finished): what it plays must be gone by then.
    ~MediaEngineLoader();
    MediaEngineLoader(const MediaEngineLoader&) = delete;
    MediaEngineLoader& operator=(const MediaEngineLoader&) = delete;

    // Main thread: begins the load on a thread of its own, unless it has begun already.
    void beginLoading();
    // Main thread: `ready` runs at once when the load has finished, else (beginning it if need
    // be) on the main thread once it has.
    void whenLoaded(Ready ready);
    // Any thread: the engine, loading it on the calling thread first, or waiting for the load
    // under way; null when it could not be loaded. For work already off the main thread.
    MediaEngine* load();

    // After a load that gave no engine: the module's path and the loader's error.
    QString failure() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};
