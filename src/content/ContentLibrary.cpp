#include "content/ContentLibrary.h"

#include "content/ResourceManager.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/packs/PackWorker.h"
#include "platform/packs/engine/PackFetchSettings.h"

namespace {
// A callback for the download thread that calls `completion` on the main queue with what it is
// given, moving it there so that whatever it holds is let go on the main thread.
template <class Answer>
std::function<void(const Answer&)> onMainQueue(std::function<void(const Answer&)> completion) {
    return [completion = std::move(completion)](const Answer& answer) mutable {
        OperationQueue::mainQueue().addOperationWithBlock(
            [completion = std::move(completion), answer] { completion(answer); });
    };
}
} // namespace

void ContentLibrary::statusOf(const QString& tag,
                              std::function<void(const PackStatus&)> completion) {
    PackWorker::shared().status(tag, ResourceManager::shared().fetchSettings(),
                                onMainQueue<PackStatus>(std::move(completion)));
}

void ContentLibrary::remove(
    const QString& tag, std::function<void(const std::optional<PackStore::Removal>&)> completion) {
    PackWorker::shared().remove(
        tag, ResourceManager::shared().fetchSettings(),
        onMainQueue<std::optional<PackStore::Removal>>(std::move(completion)));
}

QUrl ContentLibrary::contentServer() {
    return ResourceManager::shared().fetchSettings().contentURL;
}

QString ContentLibrary::folder() {
    return ResourceManager::shared().fetchSettings().cacheDirectory;
}
