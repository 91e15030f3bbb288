#pragma once

#include "platform/foundation/KeyValueObserving.h"
#include "platform/ui/Outlet.h"
#include "platform/ui/ViewController.h"

#include <QString>

#include <memory>
#include <optional>

class AudioPlayer;
class BundleResourceRequest;
class Button;
class Error;
class ProgressView;
class QLabel;
class QUrl;
class Timer;

// The music screen: eight track buttons (tags 0 to 7), Stop, the title and position of the track
// playing, and the progress bar of the songs' download. It fetches the "Audio" content pack as
// soon as it has loaded and plays a chosen track once its file is there. Its back button leaves
// through the storyboard.
class MusicViewController : public ViewController, public KeyValueObserving {
public:
    // Raised when a track's file is not reachable; never shown to the child, only written to the
    // console.
    struct AppError {
        enum class Case { invalidResource };
        Case kind;
        QString name;
        QString type;

        static AppError invalidResource(QString name, QString type) {
            return AppError{Case::invalidResource, std::move(name), std::move(type)};
        }
    };

    static void registerClass();

    MusicViewController();
    ~MusicViewController() override;

    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;

    void observeValueForKeyPath(const std::optional<QString>& keyPath,
                                const std::shared_ptr<Progress>& object, const QVariantMap& change,
                                void* context) override;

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
    Outlet<ProgressView> progressView;
    std::unique_ptr<AudioPlayer> audioPlayer;
    bool isPlaying = false;
    std::shared_ptr<Timer> timer;
    std::optional<QString> audioFileName;
    std::optional<QString> audioName;
    std::shared_ptr<BundleResourceRequest> request;

private:
    std::shared_ptr<MusicViewController> self();

    void downloadResources(const QString& tag);
    void showDownloadError(const Error& error);
    void playSelectedTrack();
    void playAudio(const QUrl& url);
    void stopPlayback();
    void startPositionTimer();
    void endPositionTimer();
};
