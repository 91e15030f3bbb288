/*
 * Loads the engine module once and hands the result to callers on different threads. The state is
 * shared by the loader and its loading thread; both the blocking path and the background path go
 * through one call_once, so whichever comes first does the work. Callbacks queue up on the main
 * thread until the background thread posts their delivery there.
 */
#include "platform/media/MediaEngineLoader.h"

#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/SharedModule.h"
#include "platform/media/MediaLogging.h"
#include "platform/media/engine/MediaEngine.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

// Shared with the loading thread, which may outlive the loader.
struct MediaEngineLoader::State {
    QStringList candidates;
    std::once_flag once;
    // Written once, inside `once`; read by others once `finished` is.
    std::unique_ptr<MediaEngine> engine;
    QString failure;
    std::atomic<bool> finished{false};
    // Main thread only.
    bool begun = false;
    std::vector<Ready> waiting;

    void loadOnce();
    void tellWaiting();
};

void MediaEngineLoader::State::loadOnce() {
    // A second caller blocks here until the first is done, so load() can read the engine
    // afterwards without testing `finished`.
    std::call_once(once, [this] {
        SharedModule::Made<MediaEngine> made =
            SharedModule::make<MediaEngine>(candidates, QStringLiteral("media engine"));
        engine = std::move(made.engine);
        failure = std::move(made.failure);
        if (!engine)
            qCWarning(kelMedia, "%s", qPrintable(failure));
        // Stored last, with release order: a thread that reads true with acquire also sees the
        // engine and failure written above.
        finished.store(true, std::memory_order_release);
    });
}

void MediaEngineLoader::State::tellWaiting() {
    const std::vector<Ready> told = std::exchange(waiting, {});
    for (const Ready& ready : told)
        ready(engine.get());
}

MediaEngineLoader& MediaEngineLoader::shared() {
    static MediaEngineLoader* const loader = new MediaEngineLoader(defaultCandidates());
    return *loader;
}

QStringList MediaEngineLoader::defaultCandidates() {
#ifdef KEL_MEDIA_ENGINE_BUILD_PATH
    const QString buildPath = QStringLiteral(KEL_MEDIA_ENGINE_BUILD_PATH);
#else
    const QString buildPath;
#endif
    return SharedModule::candidates(moduleName, QStringLiteral(KEL_MEDIA_ENGINE_INSTALL_DIR),
                                    buildPath);
}

MediaEngineLoader::MediaEngineLoader(QStringList candidates)
    : m_state(std::make_shared<State>()) {
    m_state->candidates = std::move(candidates);
}

MediaEngineLoader::~MediaEngineLoader() = default;

void MediaEngineLoader::beginLoading() {
    // The flag stays set, so the delivery to waiting callbacks is posted once per loader.
    if (std::exchange(m_state->begun, true))
        return;
    // A thread of its own, not a pool's: the load is once per process, and Qt's painting waits
    // on the global pool.
    std::thread([state = m_state] {
        state->loadOnce();
        OperationQueue::mainQueue().addOperationWithBlock([state] { state->tellWaiting(); });
    }).detach();
}

void MediaEngineLoader::whenLoaded(Ready ready) {
    // May run ahead of callbacks already waiting, if the load has finished but their queued
    // delivery has not yet run.
    if (m_state->finished.load(std::memory_order_acquire)) {
        ready(m_state->engine.get());
        return;
    }
    m_state->waiting.push_back(std::move(ready));
    beginLoading();
}

MediaEngine* MediaEngineLoader::load() {
    m_state->loadOnce();
    return m_state->engine.get();
}

QString MediaEngineLoader::failure() const {
    return m_state->finished.load(std::memory_order_acquire) ? m_state->failure : QString();
}
