#include "platform/media/AudioPlayer.h"

#include "platform/media/MediaEngineLoader.h"
#include "platform/media/engine/MediaEngine.h"

#include <cmath>

// The empty player is what a playing screen holds until its first song: the engine begins loading
// then, off the main thread, so that the first song's check does not wait for it.
AudioPlayer::AudioPlayer() {
    MediaEngineLoader::shared().beginLoading();
}

AudioPlayer::AudioPlayer(const QUrl& url, MediaEngine& engine)
    : m_url(url)
    , m_playback(engine.openAudio(url, {[this](bool playing) { showPlaying(playing); }})) {}

AudioPlayer::~AudioPlayer() = default;

bool AudioPlayer::play() {
    if (!m_playback)
        return false;
    m_playback->play();
    return true;
}

void AudioPlayer::stop() {
    if (m_playback)
        m_playback->pause();
}

double AudioPlayer::currentTime() const {
    return m_playback ? static_cast<double>(m_playback->position()) / 1000.0 : 0.0;
}

void AudioPlayer::setCurrentTime(double seconds) {
    if (m_playback)
        m_playback->setPosition(std::llround(std::max(seconds, 0.0) * 1000.0));
}

void AudioPlayer::showPlaying(bool playing) {
    m_playing = playing;
    Q_EMIT playingChanged(playing);
}
