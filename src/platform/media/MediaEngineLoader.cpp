#include "platform/media/MediaEngineLoader.h"

#include "platform/foundation/OperationQueue.h"
#include "platform/media/MediaLogging.h"
#include "platform/media/engine/MediaEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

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

namespace {
// The engine of the module at the path, or null with why not. The module stays loaded when the
// QLibrary goes: the engine's code runs until the end.
std::unique_ptr<MediaEngine> make(const QString& path, QString& failure) {
    QLibrary library(path);
    const QString cannot = QStringLiteral("cannot load the media engine %1: %2");
    if (!library.load()) {
        failure = cannot.arg(path, library.errorString());
        return nullptr;
    }
    const auto factory =
        reinterpret_cast<MediaEngine::Factory>(library.resolve(MediaEngine::factoryName));
    if (!factory) {
        failure = cannot.arg(
            path,
            QStringLiteral("it has no %1()").arg(QLatin1StringView(MediaEngine::factoryName)));
        return nullptr;
    }
    std::unique_ptr<MediaEngine> engine(factory());
    if (!engine)
        failure = cannot.arg(path, QStringLiteral("it made no engine"));
    return engine;
}
} // namespace

void MediaEngineLoader::State::loadOnce() {
    std::call_once(once, [this] {
        const auto found =
            std::find_if(candidates.cbegin(), candidates.cend(),
                         [](const QString& path) { return QFileInfo::exists(path); });
        if (found == candidates.cend()) {
            failure =
                QStringLiteral("no media engine at %1").arg(candidates.join(QStringLiteral(", ")));
        } else {
            engine = make(*found, failure);
        }
        if (!engine)
            qCWarning(kelMedia, "%s", qPrintable(failure));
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
    const QString executableDir = QCoreApplication::applicationDirPath();
    // Kel in the build tree is beside its module: once is enough.
    QStringList candidates{executableDir + QLatin1Char('/') + moduleName,
                           QDir::cleanPath(executableDir +
                                           QStringLiteral("/../" KEL_MEDIA_ENGINE_INSTALL_DIR "/") +
                                           moduleName)};
#ifdef KEL_MEDIA_ENGINE_BUILD_PATH
    candidates << QStringLiteral(KEL_MEDIA_ENGINE_BUILD_PATH);
#endif
    candidates.removeDuplicates();
    return candidates;
}

MediaEngineLoader::MediaEngineLoader(QStringList candidates)
    : m_state(std::make_shared<State>()) {
    m_state->candidates = std::move(candidates);
}

MediaEngineLoader::~MediaEngineLoader() = default;

void MediaEngineLoader::beginLoading() {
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
