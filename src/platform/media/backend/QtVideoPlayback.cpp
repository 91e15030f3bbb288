#include "platform/media/backend/QtVideoPlayback.h"

#include "platform/media/backend/QtVideoFrames.h"

#include <QAudioOutput>

QtVideoPlayback::QtVideoPlayback(const QUrl& url, Reports reports)
    : m_reports(std::move(reports))
    , m_player(std::make_unique<QMediaPlayer>()) {
    m_player->setAudioOutput(new QAudioOutput(m_player.get()));
    QMediaPlayer* player = m_player.get();
    QObject::connect(player, &QMediaPlayer::playbackStateChanged, player,
                     [this](QMediaPlayer::PlaybackState state) {
                         m_reports.playingChanged(state == QMediaPlayer::PlayingState);
                     });
    QObject::connect(player, &QMediaPlayer::positionChanged, player,
                     [this](qint64 position) { m_reports.positionChanged(position); });
    QObject::connect(player, &QMediaPlayer::durationChanged, player,
                     [this](qint64 duration) { m_reports.durationChanged(duration); });
    QObject::connect(player, &QMediaPlayer::errorOccurred, player,
                     [this](QMediaPlayer::Error, const QString& text) { m_reports.failed(text); });
    QObject::connect(player, &QMediaPlayer::mediaStatusChanged, player,
                     [this](QMediaPlayer::MediaStatus status) { showStatus(status); });
    m_player->setSource(url);
}

// The sink can feed one player at a time: it is let go before the player.
QtVideoPlayback::~QtVideoPlayback() {
    silence();
    m_player->setVideoSink(nullptr);
}

bool QtVideoPlayback::isPlaying() const {
    return m_player->playbackState() == QMediaPlayer::PlayingState;
}

// The engine makes every VideoFrames, so these are its own.
void QtVideoPlayback::setVideoFrames(VideoFrames* frames) {
    m_player->setVideoSink(frames ? static_cast<QtVideoFrames*>(frames)->videoSink() : nullptr);
}

void QtVideoPlayback::silence() {
    m_player->disconnect(m_player.get());
}

void QtVideoPlayback::showStatus(QMediaPlayer::MediaStatus status) {
    if (status == QMediaPlayer::InvalidMedia)
        m_reports.failed(m_player->errorString());
    else if (status == QMediaPlayer::EndOfMedia)
        m_reports.ended();
}
