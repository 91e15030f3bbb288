/*
 * Hands each request made of the engine to the backend class that does the work. It keeps no state
 * of its own, and the caller owns whatever it is given.
 */
#include "platform/media/backend/QtMediaEngine.h"

#include "platform/media/backend/AudioFileCheck.h"
#include "platform/media/backend/QtAudioPlayback.h"
#include "platform/media/backend/QtVideoFrames.h"
#include "platform/media/backend/QtVideoPlayback.h"

// The URL is only stored here: the playback opens it on the first play or pause, whereas an audio
// playback sets its source while it is constructed.
std::unique_ptr<VideoPlayback> QtMediaEngine::openVideo(const QUrl& url,
                                                        VideoPlayback::Reports reports) {
    return std::make_unique<QtVideoPlayback>(url, std::move(reports));
}

std::unique_ptr<AudioPlayback> QtMediaEngine::openAudio(const QUrl& url,
                                                        AudioPlayback::Reports reports) {
    return std::make_unique<QtAudioPlayback>(url, std::move(reports));
}

std::unique_ptr<VideoFrames> QtMediaEngine::makeVideoFrames() {
    return std::make_unique<QtVideoFrames>();
}

std::optional<AudioFileProblem> QtMediaEngine::probeAudioFile(const QString& path,
                                                              std::chrono::milliseconds timeLimit) {
    return AudioFileCheck::check(path, timeLimit);
}
