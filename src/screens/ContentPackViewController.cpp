#include "screens/ContentPackViewController.h"

#include "content/ResourceManager.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/Progress.h"
#include "platform/packs/BundleResourceRequest.h"
#include "platform/packs/OnDemandResourceErrors.h"

std::shared_ptr<ContentPackViewController> ContentPackViewController::self() {
    return std::static_pointer_cast<ContentPackViewController>(shared_from_this());
}

void ContentPackViewController::downloadResources(const QString& tag) {
    progressView->setHidden(false);
    std::weak_ptr<ContentPackViewController> weakSelf = self();
    request = ResourceManager::shared().requestResources(
        tag, self(),
        [weakSelf] {
            if (auto strongSelf = weakSelf.lock())
                strongSelf->progressView->setHidden(true);
        },
        [weakSelf](const Error& error) {
            if (auto strongSelf = weakSelf.lock()) {
                strongSelf->progressView->setHidden(true);
                strongSelf->showDownloadError(error);
            }
        });
}

void ContentPackViewController::observeValueForKeyPath(const std::optional<QString>& keyPath,
                                                       const std::shared_ptr<Progress>& object,
                                                       const QVariantMap&, void* context) {
    if (context != nullptr || !keyPath || *keyPath != Progress::fractionCompletedKeyPath)
        return;
    OperationQueue::mainQueue().addOperationWithBlock([strongSelf = self(), object] {
        strongSelf->progressView->setProgress(static_cast<float>(object->fractionCompleted()));
    });
}

void ContentPackViewController::showDownloadError(const Error& error) {
    if (error.code() != OnDemandResourceErrors::OutOfSpace)
        return;
    presentOKAlert(QStringLiteral("Not Enough Space"),
                   QStringLiteral("You don't have enough storage left to download this resource."),
                   AlertAction::Style::Cancel);
}

void ContentPackViewController::presentOKAlert(const QString& title, const QString& message,
                                               AlertAction::Style okStyle) {
    auto alert =
        AlertController::alertControllerWithTitle(title, message, AlertController::Style::Alert);
    alert->addAction(AlertAction::actionWithTitle(QStringLiteral("OK"), okStyle, nullptr));
    presentViewController(alert, true, nullptr);
}

void ContentPackViewController::runLookupStep(const std::function<void()>& step) {
    try {
        step();
    } catch (const AppError& error) {
        Console::printDebug(QStringLiteral("Could not find resource ") + error.name +
                            QLatin1Char('.') + error.type);
    } catch (...) {
        Console::printDebug(QStringLiteral("Generic error"));
    }
}
