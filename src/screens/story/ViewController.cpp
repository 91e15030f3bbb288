/*
 * Fetches the video pack with a progress bar and plays the chapter whose button is pressed. The
 * request reports back in two ways: its callbacks hide the bar and show a storage error, and
 * observeValueForKeyPath moves the bar on the main queue. playChapter stores the file name, looks
 * it up in the main bundle or in the request's bundle, and writes a failed lookup to the console.
 * A found file goes to playVideo, whose player screen is dismissed when the item ends.
 */
#include "screens/story/ViewController.h"

#include "app/AppDelegate.h"
#include "content/ResourceManager.h"
#include "gate/ExternalLinks.h"
#include "gate/GatedLink.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/Progress.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"
#include "platform/media/PlayerViewController.h"
#include "platform/packs/BundleResourceRequest.h"
#include "platform/packs/OnDemandResourceErrors.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/ViewControllerClass.h"
#include "screens/story/ChapterCatalogue.h"

#include <exception>

namespace story {

namespace {
const QString videoTag = QStringLiteral("Video");
const QString videoType = QStringLiteral("mp4");

// Builds the alert without presenting it. The OK action has no handler, so pressing it runs no
// code of this screen.
std::shared_ptr<AlertController> okAlert(const QString& title, const QString& message,
                                         AlertAction::Style okStyle) {
    auto alert =
        AlertController::alertControllerWithTitle(title, message, AlertController::Style::Alert);
    alert->addAction(AlertAction::actionWithTitle(QStringLiteral("OK"), okStyle, nullptr));
    return alert;
}
} // namespace

void ViewController::registerClass() {
    // The outlet and action names are matched as text. The progressView outlet has to be connected
    // before viewDidLoad, which shows the bar at once.
    ViewControllerClass::define<ViewController>(QStringLiteral("ViewController"))
        .outlet(QStringLiteral("progressView"), &ViewController::progressView)
        .action(QStringLiteral("playChapter:"), &ViewController::playChapter)
        .action(QStringLiteral("facebookButtonPressed:"), &ViewController::facebookButtonPressed)
        .action(QStringLiteral("newPartOutNowButtonPressed:"),
                &ViewController::newPartOutNowButtonPressed);
}

ViewController::ViewController()
    : appDelegate(AppDelegate::requireShared("ViewController")) {}

// Needs a shared_ptr that already owns the screen, so the constructor can't use it.
std::shared_ptr<ViewController> ViewController::self() {
    return std::static_pointer_cast<ViewController>(shared_from_this());
}

// The leading :: is needed to reach the platform's base class: inside this class the plain name
// means the class itself, and the call would recurse without end.
void ViewController::viewDidLoad() {
    ::ViewController::viewDidLoad();
    downloadResources(videoTag);
}

void ViewController::didReceiveMemoryWarning() {
    ::ViewController::didReceiveMemoryWarning();
}

void ViewController::downloadResources(const QString& tag) {
    // Shown before the request is made, so that a callback arriving at once still hides it
    // afterwards.
    progressView->setHidden(false);
    // The callbacks hold the screen weakly: a fetch that outlasts the screen doesn't keep it
    // alive, and its result is dropped.
    std::weak_ptr<ViewController> weakSelf = self();
    request = ResourceManager::shared().requestResources(
        tag, self(),
        [weakSelf] {
            if (auto strongSelf = weakSelf.lock())
                strongSelf->progressView->setHidden(true);
        },
        [weakSelf](const Error& error) {
            // The bar goes first, so the alert doesn't appear over a download that has ended. The
            // pointer is locked again for the alert, which is skipped if the screen has gone by
            // then.
            if (auto strongSelf = weakSelf.lock())
                strongSelf->progressView->setHidden(true);
            if (auto strongSelf = weakSelf.lock())
                strongSelf->showDownloadError(error);
        });
}

void ViewController::observeValueForKeyPath(const std::optional<QString>& keyPath,
                                            const std::shared_ptr<Progress>& object,
                                            const QVariantMap&, void* context) {
    // Takes only changes of the completed fraction observed without a context; a missing key path
    // is ignored as well.
    if (context != nullptr || !keyPath || *keyPath != Progress::fractionCompletedKeyPath)
        return;
    // Widgets may be touched only on the main thread, so the update is queued there. The block
    // owns the screen and the progress object until it has run, and reads the fraction then, not
    // when the change was reported.
    OperationQueue::mainQueue().addOperationWithBlock([strongSelf = self(), object] {
        strongSelf->progressView->setProgress(static_cast<float>(object->fractionCompleted()));
    });
}

void ViewController::showDownloadError(const Error& error) {
    // Other errors end without an alert: the bar is hidden and the user is told nothing.
    if (error.code() != OnDemandResourceErrors::OutOfSpace)
        return;
    presentViewController(
        okAlert(QStringLiteral("Not Enough Space"),
                QStringLiteral("You don't have enough storage left to download this resource."),
                AlertAction::Style::Cancel),
        true, nullptr);
}

void ViewController::playChapter(Button* sender) {
    videoName = chapterVideoName(sender->tag());
    // Neither lookup returns a result: a missing file is reported by throwing, and both kinds of
    // failure end here instead of leaving the button's action. Tag 2 without its file prints
    // "Could not find resource KelChapter3.mp4".
    try {
        if (videoName == QStringLiteral("KelChapter1"))
            playLocalVideo();
        else
            playDownloadedVideo();
    } catch (const AppError& error) {
        Console::printDebug(QStringLiteral("Could not find resource ") + error.name +
                            QLatin1Char('.') + error.type);
    } catch (...) {
        Console::printDebug(QStringLiteral("Generic error"));
    }
}

// Reads videoName without a check, so playChapter must have set it first.
void ViewController::playLocalVideo() {
    const auto path = Bundle::mainBundle().pathForResource(*videoName, videoType);
    if (!path)
        throw AppError::invalidResource(*videoName, videoType);
    playVideo(*path);
}

void ViewController::playDownloadedVideo() {
    const auto path = request->bundle().pathForResource(*videoName, videoType);
    // No path means the file isn't in the pack's bundle yet. The alert has to be presented before
    // the throw, which ends the method.
    if (!path) {
        presentViewController(okAlert(QStringLiteral("We won't be long!"),
                                      QStringLiteral("Story downloading!"),
                                      AlertAction::Style::Default),
                              true, nullptr);
        throw AppError::invalidResource(*videoName, videoType);
    }
    playVideo(*path);
}

void ViewController::playVideo(const QString& path) {
    auto player = Player::initWithURL(QUrl::fromLocalFile(path));
    // The observer is added before playback starts, so the end of even a very short item is not
    // missed.
    NotificationCenter::defaultCenter().addObserver(self(), &ViewController::playerDidFinishPlaying,
                                                    Player::didPlayToEndTimeNotification,
                                                    player->currentItem());
    auto playerScreen = std::make_shared<PlayerViewController>();
    playerScreen->setPlayer(player);
    // The completion handler captures the player and starts it once its screen has been presented.
    presentViewController(playerScreen, true, [player] { player->play(); });
}

void ViewController::playerDidFinishPlaying(const Notification&) {
    Console::print(QStringLiteral("Video Finished"));
    // Nothing is presented any more if the player was closed before its end was reported.
    if (auto presented = presentedViewController())
        presented->dismissViewControllerAnimated(true, nullptr);
}

void ViewController::facebookButtonPressed(Button*) {
    openGatedLink(facebookPageURL);
}

void ViewController::newPartOutNowButtonPressed(Button*) {
    openGatedLink(newPartOutNowURL);
}

void ViewController::openGatedLink(const QString& link) {
    GatedLink::openGatedLink(*this, link);
}

void ViewController::presentParentalGate() {
    GatedLink::presentParentalGate(*this);
}

} // namespace story
