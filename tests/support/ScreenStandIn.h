#pragma once

#include "platform/foundation/KeyValueObserving.h"

#include <QThread>

#include <atomic>
#include <memory>

// Stands in for a screen that fetches: it can observe a progress, and it notes the thread it is
// destroyed on, which must be the main thread, where a screen's widgets live.
class ScreenStandIn : public KeyValueObserving {
public:
    // Set once the stand-in is gone; read from any thread.
    using DestroyedOn = std::shared_ptr<std::atomic<QThread*>>;

    // A stand-in and where it will note its end.
    static std::pair<std::shared_ptr<ScreenStandIn>, DestroyedOn> make();

    explicit ScreenStandIn(DestroyedOn destroyedOn);
    ~ScreenStandIn() override;

    void observeValueForKeyPath(const std::optional<QString>& keyPath,
                                const std::shared_ptr<Progress>& object, const QVariantMap& change,
                                void* context) override;

private:
    DestroyedOn m_destroyedOn;
};
