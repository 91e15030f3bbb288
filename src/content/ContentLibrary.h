#pragma once

#include "platform/packs/PackStatus.h"
#include "platform/packs/engine/PackStore.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// The content packs on this computer as a grown-up manages them: how each stands, and their
// removal, in the application's cache and from its content server. The work is done on the
// download thread; the answer comes on the main queue, where the callback is also let go. Call it
// on the main thread.
class ContentLibrary {
public:
    static void statusOf(const QString& tag, std::function<void(const PackStatus&)> completion);
    // Removes what the cache keeps of the tag (PackStore::removeAll); none while a fetch of the
    // tag holds it.
    static void remove(const QString& tag,
                       std::function<void(const std::optional<PackStore::Removal>&)> completion);

    static QUrl contentServer();
    static QString folder();
};
