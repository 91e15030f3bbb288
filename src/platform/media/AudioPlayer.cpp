#include "platform/media/AudioPlayer.h"

#include "platform/media/MediaLogging.h"

#include <QAudioOutput>
#include <QMediaPlayer>

#include <cmath>

AudioPlayer::AudioPlayer() = default;

AudioPlayer::AudioPlayer(const QUrl& url)
    : m_url(url)
    , m_mediaPlayer(new QMediaPlayer(this))
    , m_audioOutput(new QAudioOutput(this)) {
    m_mediaPlayer->setAudioOutput(m_audioOutput);
    connect(m_mediaPlayer, &QMediaPlayer::playbackStateChanged, this, &AudioPlayer::updatePlaying);
    connect(m_mediaPlayer, &QMediaPlayer::mediaStatusChanged, this, &AudioPlayer::updatePlaying);
    connect(m_mediaPlayer, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error, const QString& text) {
                qCWarning(kelMedia, "cannot play %s: %s", qPrintable(m_url.toDisplayString()),
                          qPrintable(text));
            });
    m_mediaPlayer->setSource(url);
}

AudioPlayer::~AudioPlayer() = default;

bool AudioPlayer::play() {
    if (!m_mediaPlayer)
        return false;
    m_mediaPlayer->play();
    return true;
}

void AudioPlayer::stop() {
    if (m_mediaPlayer)
        m_mediaPlayer->pause();
}

double AudioPlayer::currentTime() const {
    return m_mediaPlayer ? static_cast<double>(m_mediaPlayer->position()) / 1000.0 : 0.0;
}

void AudioPlayer::setCurrentTime(double seconds) {
    if (m_mediaPlayer)
        m_mediaPlayer->setPosition(std::llround(std::max(seconds, 0.0) * 1000.0));
}

void AudioPlayer::updatePlaying() {
    const QMediaPlayer::MediaStatus status = m_mediaPlayer->mediaStatus();
    const bool playing =
        m_mediaPlayer->playbackState() == QMediaPlayer::PlayingState &&
        (status == QMediaPlayer::BufferedMedia || status == QMediaPlayer::BufferingMedia);
    if (playing == m_playing)
        return;
    m_playing = playing;
    Q_EMIT playingChanged(playing);
}
