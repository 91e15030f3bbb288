#pragma once

#include "platform/ui/ViewController.h"

#include <QDBusConnection>
#include <QString>

#include <memory>

class NowPlaying;
class Player;
class PlayerView;
class ScreenSaverInhibitor;

// The full-window player screen. It shows its player's video with the usual controls and goes
// away with Done or Escape. It shows the first frame as soon as its view loads but never starts
// playback by itself: the presenter starts the player once the presentation has finished.
// While it is on screen, its player is what the desktop's media controls show, under its title:
// their play and pause act on the player, and their stop closes the screen, as Done does. While
// its player plays, the desktop is asked not to blank the screen.
class PlayerViewController : public ViewController {
public:
    PlayerViewController();
    ~PlayerViewController() override;

    // What the desktop's media controls call the video; set before the screen is presented.
    void setTitle(const QString& title) { m_title = title; }
    const QString& title() const { return m_title; }

    // The bus of the desktop's screensaver, the session bus unless set before the view loads.
    void setScreenSaverBus(QDBusConnection bus) { m_screenSaverBus = std::move(bus); }

    void viewDidDisappear(bool animated) override;

    void setPlayer(std::shared_ptr<Player> player);
    const std::shared_ptr<Player>& player() const { return m_player; }

    // The loaded view, for tests and benchmarks that watch the video.
    PlayerView* playerView() const { return m_playerView; }

protected:
    QWidget* loadView() override;

private:
    std::weak_ptr<PlayerViewController> weakPlayerScreen();
    void done();
    void showInMediaSession();
    void holdOffTheScreenSaverWhilePlaying();

    QString m_title;
    std::shared_ptr<Player> m_player;
    std::unique_ptr<NowPlaying> m_nowPlaying;
    QDBusConnection m_screenSaverBus = QDBusConnection::sessionBus();
    std::unique_ptr<ScreenSaverInhibitor> m_screenSaver;
    PlayerView* m_playerView = nullptr;
};
