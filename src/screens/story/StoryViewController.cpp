/*
 * Starts the fetch of the video pack on loading, then turns a pressed button's tag into a chapter
 * file and plays it. playChapter stores the file name and title in members, which the later steps
 * read, and looks the file up in the main bundle for chapter 1 or in the request's bundle for the
 * others. Both ways meet in playVideo, which presents the player and listens for the end of the
 * item to close it again.
 */
#include "screens/story/StoryViewController.h"

#include "app/AppDelegate.h"
#include "gate/ExternalLinks.h"
#include "gate/GatedLink.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"
#include "platform/media/PlayerViewController.h"
#include "platform/packs/BundleResourceRequest.h"
#include "platform/ui/Button.h"
#include "platform/ui/Storyboard.h"
#include "screens/story/ChapterCatalogue.h"

namespace {
const QString videoTag = QStringLiteral("Video");
const QString videoType = QStringLiteral("mp4");

} // namespace

void StoryViewController::registerClass() {
    // The action names are matched as text, and packItems searches for "playChapter:" too, so a
    // renamed action has to change in both places.
    defineScreen<StoryViewController>(QStringLiteral("ViewController"))
        .action(QStringLiteral("playChapter:"), &StoryViewController::playChapter)
        .action(QStringLiteral("facebookButtonPressed:"),
                &StoryViewController::facebookButtonPressed)
        .action(QStringLiteral("newPartOutNowButtonPressed:"),
                &StoryViewController::newPartOutNowButtonPressed);
}

// The application's delegate must be in place before this screen is made: requireShared stops the
// process when it is missing or of another class.
StoryViewController::StoryViewController()
    : ContentPackViewController(QStringLiteral("Downloading the story: %p %"),
                                QStringLiteral("Still downloading"))
    , appDelegate(AppDelegate::requireShared("ViewController")) {}

// Works only while a shared_ptr owns the screen, so it can't be called from the constructor.
std::shared_ptr<StoryViewController> StoryViewController::self() {
    return std::static_pointer_cast<StoryViewController>(shared_from_this());
}

void StoryViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    downloadResources(videoTag);
}

// Chapter 1 comes with the application: only the others wait for the pack.
std::vector<ContentPackViewController::PackItem> StoryViewController::packItems() {
    std::vector<PackItem> items;
    // The list follows the buttons found in the view: tags 0 to 3 give three items, KelChapter2 to
    // KelChapter4.
    for (Button* button : Storyboard::buttonsSending(view(), QStringLiteral("playChapter:"))) {
        const QString name = chapterVideoName(button->tag());
        if (name != QStringLiteral("KelChapter1"))
            items.push_back({button, name, videoType});
    }
    return items;
}

void StoryViewController::playChapter(Button* sender) {
    // Both members are set before the lookup, because the lambda and the methods it calls read
    // them.
    videoName = chapterVideoName(sender->tag());
    m_chapterTitle = chapterTitle(sender->tag());
    runLookupStep([this] {
        if (videoName == QStringLiteral("KelChapter1"))
            playLocalVideo();
        else
            playDownloadedVideo();
    });
}

void StoryViewController::playLocalVideo() {
    const auto path = Bundle::mainBundle().pathForResource(*videoName, videoType);
    // Leaves through the lambda given to runLookupStep, before a player is made.
    if (!path)
        throw AppError::invalidResource(*videoName, videoType);
    playVideo(*path, /*fromPack=*/false);
}

void StoryViewController::playDownloadedVideo() {
    const auto path = request->bundle().pathForResource(*videoName, videoType);
    if (!path) {
        // The alert and the new fetch come before the throw, since nothing after it runs; the
        // throw keeps playVideo from being reached without a path.
        presentOKAlert(QStringLiteral("We won't be long!"), QStringLiteral("Story downloading!"),
                       AlertAction::Style::Default);
        fetchAgainIfFailed();
        throw AppError::invalidResource(*videoName, videoType);
    }
    playVideo(*path, /*fromPack=*/true);
}

void StoryViewController::playVideo(const QString& path, bool fromPack) {
    auto player = Player::initWithURL(QUrl::fromLocalFile(path));
    // Set before playback starts, so that a failure at the very beginning already finds it. The
    // installed chapter gets no mending.
    if (fromPack)
        mendWhenItFails(*player);
    // Registered for this player's item, so the end of playback is tied to the chapter being
    // opened.
    NotificationCenter::defaultCenter().addObserver(
        self(), &StoryViewController::playerDidFinishPlaying, Player::didPlayToEndTimeNotification,
        player->currentItem());
    auto playerScreen = std::make_shared<PlayerViewController>();
    playerScreen->setPlayer(player);
    playerScreen->setTitle(m_chapterTitle);
    // Playing starts in the completion handler, not while the player screen is still being
    // presented.
    presentViewController(playerScreen, true, [player] { player->play(); });
}

// A chapter of the pack that cannot be played may be damaged on disk: checked, and fetched again if
// so, it plays once repaired; otherwise the player says it can't be played, as it always did.
void StoryViewController::mendWhenItFails(Player& player) {
    // Copied now, for example "KelChapter2.mp4", because videoName changes with the next choice
    // while this player may still ask for its file.
    const QString fileName = *videoName + QLatin1Char('.') + videoType;
    player.setMending([weakSelf = std::weak_ptr<StoryViewController>(self()),
                       fileName](std::function<void(bool mended)> done) {
        // The handler holds the screen weakly and doesn't keep it alive. If the screen is gone,
        // the player still gets its answer, false, and isn't left waiting.
        if (auto strongSelf = weakSelf.lock())
            strongSelf->checkFailedFile(fileName, std::move(done));
        else
            done(false);
    });
}

void StoryViewController::playerDidFinishPlaying(const Notification&) {
    Console::print(QStringLiteral("Video Finished"));
    // The player screen may have been closed by hand before the end is reported; then there is
    // nothing to dismiss.
    if (auto presented = presentedViewController())
        presented->dismissViewControllerAnimated(true, nullptr);
}

void StoryViewController::facebookButtonPressed(Button*) {
    openGatedLink(facebookPageURL);
}

void StoryViewController::newPartOutNowButtonPressed(Button*) {
    openGatedLink(newPartOutNowURL);
}

void StoryViewController::openGatedLink(const QString& link) {
    GatedLink::openGatedLink(*this, link);
}

void StoryViewController::presentParentalGate() {
    GatedLink::presentParentalGate(*this);
}
