#include "platform/media/AudioPlayerOpening.h"

#include "platform/foundation/OperationQueue.h"
#include "platform/media/AudioFileProbe.h"
#include "platform/media/AudioPlayer.h"
#include "platform/media/AudioPlayerErrors.h"
#include "platform/media/MediaEngineLoader.h"
#include "platform/media/MediaLogging.h"

#include <QThreadPool>

// Main thread only: the worker holds the record but never reads it, and hands it back to the main
// queue, so that `done` (which may hold a screen) is never let go on the worker.
struct AudioPlayerOpening::Pending {
    QUrl url;
    Done done;
    MediaEngineLoader* loader;
};

QThreadPool& AudioPlayerOpening::checkThreads() {
    // Never destroyed: a check still running at exit is let go with the process.
    static QThreadPool* const threads = [] {
        auto* pool = new QThreadPool;
        pool->setMaxThreadCount(8); // a check waits mostly on its file, not on a core
        return pool;
    }();
    return *threads;
}

std::optional<Error> AudioPlayerOpening::probe(const QString& path) {
    return AudioFileProbe::probe(path);
}

AudioPlayerOpening::AudioPlayerOpening(const QUrl& url, Done done, Check check)
    : AudioPlayerOpening(url, std::move(done), std::move(check), MediaEngineLoader::shared()) {}

AudioPlayerOpening::AudioPlayerOpening(const QUrl& url, Done done, Check check,
                                       MediaEngineLoader& loader)
    : m_url(url)
    , m_pending(std::make_shared<Pending>(Pending{url, std::move(done), &loader})) {
    if (!url.isLocalFile()) {
        OperationQueue::mainQueue().addOperationWithBlock([pending = m_pending] {
            answer(pending,
                   AudioPlayerErrors::makeError(AudioPlayerErrors::FileUnreadable,
                                                QStringLiteral("Only files can be played.")));
        });
        return;
    }
    checkThreads().start(
        [pending = m_pending, path = url.toLocalFile(), check = std::move(check)]() mutable {
            std::optional<Error> problem = check(path);
            OperationQueue::mainQueue().addOperationWithBlock(
                [pending = std::move(pending), problem = std::move(problem)]() mutable {
                    answer(pending, std::move(problem));
                });
        });
}

AudioPlayerOpening::~AudioPlayerOpening() {
    m_pending->done = nullptr;
}

void AudioPlayerOpening::answer(const std::shared_ptr<Pending>& pending,
                                std::optional<Error> problem) {
    if (!pending->done)
        return; // cancelled
    if (problem) {
        qCWarning(kelMedia, "cannot open %s as audio: %s",
                  qPrintable(pending->url.toDisplayString()),
                  qPrintable(problem->localizedDescription()));
        // Taken out first: `done` may release the opening itself.
        std::exchange(pending->done, nullptr)(nullptr, problem);
        return;
    }
    // Loaded already by the check, unless the check was another.
    pending->loader->whenLoaded([pending](MediaEngine* engine) {
        if (!pending->done)
            return; // cancelled
        const Done done = std::exchange(pending->done, nullptr);
        if (!engine) {
            done(nullptr, AudioPlayerErrors::makeError(AudioPlayerErrors::NoMediaEngine,
                                                       pending->loader->failure()));
            return;
        }
        done(std::unique_ptr<AudioPlayer>(new AudioPlayer(pending->url, *engine)), std::nullopt);
    });
}
