#include "content/ResourceManager.h"

#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/Progress.h"

ResourceManager& ResourceManager::shared() {
    static ResourceManager* const instance = new ResourceManager;
    return *instance;
}

void ResourceManager::setFetchSettings(std::optional<PackFetchSettings> settings) {
    m_settings = std::move(settings);
}

const PackFetchSettings& ResourceManager::fetchSettings() {
    if (!m_settings)
        m_settings = PackFetchSettings::standard();
    return *m_settings;
}

std::shared_ptr<BundleResourceRequest>
ResourceManager::requestResources(const QString& tag, std::shared_ptr<KeyValueObserving> observer,
                                  std::function<void()> onSuccess,
                                  std::function<void(const Error&)> onFailure) {
    std::shared_ptr<BundleResourceRequest> request =
        BundleResourceRequest::initWithTags(QSet<QString>{tag}, fetchSettings());
    request->setLoadingPriority(BundleResourceRequest::LoadingPriorityUrgent);

    // The completion record: it keeps the observer and the request alive until the main-queue
    // operation has run. The completion itself only queues; the caller's current main-thread
    // work, including the registration below, always comes first. It moves the whole record into
    // the operation, so that the observer (a screen) is let go on the main thread, never on the
    // download thread that calls the completion.
    request->beginAccessingResourcesWithCompletionHandler(
        [observer, request, onSuccess = std::move(onSuccess),
         onFailure = std::move(onFailure)](const std::optional<Error>& error) mutable {
            OperationQueue::mainQueue().addOperationWithBlock(
                [observer = std::move(observer), request = std::move(request),
                 onSuccess = std::move(onSuccess), onFailure = std::move(onFailure), error] {
                    if (observer)
                        request->progress()->removeObserver(observer.get(),
                                                            Progress::fractionCompletedKeyPath);
                    if (error)
                        onFailure(*error);
                    else
                        onSuccess();
                });
        });

    if (observer)
        request->progress()->addObserver(
            observer, Progress::fractionCompletedKeyPath,
            KeyValueObservingOptionNew | KeyValueObservingOptionInitial, nullptr);
    return request;
}

void ResourceManager::checkResources(const QString& tag, const QStringList& names,
                                     std::function<void(const PackCheckResult&)> onChecked) {
    BundleResourceRequest::initWithTags(QSet<QString>{tag}, fetchSettings())
        ->checkResourcesWithCompletionHandler(
            names, [onChecked = std::move(onChecked)](const PackCheckResult& result) mutable {
                OperationQueue::mainQueue().addOperationWithBlock(
                    [onChecked = std::move(onChecked), result] { onChecked(result); });
            });
}
