#pragma once

#include <QtGlobal>

#include <functional>

// The media framework's player of one audio file, which opens the file when made. A failure is
// said in the log; the player then just never plays. Made by the engine, owned by the caller;
// main thread only.
class AudioPlayback {
public:
    struct Reports {
        // Called on the main thread whenever isPlaying changes, from within openAudio too;
        // required.
        std::function<void(bool playing)> playingChanged;
    };

    virtual ~AudioPlayback();

    virtual void play() = 0;
    // Stops where it is: play resumes from there.
    virtual void pause() = 0;
    // True while sound is being played: from the moment playback has started with the file loaded
    // until it is paused or reaches the end.
    virtual bool isPlaying() const = 0;
    // Milliseconds.
    virtual qint64 position() const = 0;
    virtual void setPosition(qint64 position) = 0;
};
