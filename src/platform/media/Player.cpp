#include "platform/media/Player.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/media/MediaLogging.h"
#include "platform/media/PlayerItem.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QVideoSink>

std::shared_ptr<Player> Player::initWithURL(const QUrl& url) {
    return std::shared_ptr<Player>(new Player(url));
}

Player::Player(const QUrl& url)
    : m_item(std::make_shared<PlayerItem>(url)) {}

Player::~Player() = default;

void Player::open() {
    m_mediaPlayer = new QMediaPlayer(this);
    m_mediaPlayer->setAudioOutput(new QAudioOutput(m_mediaPlayer));
    if (m_videoSink)
        m_mediaPlayer->setVideoSink(m_videoSink);
    connect(m_mediaPlayer, &QMediaPlayer::playbackStateChanged, this,
            [this](QMediaPlayer::PlaybackState state) {
                Q_EMIT playingChanged(state == QMediaPlayer::PlayingState);
            });
    connect(m_mediaPlayer, &QMediaPlayer::positionChanged, this, &Player::showPosition);
    connect(m_mediaPlayer, &QMediaPlayer::durationChanged, this, &Player::durationChanged);
    connect(m_mediaPlayer, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error, const QString& text) { handleFailure(text); });
    connect(m_mediaPlayer, &QMediaPlayer::mediaStatusChanged, this, &Player::showStatus);
    m_mediaPlayer->setSource(m_item->url());
}

void Player::goToWantedState() {
    if (!m_mediaPlayer)
        open();
    if (m_wantsToPlay)
        m_mediaPlayer->play();
    else
        m_mediaPlayer->pause();
}

// A fresh backend player: the failed one may hold a pipeline in any state.
void Player::openAgain() {
    QMediaPlayer* failed = std::exchange(m_mediaPlayer, nullptr);
    // The sink can feed one player at a time.
    failed->setVideoSink(nullptr);
    delete failed;
    goToWantedState();
}

void Player::play() {
    m_wantsToPlay = true;
    goToWantedState();
}

void Player::pause() {
    m_wantsToPlay = false;
    goToWantedState();
}

bool Player::isPlaying() const {
    return m_mediaPlayer && m_mediaPlayer->playbackState() == QMediaPlayer::PlayingState;
}

qint64 Player::position() const {
    return m_mediaPlayer ? m_mediaPlayer->position() : 0;
}

qint64 Player::duration() const {
    return m_mediaPlayer ? m_mediaPlayer->duration() : 0;
}

void Player::seek(qint64 position) {
    if (m_mediaPlayer)
        m_mediaPlayer->setPosition(position);
}

void Player::setVideoSink(QVideoSink* sink) {
    m_videoSink = sink;
    if (m_mediaPlayer)
        m_mediaPlayer->setVideoSink(sink);
}

void Player::showPosition(qint64 position) {
    m_hasGotGoing = m_hasGotGoing || position > 0;
    Q_EMIT positionChanged(position);
}

void Player::showStatus(QMediaPlayer::MediaStatus status) {
    if (status == QMediaPlayer::InvalidMedia)
        handleFailure(m_mediaPlayer->errorString());
    else if (status == QMediaPlayer::EndOfMedia)
        NotificationCenter::defaultCenter().postNotificationName(didPlayToEndTimeNotification,
                                                                 m_item);
}

void Player::handleFailure(const QString& reason) {
    // The backend may report one fault twice (status and error); tell the screen once.
    if (!m_errorText.isEmpty())
        return;
    const QString text = reason.isEmpty() ? QStringLiteral("This video cannot be played.") : reason;
    if (!m_hasGotGoing && !m_hasRetried) {
        m_hasRetried = true;
        qCWarning(kelMedia, "cannot start %s (%s); opening it once more",
                  qPrintable(m_item->url().toDisplayString()), qPrintable(text));
        // Whatever else the failed player reports is part of this failure. It is replaced on
        // the next turn, once it has finished telling.
        m_mediaPlayer->disconnect(this);
        QMetaObject::invokeMethod(this, &Player::openAgain, Qt::QueuedConnection);
        return;
    }
    if (m_mending) {
        askToMend(text);
        return;
    }
    reportFailure(text);
}

void Player::askToMend(const QString& reason) {
    qCWarning(kelMedia, "cannot play %s (%s); asking whether it can be mended",
              qPrintable(m_item->url().toDisplayString()), qPrintable(reason));
    // Nothing the failed player still reports counts now; a fresh one is made once mended.
    m_mediaPlayer->disconnect(this);
    const Mending mending = std::exchange(m_mending, {});
    mending([player = QPointer<Player>(this), reason](bool mended) {
        if (!player)
            return;
        if (mended)
            player->openAgain();
        else
            player->reportFailure(reason);
    });
}

void Player::reportFailure(const QString& reason) {
    m_errorText = reason;
    qCWarning(kelMedia, "cannot play %s: %s", qPrintable(m_item->url().toDisplayString()),
              qPrintable(m_errorText));
    Q_EMIT failed(m_errorText);
}
