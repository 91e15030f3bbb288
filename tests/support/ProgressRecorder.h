#pragma once

#include "platform/foundation/KeyValueObserving.h"

#include <QMutex>
#include <QThread>

#include <vector>

// An observer that records every progress notification it gets, from any thread.
class ProgressRecorder : public KeyValueObserving {
public:
    struct Notification {
        std::optional<QString> keyPath;
        const void* object;
        double fraction; // the "new" value, or -1 when absent
        void* context;
        QThread* thread;
    };

    void observeValueForKeyPath(const std::optional<QString>& keyPath,
                                const std::shared_ptr<Progress>& object, const QVariantMap& change,
                                void* context) override;

    std::vector<Notification> notifications() const;
    std::vector<double> fractions() const;
    std::size_t count() const;

private:
    mutable QMutex m_mutex;
    std::vector<Notification> m_notifications;
};
