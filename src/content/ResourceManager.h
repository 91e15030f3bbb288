#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/KeyValueObserving.h"
#include "platform/packs/BundleResourceRequest.h"
#include "platform/packs/engine/PackFetchSettings.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// The one place that starts a fetch of on-demand resources, and the one that holds how they are
// fetched: the program entry hands it the settings the command line gives, a test its own. The
// caller keeps the returned request for as long as the fetched files must stay reachable. Main
// thread only. Its floor (content, gate, app) has no error type of its own: it passes on the
// platform's Error as it came.
class ResourceManager {
public:
    // Created on first use, once, even when two threads get there together; never destroyed.
    static ResourceManager& shared();

    ResourceManager(const ResourceManager&) = delete;
    ResourceManager& operator=(const ResourceManager&) = delete;

    // Fetches the tag at urgent priority. The observer (if any) hears the progress's
    // "fractionCompleted" from now on, starting with one notification during this call. When the
    // fetch ends, on the main queue: the observer is removed, then exactly one of the callbacks
    // runs. Until then the observer and the request are kept alive. Call it on the main thread.
    std::shared_ptr<BundleResourceRequest>
    requestResources(const QString& tag, std::shared_ptr<KeyValueObserving> observer,
                     std::function<void()> onSuccess, std::function<void(const Error&)> onFailure);

    // How every later request fetches; until set (or after none is set), PackFetchSettings::
    // standard() as the next request finds it.
    void setFetchSettings(std::optional<PackFetchSettings> settings);
    const PackFetchSettings& fetchSettings();

    // Checks the tag's installed files named in `names` ("KelChapter2.mp4"; every file of the
    // installed version when empty) against their manifest and fetches the damaged ones again
    // (PackCheck): for a file that failed to play, or a parent's check of a pack. `onChecked` runs
    // once, on the main queue, with the files found damaged and those repaired. Until then it is
    // kept alive. Call it on the main thread.
    void checkResources(const QString& tag, const QStringList& names,
                        std::function<void(const PackCheckResult&)> onChecked);

private:
    ResourceManager() = default;

    std::optional<PackFetchSettings> m_settings;
};
