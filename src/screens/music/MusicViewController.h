#pragma once

#include "platform/media/AudioPlayerOpening.h"
#include "platform/ui/Outlet.h"
#include "screens/ContentPackViewController.h"

#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class AudioPlayer;
class Button;
class NowPlaying;
class QLabel;
class QUrl;
class Timer;

// The music screen: eight track buttons (tags 0 to 7), Stop, Pause, the title and position of the
// track playing, and the progress bar of the songs' download. It fetches the "Audio" content pack
// as soon as it has loaded and plays a chosen track once its file is there; a track chosen before
// then is only written to the console, after a "We won't be long!" alert. The playing track's
// tile is marked. A song that cannot be opened is checked and, when damaged on disk, fetched
// again and played once repaired. Pause holds the track where it is (the button then reads
// "Resume"); Space does the same when no button has the keyboard, and so do the desktop's media
// controls, whose stop is Stop. Its back button leaves through the storyboard.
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
    // Pauses the track playing, or resumes the paused one.
    void pauseMusic(Button* sender);
    // The position timer's tick: the position label shows where the player is.
    void updateTime();
    // How a chosen track's file is checked before it plays, on a worker thread; the probe unless
    // a test gives a stand-in.
    void setAudioFileCheck(AudioPlayerOpening::Check check);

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
    Outlet<Button> pauseButton;
    Outlet<QLabel> trackTitleLabel;
    Outlet<QLabel> trackPositionLabel;
    std::unique_ptr<AudioPlayer> audioPlayer;
    bool isPlaying = false;
    // True while the track started last is held by Pause; it still counts as playing.
    bool isPaused = false;
    std::shared_ptr<Timer> timer;
    std::optional<QString> audioFileName;
    std::optional<QString> audioName;

protected:
    std::vector<PackItem> packItems() override;

private:
    std::shared_ptr<MusicViewController> self();

    void playSelectedTrack();
    void playAudio(const QUrl& url);
    void mendThenPlay(const QUrl& url);
    void startPlaying(std::unique_ptr<AudioPlayer> player);
    void stopPlayback();
    void togglePause();
    void pausePlayback();
    void resumePlayback();
    void showPlayerState(bool soundPlaying);
    void showInMediaSession();
    void markPlayingTile();
    void startPositionTimer();
    void endPositionTimer();

    std::vector<Button*> trackButtons();

    // The tile pressed last, and the one of the track started last (null once stopped).
    QPointer<Button> m_selectedTile;
    QPointer<Button> m_playingTile;
    std::unique_ptr<NowPlaying> m_nowPlaying;
    // The chosen track while its file is checked: pressing a track, Stop or leaving the screen
    // gives it up.
    std::unique_ptr<AudioPlayerOpening> m_opening;
    AudioPlayerOpening::Check m_audioFileCheck = AudioPlayerOpening::probe;
    // Counts the choices and stops: a repair that ends after another plays nothing.
    int m_choice = 0;
};
