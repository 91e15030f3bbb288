#include "platform/media/PlayerViewController.h"

#include "platform/media/Player.h"
#include "platform/media/PlayerView.h"

PlayerViewController::PlayerViewController() {
    setModalPresentationStyle(PresentationStyle::FullWindow);
}

void PlayerViewController::setPlayer(std::shared_ptr<Player> player) {
    m_player = std::move(player);
    if (m_playerView && m_player)
        m_playerView->setPlayer(m_player);
}

QWidget* PlayerViewController::loadView() {
    m_playerView = new PlayerView;
    if (m_player) {
        m_playerView->setPlayer(m_player);
        // Paused, the player decodes its first frame at once: the video is on screen as it slides
        // in, and plays once the presenter starts it.
        m_player->pause();
    }
    QObject::connect(m_playerView, &PlayerView::doneRequested, m_playerView,
                     [weakSelf = std::weak_ptr<ViewController>(shared_from_this())] {
                         if (auto self = weakSelf.lock())
                             self->dismissViewControllerAnimated(true, nullptr);
                     });
    return m_playerView;
}
