/*
 * Joins a player to its view, the desktop's media controls and the screensaver hold. Loading the
 * view does the joining, in an order that matters: the view takes the player first, then the
 * player is paused so that it opens its file, then the media session entry and the inhibitor are
 * set up from its current state. From then on the player's playingChanged signal keeps both up to
 * date. Done in the view and stop in the media controls both end in done(), and the view's
 * disappearance gives up the entry and the hold.
 */
#include "platform/media/PlayerViewController.h"

#include "platform/media/MediaSession.h"
#include "platform/media/NowPlaying.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerView.h"
#include "platform/media/ScreenSaverInhibitor.h"

#include <QCoreApplication>

PlayerViewController::PlayerViewController() {
    setModalPresentationStyle(PresentationStyle::FullWindow);
}

PlayerViewController::~PlayerViewController() = default;

// Before the view loads the player is only kept, and loadView() passes it on.
void PlayerViewController::setPlayer(std::shared_ptr<Player> player) {
    m_player = std::move(player);
    if (m_playerView && m_player)
        m_playerView->setPlayer(m_player);
}

QWidget* PlayerViewController::loadView() {
    m_playerView = new PlayerView;
    if (m_player) {
        // The view comes before pause(), which opens the file: the frames then have a place to go
        // from the first.
        m_playerView->setPlayer(m_player);
        // Paused, the player decodes its first frame at once: the video is on screen as it slides
        // in, and plays once the presenter starts it.
        m_player->pause();
        showInMediaSession();
        holdOffTheScreenSaverWhilePlaying();
    }
    QObject::connect(m_playerView, &PlayerView::doneRequested, m_playerView,
                     [weakSelf = weakPlayerScreen()] {
                         if (auto self = weakSelf.lock())
                             self->done();
                     });
    return m_playerView;
}

// Needs a shared_ptr to own the screen already, so it cannot serve in the constructor.
std::weak_ptr<PlayerViewController> PlayerViewController::weakPlayerScreen() {
    return std::static_pointer_cast<PlayerViewController>(shared_from_this());
}

void PlayerViewController::viewDidDisappear(bool) {
    // Ending the entry also silences the status connection, which checks m_nowPlaying.
    m_nowPlaying.reset();
    if (m_screenSaver)
        m_screenSaver->setHeld(false);
}

void PlayerViewController::done() {
    dismissViewControllerAnimated(true, nullptr);
}

// The commands and the status connection hold this screen weakly: the session may outlast it.
void PlayerViewController::showInMediaSession() {
    const std::weak_ptr<PlayerViewController> weakSelf = weakPlayerScreen();
    const std::weak_ptr<Player> weakPlayer = m_player;
    m_nowPlaying = MediaSession::shared().begin(m_title, {[weakPlayer] {
                                                              if (auto player = weakPlayer.lock())
                                                                  player->play();
                                                          },
                                                          [weakPlayer] {
                                                              if (auto player = weakPlayer.lock())
                                                                  player->pause();
                                                          },
                                                          [weakSelf] {
                                                              if (auto self = weakSelf.lock())
                                                                  self->done();
                                                          }});
    // playingChanged tells only of later changes, so the present status is set here.
    m_nowPlaying->setStatus(m_player->isPlaying() ? MediaSession::Status::Playing
                                                  : MediaSession::Status::Paused);
    // With the view as context, the connection ends when the view is destroyed.
    QObject::connect(m_player.get(), &Player::playingChanged, m_playerView,
                     [weakSelf](bool playing) {
                         auto self = weakSelf.lock();
                         if (self && self->m_nowPlaying)
                             self->m_nowPlaying->setStatus(playing ? MediaSession::Status::Playing
                                                                   : MediaSession::Status::Paused);
                     });
}

// Paused, ended or failed, the player stops playing, and the screensaver may have the screen.
void PlayerViewController::holdOffTheScreenSaverWhilePlaying() {
    m_screenSaver = std::make_unique<ScreenSaverInhibitor>(
        m_screenSaverBus, QCoreApplication::applicationName(), QStringLiteral("Playing a chapter"));
    m_screenSaver->setHeld(m_player->isPlaying());
    // The inhibitor is the receiver, so its destruction ends the connection even if the player
    // lives on.
    QObject::connect(m_player.get(), &Player::playingChanged, m_screenSaver.get(),
                     &ScreenSaverInhibitor::setHeld);
}
