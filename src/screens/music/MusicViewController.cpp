#include "screens/music/MusicViewController.h"

#include "content/ResourceManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/Progress.h"
#include "platform/foundation/Timer.h"
#include "platform/media/AudioPlayer.h"
#include "platform/packs/BundleResourceRequest.h"
#include "platform/packs/OnDemandResourceErrors.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/ViewControllerClass.h"
#include "screens/music/TrackCatalogue.h"
#include "screens/music/TrackPosition.h"

#include <QLabel>

#include <exception>

namespace {
constexpr double positionTimerInterval = 1.0;

std::shared_ptr<AlertController> okAlert(const QString& title, const QString& message,
                                         AlertAction::Style okStyle) {
    auto alert =
        AlertController::alertControllerWithTitle(title, message, AlertController::Style::Alert);
    alert->addAction(AlertAction::actionWithTitle(QStringLiteral("OK"), okStyle, nullptr));
    return alert;
}
} // namespace

void MusicViewController::registerClass() {
    ViewControllerClass::define<MusicViewController>(QStringLiteral("MusicViewController"))
        .outlet(QStringLiteral("track1Button"), &MusicViewController::track1Button)
        .outlet(QStringLiteral("track2Button"), &MusicViewController::track2Button)
        .outlet(QStringLiteral("track3Button"), &MusicViewController::track3Button)
        .outlet(QStringLiteral("track4Button"), &MusicViewController::track4Button)
        .outlet(QStringLiteral("track5Button"), &MusicViewController::track5Button)
        .outlet(QStringLiteral("track6Button"), &MusicViewController::track6Button)
        .outlet(QStringLiteral("track7Button"), &MusicViewController::track7Button)
        .outlet(QStringLiteral("track8Button"), &MusicViewController::track8Button)
        .outlet(QStringLiteral("backButton"), &MusicViewController::backButton)
        .outlet(QStringLiteral("stopButton"), &MusicViewController::stopButton)
        .outlet(QStringLiteral("trackTitleLabel"), &MusicViewController::trackTitleLabel)
        .outlet(QStringLiteral("trackPositionLabel"), &MusicViewController::trackPositionLabel)
        .outlet(QStringLiteral("progressView"), &MusicViewController::progressView)
        .action(QStringLiteral("trackSelected:"), &MusicViewController::trackSelected)
        .action(QStringLiteral("stopMusic:"), &MusicViewController::stopMusic);
}

MusicViewController::MusicViewController()
    : audioPlayer(std::make_unique<AudioPlayer>()) {}

MusicViewController::~MusicViewController() = default;

std::shared_ptr<MusicViewController> MusicViewController::self() {
    return std::static_pointer_cast<MusicViewController>(shared_from_this());
}

void MusicViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    stopButton->setHidden(true);
    trackTitleLabel->setHidden(true);
    trackPositionLabel->setHidden(true);
    downloadResources(trackCollectionTag);
}

void MusicViewController::downloadResources(const QString& tag) {
    progressView->setHidden(false);
    std::weak_ptr<MusicViewController> weakSelf = self();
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

void MusicViewController::observeValueForKeyPath(const std::optional<QString>& keyPath,
                                                 const std::shared_ptr<Progress>& object,
                                                 const QVariantMap&, void* context) {
    if (context != nullptr || !keyPath || *keyPath != Progress::fractionCompletedKeyPath)
        return;
    OperationQueue::mainQueue().addOperationWithBlock([strongSelf = self(), object] {
        strongSelf->progressView->setProgress(static_cast<float>(object->fractionCompleted()));
    });
}

void MusicViewController::showDownloadError(const Error& error) {
    if (error.code() != OnDemandResourceErrors::OutOfSpace)
        return;
    presentViewController(
        okAlert(QStringLiteral("Not Enough Space"),
                QStringLiteral("You don't have enough storage left to download this resource."),
                AlertAction::Style::Cancel),
        true, nullptr);
}

void MusicViewController::trackSelected(Button* sender) {
    const Track track = trackForTag(sender->tag());
    audioFileName = track.audioFileName;
    audioName = track.audioName;
    try {
        playSelectedTrack();
    } catch (const AppError& error) {
        Console::printDebug(QStringLiteral("Could not find resource ") + error.name +
                            QLatin1Char('.') + error.type);
    } catch (const std::exception&) {
        Console::printDebug(QStringLiteral("Generic error"));
    }
}

void MusicViewController::playSelectedTrack() {
    const auto url = request->bundle().URLForResource(*audioFileName, trackFileExtension);
    if (url) {
        playAudio(*url);
        return;
    }
    presentViewController(okAlert(QStringLiteral("We won't be long!"),
                                  QStringLiteral("Music downloading!"),
                                  AlertAction::Style::Default),
                          true, nullptr);
    throw AppError::invalidResource(*audioFileName, trackFileExtension);
}

void MusicViewController::playAudio(const QUrl& url) {
    std::optional<Error> error;
    auto player = AudioPlayer::initWithContentsOfURL(url, &error);
    if (!player) {
        Console::printDebug(QStringLiteral("Unable to find resource"));
        return;
    }
    audioPlayer = std::move(player);
    audioPlayer->play();
    isPlaying = true;
    stopButton->setHidden(false);
    trackTitleLabel->setHidden(false);
    trackTitleLabel->setText(QStringLiteral("Now playing: ") + *audioName);
    trackPositionLabel->setHidden(false);
    startPositionTimer();
}

void MusicViewController::updateTime() {
    trackPositionLabel->setText(trackPositionText(audioPlayer->currentTime()));
}

void MusicViewController::stopMusic(Button*) {
    stopPlayback();
}

void MusicViewController::viewDidDisappear(bool) {
    if (isPlaying)
        stopPlayback();
}

void MusicViewController::stopPlayback() {
    audioPlayer->stop();
    audioPlayer->setCurrentTime(0);
    isPlaying = false;
    trackTitleLabel->setText(QString());
    trackPositionLabel->setHidden(true);
    stopButton->setHidden(true);
    endPositionTimer();
}

// One position timer at most: each holds this screen and would otherwise tick for ever.
void MusicViewController::startPositionTimer() {
    endPositionTimer();
    timer = Timer::scheduledTimerWithTimeInterval(
        positionTimerInterval, self(), &MusicViewController::updateTime, QVariant(), true);
}

void MusicViewController::endPositionTimer() {
    if (timer)
        timer->invalidate();
}
