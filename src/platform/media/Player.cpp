#include "platform/media/Player.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/media/PlayerItem.h"

#include <QAudioOutput>
#include <QLoggingCategory>
#include <QMediaPlayer>

Q_LOGGING_CATEGORY(kelMedia, "kel.media")

std::shared_ptr<Player> Player::initWithURL(const QUrl& url) {
    return std::shared_ptr<Player>(new Player(url));
}

Player::Player(const QUrl& url)
    : m_item(std::make_shared<PlayerItem>(url))
    , m_mediaPlayer(new QMediaPlayer(this))
    , m_audioOutput(new QAudioOutput(this)) {
    m_mediaPlayer->setAudioOutput(m_audioOutput);
    connect(m_mediaPlayer, &QMediaPlayer::playbackStateChanged, this,
            [this](QMediaPlayer::PlaybackState state) {
                Q_EMIT playingChanged(state == QMediaPlayer::PlayingState);
            });
    connect(m_mediaPlayer, &QMediaPlayer::positionChanged, this, &Player::positionChanged);
    connect(m_mediaPlayer, &QMediaPlayer::durationChanged, this, &Player::durationChanged);
    connect(m_mediaPlayer, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error, const QString& text) { reportFailure(text); });
    connect(m_mediaPlayer, &QMediaPlayer::mediaStatusChanged, this,
            [this](QMediaPlayer::MediaStatus status) {
                if (status == QMediaPlayer::InvalidMedia)
                    reportFailure(m_mediaPlayer->errorString());
                else if (status == QMediaPlayer::EndOfMedia)
                    NotificationCenter::defaultCenter().postNotificationName(
                        didPlayToEndTimeNotification, m_item);
            });
    m_mediaPlayer->setSource(url);
}

Player::~Player() = default;

void Player::play() {
    m_mediaPlayer->play();
}

void Player::pause() {
    m_mediaPlayer->pause();
}

bool Player::isPlaying() const {
    return m_mediaPlayer->playbackState() == QMediaPlayer::PlayingState;
}

qint64 Player::position() const {
    return m_mediaPlayer->position();
}

qint64 Player::duration() const {
    return m_mediaPlayer->duration();
}

void Player::seek(qint64 position) {
    m_mediaPlayer->setPosition(position);
}

void Player::setVideoSink(QVideoSink* sink) {
    m_mediaPlayer->setVideoSink(sink);
}

void Player::reportFailure(const QString& reason) {
    // The backend may report one fault twice (status and error); tell the screen once.
    if (!m_errorText.isEmpty())
        return;
    m_errorText = reason.isEmpty() ? QStringLiteral("This video cannot be played.") : reason;
    qCWarning(kelMedia, "cannot play %s: %s", qPrintable(m_item->url().toDisplayString()),
              qPrintable(m_errorText));
    Q_EMIT failed(m_errorText);
}
