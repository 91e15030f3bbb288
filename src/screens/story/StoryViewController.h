#pragma once

#include "platform/foundation/KeyValueObserving.h"
#include "platform/ui/Outlet.h"
#include "platform/ui/ViewController.h"

#include <QString>

#include <memory>
#include <optional>

class AppDelegate;
class BundleResourceRequest;
class Button;
class Error;
class ProgressView;
struct Notification;

// The story screen, the scene named "ViewController": it fetches the "Video" content pack as soon
// as it has loaded, shows the fetch on its progress bar, and plays a chosen chapter full screen.
// Chapter 1 is installed with the application; chapters 2 to 4 come from the pack.
class StoryViewController : public ViewController, public KeyValueObserving {
public:
    // Raised by the lookup steps when a chapter's file is not reachable; never shown to the
    // child, only written to the console.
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

    StoryViewController();

    void viewDidLoad() override;

    void observeValueForKeyPath(const std::optional<QString>& keyPath,
                                const std::shared_ptr<Progress>& object, const QVariantMap& change,
                                void* context) override;
    void playerDidFinishPlaying(const Notification& notification);

    // Plays the chapter that the button's tag selects.
    void playChapter(Button* sender);
    // The two gated links: the story's social page and the next part's store page.
    void facebookButtonPressed(Button* sender);
    void newPartOutNowButtonPressed(Button* sender);
    // Opens the link once the parental gate has been passed; asks the gate's question until then.
    void openGatedLink(const QString& link);
    void presentParentalGate();

    std::optional<QString> videoName;
    std::shared_ptr<BundleResourceRequest> request;
    Outlet<ProgressView> progressView;
    std::shared_ptr<AppDelegate> appDelegate;

private:
    std::shared_ptr<StoryViewController> self();

    void downloadResources(const QString& tag);
    void showDownloadError(const Error& error);
    void playLocalVideo();
    void playDownloadedVideo();
    void playVideo(const QString& path);
};
