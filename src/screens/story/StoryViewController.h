#pragma once

#include "screens/ContentPackViewController.h"

#include <QString>

#include <memory>
#include <optional>

class AppDelegate;
class Button;
class Player;
struct Notification;

// The story screen, the scene named "ViewController": it fetches the "Video" content pack as soon
// as it has loaded, shows the fetch on its progress bar, and plays a chosen chapter full screen.
// Chapter 1 is installed with the application; chapters 2 to 4 come from the pack, and one of them
// that fails to play is checked, repaired and played once more when it was damaged on disk.
class StoryViewController : public ContentPackViewController {
public:
    static void registerClass();

    StoryViewController();

    void viewDidLoad() override;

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
    std::shared_ptr<AppDelegate> appDelegate;

protected:
    std::vector<PackItem> packItems() override;

private:
    std::shared_ptr<StoryViewController> self();

    void playLocalVideo();
    void playDownloadedVideo();
    void playVideo(const QString& path, bool fromPack);
    void mendWhenItFails(Player& player);

    // The chosen chapter's title, for the desktop's media controls.
    QString m_chapterTitle;
};
