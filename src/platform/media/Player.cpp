#include "platform/media/Player.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/media/MediaEngineLoader.h"
#include "platform/media/MediaLogging.h"
#include "platform/media/PlayerItem.h"
#include "platform/media/VideoView.h"
#include "platform/media/engine/MediaEngine.h"

std::shared_ptr<Player> Player::initWithURL(const QUrl& url) {
    return initWithURL(url, MediaEngineLoader::shared());
}

std::shared_ptr<Player> Player::initWithURL(const QUrl& url, MediaEngineLoader& loader) {
    return std::shared_ptr<Player>(new Player(url, loader));
}

// The engine starts loading as soon as something may be played: by the first play() or pause(),
// as the player screen slides in, it is usually there.
Player::Player(const QUrl& url, MediaEngineLoader& loader)
    : m_item(std::make_shared<PlayerItem>(url))
    , m_loader(loader) {
    m_loader.beginLoading();
}

Player::~Player() = default;

void Player::openOnceTheEngineIsLoaded() {
    if (std::exchange(m_waitsForTheEngine, true))
        return;
    m_loader.whenLoaded([player = QPointer<Player>(this)](MediaEngine* engine) {
        if (player)
            player->open(engine);
    });
}

void Player::open(MediaEngine* engine) {
    m_waitsForTheEngine = false;
    if (!engine) {
        reportFailure(QStringLiteral("Kel's media player could not be loaded."));
        return;
    }
    m_engine = engine;
    m_playback = engine->openVideo(m_item->url(),
                                   {[this](bool playing) { Q_EMIT playingChanged(playing); },
                                    [this](qint64 position) { showPosition(position); },
                                    [this](qint64 duration) { Q_EMIT durationChanged(duration); },
                                    [this](const QString& reason) { handleFailure(reason); },
                                    [this] { showEnd(); }});
    showFrames();
    goToWantedState();
}

void Player::goToWantedState() {
    if (!m_errorText.isEmpty())
        return;
    if (!m_playback) {
        openOnceTheEngineIsLoaded();
        return;
    }
    if (m_wantsToPlay)
        m_playback->play();
    else
        m_playback->pause();
}

// A fresh engine player: the failed one may hold a pipeline in any state.
void Player::openAgain() {
    m_playback.reset();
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
    return m_playback && m_playback->isPlaying();
}

qint64 Player::position() const {
    return m_playback ? m_playback->position() : 0;
}

qint64 Player::duration() const {
    return m_playback ? m_playback->duration() : 0;
}

void Player::seek(qint64 position) {
    if (m_playback)
        m_playback->seek(position);
}

void Player::setVideoView(VideoView* view) {
    m_videoView = view;
    showFrames();
}

// The view's frames are the engine's, made the first time a player of it has the engine.
void Player::showFrames() {
    if (m_playback)
        m_playback->setVideoFrames(m_videoView ? &m_videoView->framesFrom(*m_engine) : nullptr);
}

void Player::showPosition(qint64 position) {
    m_hasGotGoing = m_hasGotGoing || position > 0;
    Q_EMIT positionChanged(position);
}

void Player::showEnd() {
    NotificationCenter::defaultCenter().postNotificationName(didPlayToEndTimeNotification, m_item);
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
        m_playback->silence();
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
    m_playback->silence();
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
