/*
 * Keeps a list of registrations and delivers each posted notification to the matching ones,
 * synchronously on the posting thread. A post first drops dead registrations and copies the
 * matches under the mutex, then calls them with the mutex released. Observers are held weakly, so
 * registering does not keep one alive, and one registered twice for the same name is called twice.
 */
#include "platform/foundation/NotificationCenter.h"

#include <QMutexLocker>

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

void NotificationCenter::addRegistration(const std::shared_ptr<void>& observer, const QString& name,
                                         const std::shared_ptr<const void>& object, Call call) {
    QMutexLocker lock(&m_mutex);
    // Whether a sender was given is stored apart, since an empty weak pointer alone could not tell
    // "any sender" from a sender that has since gone.
    m_registrations.push_back(
        Registration{observer, observer.get(), name, object == nullptr, object, std::move(call)});
}

void NotificationCenter::postNotificationName(const QString& name,
                                              const std::shared_ptr<const void>& object,
                                              const QVariantMap& userInfo) {
    const Notification notification{name, object, userInfo};
    // Observers run without the lock held, so that they may register or post themselves. Each is
    // locked only for its own call: one released by an earlier observer is not called.
    for (const Delivery& delivery : matchingDeliveries(name, object)) {
        if (const auto observer = delivery.observer.lock())
            delivery.call(observer.get(), notification);
    }
}

std::vector<NotificationCenter::Delivery>
NotificationCenter::matchingDeliveries(const QString& name,
                                       const std::shared_ptr<const void>& object) {
    QMutexLocker lock(&m_mutex);
    // A registration tied to a released sender goes too, so a new object at the same address
    // cannot match it.
    std::erase_if(m_registrations, [](const Registration& registration) {
        return registration.observer.expired() ||
               (!registration.anySender && registration.sender.expired());
    });
    std::vector<Delivery> deliveries;
    for (const Registration& registration : m_registrations) {
        if (registration.name != name)
            continue;
        if (!registration.anySender && registration.sender.lock() != object)
            continue;
        // The call is copied because an observer may change m_registrations while the deliveries
        // are still running.
        deliveries.push_back(Delivery{registration.observer, registration.call});
    }
    return deliveries;
}

// Drops the observer's registrations under every name and sender. It compares addresses only,
// without dereferencing them. A post that has already gathered its deliveries still calls the
// observer if it is alive.
void NotificationCenter::removeObserver(const void* observer) {
    QMutexLocker lock(&m_mutex);
    std::erase_if(m_registrations, [observer](const Registration& registration) {
        return registration.observerAddress == observer;
    });
}
