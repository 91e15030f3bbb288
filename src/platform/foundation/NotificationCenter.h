#pragma once

#include "platform/foundation/Notification.h"

#include <QMutex>

#include <functional>
#include <memory>
#include <vector>

// Delivers posted notifications to the observers registered for their name and sender. Observers
// and senders are held weakly: a destroyed observer is never called, and a registration for a
// destroyed sender never matches a later object that happens to reuse its address.
class NotificationCenter {
public:
    static NotificationCenter& defaultCenter();

    // Calls observer->*selector for each notification of that name from that object; a null
    // object means any sender.
    template <class T>
    void addObserver(const std::shared_ptr<T>& observer, void (T::*selector)(const Notification&),
                     const QString& name, const std::shared_ptr<const void>& object) {
        addRegistration(std::shared_ptr<void>(
                            observer, const_cast<void*>(static_cast<const void*>(observer.get()))),
                        name, object, [selector](void* target, const Notification& notification) {
                            (static_cast<T*>(target)->*selector)(notification);
                        });
    }

    // Delivers at once, on the calling thread.
    void postNotificationName(const QString& name, const std::shared_ptr<const void>& object,
                              const QVariantMap& userInfo = {});

    void removeObserver(const void* observer);

private:
    using Call = std::function<void(void* observer, const Notification&)>;

    struct Registration {
        std::weak_ptr<void> observer;
        const void* observerAddress;
        QString name;
        bool anySender;
        std::weak_ptr<const void> sender;
        Call call;
    };

    struct Delivery {
        std::weak_ptr<void> observer;
        Call call;
    };

    NotificationCenter() = default;
    void addRegistration(const std::shared_ptr<void>& observer, const QString& name,
                         const std::shared_ptr<const void>& object, Call call);
    std::vector<Delivery> matchingDeliveries(const QString& name,
                                             const std::shared_ptr<const void>& object);

    QMutex m_mutex;
    std::vector<Registration> m_registrations;
};
