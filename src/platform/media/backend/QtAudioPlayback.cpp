/*
 * Plays one sound through a QMediaPlayer and boils its state and media status down to a single
 * playing flag. Both signals lead to updatePlaying, which reports only when the flag changes;
 * errors are logged and not reported to the owner.
 */
#include "platform/media/backend/QtAudioPlayback.h"

#include "platform/media/backend/BackendLogging.h"

#include <QAudioOutput>
#include <QMediaPlayer>

QtAudioPlayback::QtAudioPlayback(const QUrl& url, Reports reports)
    : m_url(url)
    , m_reports(std::move(reports))
    , m_player(std::make_unique<QMediaPlayer>()) {
    QMediaPlayer* player = m_player.get();
    player->setAudioOutput(new QAudioOutput(player));
    QObject::connect(player, &QMediaPlayer::playbackStateChanged, player,
                     [this] { updatePlaying(); });
    QObject::connect(player, &QMediaPlayer::mediaStatusChanged, player,
                     [this] { updatePlaying(); });
    QObject::connect(player, &QMediaPlayer::errorOccurred, player,
                     [this](QMediaPlayer::Error, const QString& text) {
                         qCWarning(kelMediaBackend, "cannot play %s: %s",
                                   qPrintable(m_url.toDisplayString()), qPrintable(text));
                     });
    // Set after the connections, so that no status or error from loading is missed.
    player->setSource(url);
}

// Nothing is reported from the player's last moments.
QtAudioPlayback::~QtAudioPlayback() {
    // The lambdas were connected with the player as their context object, so this call drops them
    // all.
    m_player->disconnect(m_player.get());
}

void QtAudioPlayback::play() {
    m_player->play();
}

void QtAudioPlayback::pause() {
    m_player->pause();
}

qint64 QtAudioPlayback::position() const {
    return m_player->position();
}

void QtAudioPlayback::setPosition(qint64 position) {
    m_player->setPosition(position);
}

void QtAudioPlayback::updatePlaying() {
    const QMediaPlayer::MediaStatus status = m_player->mediaStatus();
    // The playing state alone is not enough: until the media is buffered or buffering, the sound
    // counts as not playing.
    const bool playing =
        m_player->playbackState() == QMediaPlayer::PlayingState &&
        (status == QMediaPlayer::BufferedMedia || status == QMediaPlayer::BufferingMedia);
    if (playing == m_playing)
        return;
    // Stored before the report, so that isPlaying() already agrees when the receiver asks.
    m_playing = playing;
    m_reports.playingChanged(playing);
}
