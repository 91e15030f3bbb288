#pragma once

#include "platform/ui/Outlet.h"
#include "screens/ContentPackViewController.h"

#include <QString>

#include <memory>
#include <optional>

class AudioPlayer;
class Button;
class QLabel;
class QUrl;
class Timer;

// The music screen: eight track buttons (tags 0 to 7), Stop, the title and position of the track
// playing, and the progress bar of the songs' download. It fetches the "Audio" content pack as
// soon as it has loaded and plays a chosen track once its file is there; a track chosen before
// then is only written to the console, after a "We won't be long!" alert. Its back button leaves
// through the storyboard.
class MusicViewController : public ContentPackViewController {
public:
    static void registerClass();

    MusicViewController();
    ~MusicViewController() override;

    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;

    // Plays the track that the button's tag selects.
    void trackSelected(Button* sender);
    void stopMusic(Button* sender);
    // The position timer's tick: the position label shows where the player is.
    void updateTime();

    Outlet<Button> track1Button;
    Outlet<Button> track2Button;
    Outlet<Button> track3Button;
    Outlet<Button> track4Button;
    Outlet<Button> track5Button;
    Outlet<Button> track6Button;
    Outlet<Button> track7Button;
    Outlet<Button> track8Button;
    Outlet<Button> backButton;
    Outlet<Button> stopButton;
    Outlet<QLabel> trackTitleLabel;
    Outlet<QLabel> trackPositionLabel;
    std::unique_ptr<AudioPlayer> audioPlayer;
    bool isPlaying = false;
    std::shared_ptr<Timer> timer;
    std::optional<QString> audioFileName;
    std::optional<QString> audioName;

protected:
    std::vector<PackItem> packItems() override;

private:
    std::shared_ptr<MusicViewController> self();

    void playSelectedTrack();
    void playAudio(const QUrl& url);
    void stopPlayback();
    void startPositionTimer();
    void endPositionTimer();
};
