#pragma once

#include "platform/ui/Outlet.h"
#include "platform/ui/ViewController.h"

#include <QString>

#include <memory>
#include <optional>

class AppDelegate;
class Button;
class ProgressView;

namespace story {

// The story screen, the scene named "ViewController": four chapter buttons (tags 0 to 3), the
// progress bar of the chapters' download, and the two links that leave the application. It lives
// in its own namespace only because the platform's base class carries the same name.
class ViewController : public ::ViewController {
public:
    static void registerClass();

    ViewController();

    bool prefersHomeIndicatorAutoHidden() const override { return true; }

    // Plays the chapter that the button's tag selects.
    void playChapter(Button* sender);
    // The two gated links: the story's social page and the next part's store page.
    void facebookButtonPressed(Button* sender);
    void newPartOutNowButtonPressed(Button* sender);

    std::optional<QString> videoName;
    Outlet<ProgressView> progressView;
    std::shared_ptr<AppDelegate> appDelegate;
};

} // namespace story
