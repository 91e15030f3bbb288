/*
 * Turns the media engine's verdict on a file into the application's own error type. The probe
 * first gets the engine from the shared loader, on the calling thread, then hands it the path and
 * the time limit; the kind of problem found picks the error code, and its description is carried
 * over unchanged.
 */
#include "platform/media/AudioFileProbe.h"

#include "platform/media/AudioPlayerErrors.h"
#include "platform/media/MediaEngineLoader.h"
#include "platform/media/engine/MediaEngine.h"

namespace {
AudioPlayerErrors::Code codeOf(AudioFileProblem::Kind kind) {
    switch (kind) {
    case AudioFileProblem::Kind::FileUnreadable:
        return AudioPlayerErrors::FileUnreadable;
    case AudioFileProblem::Kind::NotAudio:
        return AudioPlayerErrors::NotAudio;
    case AudioFileProblem::Kind::Incomplete:
        return AudioPlayerErrors::Incomplete;
    case AudioFileProblem::Kind::TimedOut:
        return AudioPlayerErrors::ProbeTimedOut;
    }
    // A kind that matches no case above is reported as NotAudio.
    return AudioPlayerErrors::NotAudio;
}
} // namespace

std::optional<Error> AudioFileProbe::probe(const QString& path,
                                           std::chrono::milliseconds timeLimit) {
    MediaEngineLoader& loader = MediaEngineLoader::shared();
    MediaEngine* engine = loader.load();
    if (!engine)
        return AudioPlayerErrors::makeError(AudioPlayerErrors::NoMediaEngine, loader.failure());
    const std::optional<AudioFileProblem> problem = engine->probeAudioFile(path, timeLimit);
    if (!problem)
        return std::nullopt;
    return AudioPlayerErrors::makeError(codeOf(problem->kind), problem->description);
}
