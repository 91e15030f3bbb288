#pragma once

#include "platform/ui/ViewController.h"

#include <memory>

class Player;
class PlayerView;

// The full-window player screen. It shows its player's video with the usual controls and goes
// away with Done or Escape. It shows the first frame as soon as its view loads but never starts
// playback by itself: the presenter starts the player once the presentation has finished.
class PlayerViewController : public ViewController {
public:
    PlayerViewController();

    void setPlayer(std::shared_ptr<Player> player);
    const std::shared_ptr<Player>& player() const { return m_player; }

    // The loaded view, for tests and benchmarks that watch the video.
    PlayerView* playerView() const { return m_playerView; }

protected:
    QWidget* loadView() override;

private:
    std::shared_ptr<Player> m_player;
    PlayerView* m_playerView = nullptr;
};
