#pragma once

#include <QObject>
#include <QUrl>

#include <memory>

class AudioPlayback;
class MediaEngine;

// Plays one audio file. A player is made empty (nothing loaded: it can still be stopped and
// rewound) or for a file through AudioPlayerOpening, which checks the file off the main thread
// first, so that a file that cannot be played as audio gives no player and an error. Releasing a
// player ends its playback. Main thread only.
class AudioPlayer : public QObject {
    Q_OBJECT

public:
    // The empty player; the media engine begins loading (MediaEngineLoader).
    AudioPlayer();
    ~AudioPlayer() override;

    // The file played; empty for the empty player.
    const QUrl& url() const { return m_url; }

    // Starts playback, from currentTime; false for the empty player, which has nothing to play.
    bool play();
    // Stops playback where it is: currentTime keeps the position, and play resumes from there.
    void stop();
    // True while sound is being played: from the moment playback has started with the file loaded
    // until it is stopped or reaches the end.
    bool isPlaying() const { return m_playing; }

    // The playback position in seconds; setting it moves playback there. Always 0 for the empty
    // player.
    double currentTime() const;
    void setCurrentTime(double seconds);

Q_SIGNALS:
    void playingChanged(bool playing);

private:
    friend class AudioPlayerOpening;
    // For a file already checked, played by the engine.
    AudioPlayer(const QUrl& url, MediaEngine& engine);
    void showPlaying(bool playing);

    QUrl m_url;
    // None for the empty player.
    std::unique_ptr<AudioPlayback> m_playback;
    bool m_playing = false;
};
