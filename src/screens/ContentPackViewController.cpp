/*
 * Runs the life of one content pack's request for the screen that owns it. Downloading replaces
 * the request and ends in success or failure; a failure sets the retry timer, whose timeout starts
 * the download again with the same tag. The fetch state tells a press whether there is anything to
 * restart, and the count of failures sets the length of the pause. The button marks are worked out
 * from the current request's bundle, so they need a request to exist.
 */
#include "screens/ContentPackViewController.h"

#include "content/ResourceManager.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/Progress.h"
#include "platform/packs/BundleResourceRequest.h"
#include "platform/packs/engine/OnDemandResourceErrors.h"
#include "platform/ui/Button.h"

ContentPackViewController::ContentPackViewController(QString barValueFormat,
                                                     QString notHereYetDescription)
    : m_notHereYetDescription(std::move(notHereYetDescription))
    , m_barValueFormat(std::move(barValueFormat)) {
    m_retryTimer.setSingleShot(true);
    // The timer is a member and also the connection's context, so this lambda cannot run once the
    // screen is destroyed. It reads the tag when it fires, not when it is connected.
    QObject::connect(&m_retryTimer, &QTimer::timeout, &m_retryTimer,
                     [this] { downloadResources(m_tag); });
}

std::shared_ptr<ContentPackViewController> ContentPackViewController::self() {
    // shared_from_this needs a shared owner, so this cannot be used in the constructor.
    return std::static_pointer_cast<ContentPackViewController>(shared_from_this());
}

void ContentPackViewController::downloadResources(const QString& tag) {
    m_tag = tag;
    m_fetchState = FetchState::Running;
    // Let go first: a version left damaged is fetched again only once no request holds it.
    request.reset();
    // A press may start the fetch while a retry is due; left running, the timer would replace this
    // request with another.
    m_retryTimer.stop();
    progressView->setValueTextFormat(m_barValueFormat);
    progressView->setHidden(false);
    // Held weakly by both callbacks: an answer that comes after the screen has gone does nothing.
    std::weak_ptr<ContentPackViewController> weakSelf = self();
    request = ResourceManager::shared().requestResources(
        tag, self(),
        [weakSelf] {
            if (auto strongSelf = weakSelf.lock())
                strongSelf->fetchSucceeded();
        },
        [weakSelf](const Error& error) {
            if (auto strongSelf = weakSelf.lock())
                strongSelf->fetchFailed(error);
        });
    markWhatIsNotHereYet();
}

void ContentPackViewController::fetchSucceeded() {
    m_fetchState = FetchState::Succeeded;
    // The next failure begins again at the shortest pause.
    m_failuresInARow = 0;
    progressView->setHidden(true);
    markWhatIsNotHereYet();
}

void ContentPackViewController::fetchFailed(const Error& error) {
    m_fetchState = FetchState::Failed;
    // Counted before the pause is worked out, so the first failure passes 1. With the default
    // pauses, the third in a row waits 5 s doubled twice, 20 s, and the seventh reaches the limit
    // of 300 s.
    ++m_failuresInARow;
    progressView->setHidden(true);
    showDownloadError(error);
    // Out of space, fetching again by itself would only fill the disk's last bytes again and
    // again: the family frees some, then a press tries again.
    if (error.code() != OnDemandResourceErrors::OutOfSpace)
        m_retryTimer.start(fetchRetryPause(m_retryPauses, m_failuresInARow));
}

void ContentPackViewController::checkFailedFile(const QString& fileName,
                                                std::function<void(bool repaired)> done) {
    std::weak_ptr<ContentPackViewController> weakSelf = self();
    ResourceManager::shared().checkResources(
        m_tag, {fileName}, [weakSelf, fileName, done](const PackCheckResult& result) {
            auto strongSelf = weakSelf.lock();
            // Removed as damaged, the file is missing from the version now: it is fetched again.
            if (strongSelf && result.wasDamaged(fileName) && !result.wasRepaired(fileName)) {
                // Counts as one more failure in a row and sets the retry. It does not touch the
                // marks, so they are renewed after it.
                strongSelf->fetchFailed(*result.error);
                strongSelf->markWhatIsNotHereYet();
            }
            // Called even when the screen has gone, and with false also for a file that was found
            // whole.
            done(result.wasRepaired(fileName));
        });
}

void ContentPackViewController::fetchAgainIfFailed() {
    // A fetch still running is left alone, so repeated presses do not start it over.
    if (m_fetchState == FetchState::Failed)
        downloadResources(m_tag);
}

std::optional<std::chrono::milliseconds> ContentPackViewController::scheduledRetryPause() const {
    if (!m_retryTimer.isActive())
        return std::nullopt;
    return m_retryTimer.intervalAsDuration();
}

void ContentPackViewController::markWhatIsNotHereYet() {
    for (const PackItem& item : packItems()) {
        if (request->bundle().pathForResource(item.name, item.type))
            item.button->clearNotHereYetMark();
        else
            item.button->markNotHereYet(m_notHereYetDescription);
    }
}

void ContentPackViewController::observeValueForKeyPath(const std::optional<QString>& keyPath,
                                                       const std::shared_ptr<Progress>& object,
                                                       const QVariantMap&, void* context) {
    if (context != nullptr || !keyPath || *keyPath != Progress::fractionCompletedKeyPath)
        return;
    // The bar is touched on the main queue only. The block keeps the screen alive until it has
    // run, and reads the fraction then, so a late block shows the newest value.
    OperationQueue::mainQueue().addOperationWithBlock([strongSelf = self(), object] {
        strongSelf->progressView->setProgress(static_cast<float>(object->fractionCompleted()));
    });
}

void ContentPackViewController::showDownloadError(const Error& error) {
    // Other failures stay silent, since the timer tries those again without the family's help.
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
        // For the name "song" and the type "mp3" the line ends in "song.mp3".
        Console::printDebug(QStringLiteral("Could not find resource ") + error.name +
                            QLatin1Char('.') + error.type);
    } catch (...) {
        Console::printDebug(QStringLiteral("Generic error"));
    }
}
