#pragma once

#include "platform/foundation/KeyValueObserving.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Outlet.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/ViewControllerClass.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class BundleResourceRequest;
class Error;

// A screen whose media comes in a content pack (the story's chapters, the songs): it fetches the
// pack, shows the fetch on its progress bar and hides the bar when the fetch ends; a fetch that ran
// out of storage tells the family so. A file asked for before it is there is not an error the
// child sees: it is written to the console.
class ContentPackViewController : public ViewController, public KeyValueObserving {
public:
    // Raised by the lookup steps when a file is not reachable.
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

    std::shared_ptr<BundleResourceRequest> request;
    Outlet<ProgressView> progressView;

protected:
    // Starts a screen's storyboard table with the progress bar every such screen has.
    template <class Screen>
    static ViewControllerClass::Definition<Screen> defineScreen(const QString& name) {
        return ViewControllerClass::define<Screen>(name).template outlet<ProgressView>(
            QStringLiteral("progressView"), &ContentPackViewController::progressView);
    }

    void downloadResources(const QString& tag);
    void showDownloadError(const Error& error);
    void presentOKAlert(const QString& title, const QString& message, AlertAction::Style okStyle);
    // Runs a step that looks up and plays a file: an AppError, or any other failure, ends it with
    // a console line only.
    static void runLookupStep(const std::function<void()>& step);

private:
    std::shared_ptr<ContentPackViewController> self();
};
