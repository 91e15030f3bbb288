#pragma once

#include "platform/foundation/KeyValueObserving.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Outlet.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/ViewControllerClass.h"
#include "screens/FetchRetryPauses.h"

#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class BundleResourceRequest;
class Button;
class Error;

// A screen whose media comes in a content pack (the story's chapters, the songs): it fetches the
// pack, shows the fetch on its progress bar and hides the bar when the fetch ends; a fetch that ran
// out of storage tells the family so. A failed fetch is tried again: by itself after a pause that
// grows with each failure in a row, and at once when the child asks for something not here yet;
// after running out of storage only at such a press, since the disk must be freed first. The
// buttons of the pack's files are marked until their file is there. A file of the pack that fails
// to play is checked against the pack's manifest and, when damaged, fetched again; one that cannot
// be repaired leaves the pack to be fetched again, as after a failed fetch. A file asked for before
// it is there is not an error the child sees: it is written to the console.
//
// Main thread only, like every screen. The retry timer belongs to the screen: a screen that has
// gone fetches nothing more.
class ContentPackViewController : public ViewController, public KeyValueObserving {
public:
    // Raised by the lookup steps when a file is not reachable: the screens' one error type, which
    // never leaves the screen; what fails below them arrives as the platform's Error.
    struct AppError {
        enum class Case { invalidResource };
        Case kind;
        QString name;
        QString type;

        static AppError invalidResource(QString name, QString type) {
            return AppError{Case::invalidResource, std::move(name), std::move(type)};
        }
    };

    void observeValueForKeyPath(const std::optional<QString>& keyPath,
                                const std::shared_ptr<Progress>& object, const QVariantMap& change,
                                void* context) override;

    // The pauses before fetching again by itself; set before the view loads.
    void setFetchRetryPauses(const FetchRetryPauses& pauses) { m_retryPauses = pauses; }
    // The pause before the next automatic fetch, while one is due.
    std::optional<std::chrono::milliseconds> scheduledRetryPause() const;

    std::shared_ptr<BundleResourceRequest> request;
    Outlet<ProgressView> progressView;

protected:
    // A button that plays a file of the pack, and that file.
    struct PackItem {
        Button* button;
        QString name;
        QString type;
    };

    // `barValueFormat` is what the bar reads out ("%p" the percentage); `notHereYetDescription`
    // what a button of a file still on its way reads out.
    ContentPackViewController(QString barValueFormat, QString notHereYetDescription);

    // The buttons of the pack's files, with their files; read once the view has loaded.
    virtual std::vector<PackItem> packItems() = 0;

    // Starts a screen's storyboard table with the progress bar every such screen has.
    template <class Screen>
    static ViewControllerClass::Definition<Screen> defineScreen(const QString& name) {
        return ViewControllerClass::define<Screen>(name).template outlet<ProgressView>(
            QStringLiteral("progressView"), &ContentPackViewController::progressView);
    }

    void downloadResources(const QString& tag);
    void showDownloadError(const Error& error);
    void presentOKAlert(const QString& title, const QString& message, AlertAction::Style okStyle);
    // A press of something not here yet: after a failed fetch, the fetch begins again at once.
    void fetchAgainIfFailed();
    // A file of the pack (its name with its type) that failed to play: `done` hears, on the main
    // thread, whether it was damaged and has been repaired, and may then play it once more.
    void checkFailedFile(const QString& fileName, std::function<void(bool repaired)> done);
    // Runs a step that looks up and plays a file: an AppError, or any other failure, ends it with
    // a console line only.
    static void runLookupStep(const std::function<void()>& step);

private:
    enum class FetchState { NotBegun, Running, Succeeded, Failed };

    std::shared_ptr<ContentPackViewController> self();
    void fetchSucceeded();
    void fetchFailed(const Error& error);
    void markWhatIsNotHereYet();

    const QString m_notHereYetDescription;
    const QString m_barValueFormat;
    QString m_tag;
    FetchState m_fetchState = FetchState::NotBegun;
    int m_failuresInARow = 0;
    FetchRetryPauses m_retryPauses;
    QTimer m_retryTimer;
};
