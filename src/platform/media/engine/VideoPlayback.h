#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

class VideoFrames;

// One attempt at playing a video file with its sound: the media framework's player, which opens
// the file at the first play() or pause() (so frames given before then are in place from the
// first, and no report comes before the owner holds the playback). A failed attempt is not reused:
// its owner silences it and makes another. Made by the engine, owned by the caller; main thread
// only.
class VideoPlayback {
public:
    // What the player tells, on the main thread, until silenced; each is required. `failed` may
    // come more than once for one fault, and from within play() or pause(). A report may release
    // the playback only on a later turn.
    struct Reports {
        std::function<void(bool playing)> playingChanged;
        std::function<void(qint64 milliseconds)> positionChanged;
        std::function<void(qint64 milliseconds)> durationChanged;
        std::function<void(const QString& reason)> failed;
        std::function<void()> ended;
    };

    virtual ~VideoPlayback();

    virtual void play() = 0;
    virtual void pause() = 0;
    virtual bool isPlaying() const = 0;
    // Milliseconds.
    virtual qint64 position() const = 0;
    virtual qint64 duration() const = 0;
    virtual void seek(qint64 position) = 0;

    // Where decoded frames go: frames made by the same engine, or none.
    virtual void setVideoFrames(VideoFrames* frames) = 0;

    // Nothing more is reported.
    virtual void silence() = 0;
};
