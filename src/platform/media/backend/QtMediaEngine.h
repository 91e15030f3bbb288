#pragma once

#include "platform/media/engine/MediaEngine.h"

// The engine on Qt Multimedia (its GStreamer backend), GStreamer itself for the check of audio
// files, and libswscale for the pictures. Made once, by the module's factory; tests of the
// backend make their own.
class QtMediaEngine : public MediaEngine {
public:
    std::unique_ptr<VideoPlayback> openVideo(const QUrl& url,
                                             VideoPlayback::Reports reports) override;
    std::unique_ptr<AudioPlayback> openAudio(const QUrl& url,
                                             AudioPlayback::Reports reports) override;
    std::unique_ptr<VideoFrames> makeVideoFrames() override;
    std::optional<AudioFileProblem> probeAudioFile(const QString& path,
                                                   std::chrono::milliseconds timeLimit) override;
};
