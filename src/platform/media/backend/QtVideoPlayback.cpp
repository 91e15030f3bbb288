#include "platform/media/backend/QtVideoPlayback.h"

#include "platform/media/backend/QtVideoFrames.h"

#include <QAudioOutput>

QtVideoPlayback::QtVideoPlayback(const QUrl& url, Reports reports)
    : m_url(url)
    , m_reports(std::move(reports))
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
}

// The sink can feed one player at a time: it is let go before the player.
QtVideoPlayback::~QtVideoPlayback() {
    silence();
    m_player->setVideoSink(nullptr);
}

void QtVideoPlayback::play() {
    openOnce();
    m_player->play();
}

void QtVideoPlayback::pause() {
    openOnce();
    m_player->pause();
}

// Opened by the first play or pause, once the owner holds the playback and its frames are in
// place: the player may report at once.
void QtVideoPlayback::openOnce() {
    if (m_player->source().isEmpty())
        m_player->setSource(m_url);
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
