/*
 * Stores each notification with the thread it came on, and hands out copies made under the same
 * mutex, so a test can look at them while others still arrive.
 */
#include "support/ProgressRecorder.h"

#include "platform/foundation/Progress.h"

void ProgressRecorder::observeValueForKeyPath(const std::optional<QString>& keyPath,
                                              const std::shared_ptr<Progress>& object,
                                              const QVariantMap& change, void* context) {
    const QVariant value = change.value(QStringLiteral("new"));
    QMutexLocker lock(&m_mutex);
    // The object is kept as a bare address, which does not keep it alive: compare it, but do not
    // dereference it. The current thread is the one that sent the notification.
    m_notifications.push_back({keyPath, object.get(), value.isValid() ? value.toDouble() : -1.0,
                               context, QThread::currentThread()});
}

std::vector<ProgressRecorder::Notification> ProgressRecorder::notifications() const {
    QMutexLocker lock(&m_mutex);
    return m_notifications;
}

std::vector<double> ProgressRecorder::fractions() const {
    QMutexLocker lock(&m_mutex);
    std::vector<double> fractions;
    for (const Notification& notification : m_notifications)
        fractions.push_back(notification.fraction);
    return fractions;
}

std::size_t ProgressRecorder::count() const {
    QMutexLocker lock(&m_mutex);
    return m_notifications.size();
}
