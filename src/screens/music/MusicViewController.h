#pragma once

#include "platform/ui/Outlet.h"
#include "platform/ui/ViewController.h"

#include <QString>

#include <optional>

class Button;
class ProgressView;
class QLabel;

// The music screen: eight track buttons (tags 0 to 7), Stop, the title and position of the track
// playing, and the progress bar of the songs' download. Its back button leaves through the
// storyboard.
class MusicViewController : public ViewController {
public:
    static void registerClass();

    // Plays the track that the button's tag selects.
    void trackSelected(Button* sender);
    void stopMusic(Button* sender);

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
    Outlet<ProgressView> progressView;
    bool isPlaying = false;
    std::optional<QString> audioFileName;
    std::optional<QString> audioName;
};
