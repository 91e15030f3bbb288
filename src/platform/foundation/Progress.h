#pragma once

#include "platform/foundation/KeyValueObserving.h"

#include <QMutex>
#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

// The progress of a piece of work, as a fraction from 0.0 to 1.0, observable by key path
// "fractionCompleted". Keep it in a std::shared_ptr: observers receive it as the observed object.
//
// `fractionCompleted` may be read from any thread. Observers are held weakly and told on the
// thread that changes the fraction (the initial notification on the registering thread, during
// `addObserver`). Changes are coalesced so that observers hear at most about 60 a second; the
// last change of a burst still arrives (on the changing thread's event loop), and 1.0 always
// arrives at once. The observer list is guarded by a mutex that is never held while an observer
// runs, so an observer may add or remove observers.
class Progress : public std::enable_shared_from_this<Progress> {
public:
    static inline const QString fractionCompletedKeyPath = QStringLiteral("fractionCompleted");

    Progress() = default;
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    double fractionCompleted() const { return m_fraction.load(std::memory_order_acquire); }

    // Clamps to 0.0..1.0; setting the current value again tells no one.
    void setFractionCompleted(double fraction);

    // Only "fractionCompleted" can be observed; another key path is refused with a warning.
    void addObserver(std::shared_ptr<KeyValueObserving> observer, const QString& keyPath,
                     int options, void* context);

    // Ends every registration of that observer for that key path. A notification already being
    // delivered on another thread may still finish.
    void removeObserver(KeyValueObserving* observer, const QString& keyPath);

private:
    using Clock = std::chrono::steady_clock;

    struct Registration {
        std::weak_ptr<KeyValueObserving> observer;
        const KeyValueObserving* address;
        int options;
        void* context;
        std::shared_ptr<std::atomic<bool>> active;
    };

    void notify(const Registration& registration, double fraction);
    void notifyAll(double fraction);
    void deliverPendingChange();
    void scheduleDelivery(Clock::duration delay);

    std::atomic<double> m_fraction{0.0};

    QMutex m_mutex;
    std::vector<Registration> m_registrations;
    Clock::time_point m_lastDelivery{};
    double m_deliveredFraction = 0.0;
    bool m_deliveryScheduled = false;
};
