#include "screens/story/StoryViewController.h"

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

namespace {
const QString videoTag = QStringLiteral("Video");
const QString videoType = QStringLiteral("mp4");

std::shared_ptr<AlertController> okAlert(const QString& title, const QString& message,
                                         AlertAction::Style okStyle) {
    auto alert =
        AlertController::alertControllerWithTitle(title, message, AlertController::Style::Alert);
    alert->addAction(AlertAction::actionWithTitle(QStringLiteral("OK"), okStyle, nullptr));
    return alert;
}
} // namespace

void StoryViewController::registerClass() {
    ViewControllerClass::define<StoryViewController>(QStringLiteral("ViewController"))
        .outlet(QStringLiteral("progressView"), &StoryViewController::progressView)
        .action(QStringLiteral("playChapter:"), &StoryViewController::playChapter)
        .action(QStringLiteral("facebookButtonPressed:"),
                &StoryViewController::facebookButtonPressed)
        .action(QStringLiteral("newPartOutNowButtonPressed:"),
                &StoryViewController::newPartOutNowButtonPressed);
}

StoryViewController::StoryViewController()
    : appDelegate(AppDelegate::requireShared("ViewController")) {}

std::shared_ptr<StoryViewController> StoryViewController::self() {
    return std::static_pointer_cast<StoryViewController>(shared_from_this());
}

void StoryViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    downloadResources(videoTag);
}

void StoryViewController::downloadResources(const QString& tag) {
    progressView->setHidden(false);
    std::weak_ptr<StoryViewController> weakSelf = self();
    request = ResourceManager::shared().requestResources(
        tag, self(),
        [weakSelf] {
            if (auto strongSelf = weakSelf.lock())
                strongSelf->progressView->setHidden(true);
        },
        [weakSelf](const Error& error) {
            if (auto strongSelf = weakSelf.lock())
                strongSelf->progressView->setHidden(true);
            if (auto strongSelf = weakSelf.lock())
                strongSelf->showDownloadError(error);
        });
}

void StoryViewController::observeValueForKeyPath(const std::optional<QString>& keyPath,
                                                 const std::shared_ptr<Progress>& object,
                                                 const QVariantMap&, void* context) {
    if (context != nullptr || !keyPath || *keyPath != Progress::fractionCompletedKeyPath)
        return;
    OperationQueue::mainQueue().addOperationWithBlock([strongSelf = self(), object] {
        strongSelf->progressView->setProgress(static_cast<float>(object->fractionCompleted()));
    });
}

void StoryViewController::showDownloadError(const Error& error) {
    if (error.code() != OnDemandResourceErrors::OutOfSpace)
        return;
    presentViewController(
        okAlert(QStringLiteral("Not Enough Space"),
                QStringLiteral("You don't have enough storage left to download this resource."),
                AlertAction::Style::Cancel),
        true, nullptr);
}

void StoryViewController::playChapter(Button* sender) {
    videoName = chapterVideoName(sender->tag());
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

void StoryViewController::playLocalVideo() {
    const auto path = Bundle::mainBundle().pathForResource(*videoName, videoType);
    if (!path)
        throw AppError::invalidResource(*videoName, videoType);
    playVideo(*path);
}

void StoryViewController::playDownloadedVideo() {
    const auto path = request->bundle().pathForResource(*videoName, videoType);
    if (!path) {
        presentViewController(okAlert(QStringLiteral("We won't be long!"),
                                      QStringLiteral("Story downloading!"),
                                      AlertAction::Style::Default),
                              true, nullptr);
        throw AppError::invalidResource(*videoName, videoType);
    }
    playVideo(*path);
}

void StoryViewController::playVideo(const QString& path) {
    auto player = Player::initWithURL(QUrl::fromLocalFile(path));
    NotificationCenter::defaultCenter().addObserver(
        self(), &StoryViewController::playerDidFinishPlaying, Player::didPlayToEndTimeNotification,
        player->currentItem());
    auto playerScreen = std::make_shared<PlayerViewController>();
    playerScreen->setPlayer(player);
    presentViewController(playerScreen, true, [player] { player->play(); });
}

void StoryViewController::playerDidFinishPlaying(const Notification&) {
    Console::print(QStringLiteral("Video Finished"));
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
