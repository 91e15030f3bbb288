#pragma once

#include "platform/media/engine/AudioPlayback.h"
#include "platform/media/engine/VideoFrames.h"
#include "platform/media/engine/VideoPlayback.h"

#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

// Why a file cannot be played as audio, as the engine's check of it found.
struct AudioFileProblem {
    enum class Kind {
        // Not a regular, readable file.
        FileUnreadable,
        // Its type is not recognised, it holds no audio stream, or its audio cannot be decoded.
        NotAudio,
        // It ends before the length it declares, or part of it is not audio.
        Incomplete,
        // The check did not finish within its time limit.
        TimedOut,
    };
    Kind kind;
    QString description;
};

// What plays media: the shared module that holds the media framework (kel_media_engine), loaded
// the first time something is played so that a start that plays nothing never maps it. The
// module's factory makes the engine for its loader (MediaEngineLoader), which owns it; the
// process's loader keeps it to the end, as players may hold its objects at exit.
//
// Everything it makes is owned by the caller and deleted on the thread that made it. Everything
// but probeAudioFile is main thread only; reports are made on the main thread.
class MediaEngine {
public:
    // The module's factory, exported unmangled: MediaEngine* kelMakeMediaEngine().
    static constexpr const char* factoryName = "kelMakeMediaEngine";
    using Factory = MediaEngine* (*)();

    virtual ~MediaEngine();

    // A player for one video file with its sound, which opens it when first played or paused.
    virtual std::unique_ptr<VideoPlayback> openVideo(const QUrl& url,
                                                     VideoPlayback::Reports reports) = 0;
    // A player for one audio file; it opens the file at once, paused.
    virtual std::unique_ptr<AudioPlayback> openAudio(const QUrl& url,
                                                     AudioPlayback::Reports reports) = 0;
    // Where a video player's frames go, for one view.
    virtual std::unique_ptr<VideoFrames> makeVideoFrames() = 0;

    // From any thread, several at once: checks that the file can be played as audio, on the
    // calling thread, giving up at the time limit. None when it can be played.
    virtual std::optional<AudioFileProblem> probeAudioFile(const QString& path,
                                                           std::chrono::milliseconds timeLimit) = 0;
};
