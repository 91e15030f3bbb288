/*
 * Stores a fraction and passes its changes to observers at a limited rate. A change is either
 * delivered at once, handed to a timer, or left to the timer already running; that choice is made
 * under the mutex and carried out after it is released. The timer sends whatever value is current
 * when it fires, not the one that started it. Both paths end in a loop over a copy of the
 * registrations, so the list may change while observers run.
 */
#include "platform/foundation/Progress.h"

#include "platform/foundation/ProgressLogging.h"

#include <QAbstractEventDispatcher>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {
// About 60 notifications a second at most.
constexpr std::chrono::steady_clock::duration minimumInterval =
    std::chrono::microseconds(1'000'000 / 60);

const QString changeKindKey = QStringLiteral("kind");
const QString changeNewKey = QStringLiteral("new");
constexpr int changeKindSetting = 1;
} // namespace

void Progress::setFractionCompleted(double fraction) {
    // std::clamp would let NaN through, and since NaN equals nothing, not even itself, the test
    // for an unchanged value would not stop it.
    if (std::isnan(fraction))
        return;
    fraction = std::clamp(fraction, 0.0, 1.0);
    bool deliverNow = false;
    std::optional<Clock::duration> deliverLater;
    {
        QMutexLocker lock(&m_mutex);
        if (fraction == m_fraction.load(std::memory_order_relaxed))
            return;
        // The value is stored even when its notification waits, so readers see it before observers
        // hear of it.
        m_fraction.store(fraction, std::memory_order_release);
        const Clock::time_point now = Clock::now();
        const Clock::duration sinceLast = now - m_lastDelivery;
        // While a delivery is scheduled, it carries the latest value; only 1.0 goes at once.
        if (fraction >= 1.0 || (sinceLast >= minimumInterval && !m_deliveryScheduled)) {
            m_lastDelivery = now;
            // Recorded so that a delivery still scheduled when 1.0 goes out finds nothing new to
            // send and stays silent.
            m_deliveredFraction = fraction;
            deliverNow = true;
        } else if (!m_deliveryScheduled) {
            m_deliveryScheduled = true;
            // With an interval of 16.666 ms, a change 5 ms after the last delivery waits another
            // 11.666 ms.
            deliverLater = std::max(Clock::duration::zero(), minimumInterval - sinceLast);
        }
    }
    // Reached with the mutex released: QMutex is not recursive, so an observer that set the
    // fraction or removed itself would otherwise deadlock.
    if (deliverNow)
        notifyAll(fraction);
    else if (deliverLater)
        scheduleDelivery(*deliverLater);
}

void Progress::scheduleDelivery(Clock::duration delay) {
    const std::weak_ptr<Progress> weakSelf = weak_from_this();
    // Without an event loop on this thread (or outside a shared_ptr) nothing can run later: the
    // pending value then goes out with the next change after the interval.
    if (weakSelf.expired() || !QAbstractEventDispatcher::instance()) {
        QMutexLocker lock(&m_mutex);
        // Left set, the flag would hold back each later change below 1.0 for a timer that does not
        // exist.
        m_deliveryScheduled = false;
        return;
    }
    // Rounded up, so the timer is not asked to fire before the interval is over: 11.666 ms becomes
    // 12 ms.
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(delay);
    // The timer holds only a weak pointer, so a pending delivery neither keeps the progress alive
    // nor touches it once it is gone.
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, [weakSelf] {
        if (const std::shared_ptr<Progress> self = weakSelf.lock())
            self->deliverPendingChange();
    });
}

// Runs from the timer. The flag is cleared before the early return too, so later changes can
// schedule again; the value is skipped if it already went out, for example after a jump to 1.0 or
// a return to the last delivered fraction.
void Progress::deliverPendingChange() {
    double fraction;
    {
        QMutexLocker lock(&m_mutex);
        m_deliveryScheduled = false;
        fraction = m_fraction.load(std::memory_order_relaxed);
        if (fraction == m_deliveredFraction)
            return;
        m_deliveredFraction = fraction;
        m_lastDelivery = Clock::now();
    }
    notifyAll(fraction);
}

void Progress::addObserver(std::shared_ptr<KeyValueObserving> observer, const QString& keyPath,
                           int options, void* context) {
    if (!observer) {
        qCWarning(kelProgress) << "Progress: refusing to add a null observer";
        return;
    }
    if (keyPath != fractionCompletedKeyPath) {
        qCWarning(kelProgress) << "Progress: no observable key path" << keyPath;
        return;
    }
    // The active flag is shared by all copies of the registration, so removeObserver can also
    // switch off the copies that notifyAll is working through. The raw address is kept for
    // comparison and is not dereferenced.
    Registration registration{observer, observer.get(), options, context,
                              std::make_shared<std::atomic<bool>>(true)};
    {
        QMutexLocker lock(&m_mutex);
        m_registrations.push_back(registration);
    }
    // Sent from the local copy with the mutex released, so the observer may call back into this
    // object. It does not count as a delivery for the rate limit.
    if (options & KeyValueObservingOptionInitial)
        notify(registration, fractionCompleted());
}

void Progress::removeObserver(KeyValueObserving* observer, const QString& keyPath) {
    if (keyPath != fractionCompletedKeyPath)
        return;
    QMutexLocker lock(&m_mutex);
    // Partitioned, not removed: the registrations that go must stay whole to be deactivated.
    const auto removed = std::stable_partition(
        m_registrations.begin(), m_registrations.end(),
        [observer](const Registration& entry) { return entry.address != observer; });
    if (removed == m_registrations.end()) {
        lock.unlock();
        qCWarning(kelProgress) << "Progress: removing an observer that was not registered";
        return;
    }
    for (auto entry = removed; entry != m_registrations.end(); ++entry)
        entry->active->store(false, std::memory_order_release);
    // Erased only after the flags are cleared, as the loop above reads them from these entries.
    m_registrations.erase(removed, m_registrations.end());
}

void Progress::notifyAll(double fraction) {
    std::vector<Registration> targets;
    {
        QMutexLocker lock(&m_mutex);
        // Registrations of destroyed observers are dropped here, at the next delivery, so an
        // observer need not remove itself before it dies.
        std::erase_if(m_registrations,
                      [](const Registration& entry) { return entry.observer.expired(); });
        targets = m_registrations;
    }
    for (const Registration& registration : targets)
        notify(registration, fraction);
}

void Progress::notify(const Registration& registration, double fraction) {
    // The strong pointer keeps the observer alive until its call returns, even if its last other
    // owner lets go meanwhile. The flag is tested as well, since an observer earlier in the same
    // round may have removed this one.
    const std::shared_ptr<KeyValueObserving> observer = registration.observer.lock();
    if (!observer || !registration.active->load(std::memory_order_acquire))
        return;
    QVariantMap change{{changeKindKey, changeKindSetting}};
    if (registration.options & KeyValueObservingOptionNew)
        change.insert(changeNewKey, fraction);
    // The observed object is null when this progress is not owned by a shared_ptr.
    observer->observeValueForKeyPath(fractionCompletedKeyPath, weak_from_this().lock(), change,
                                     registration.context);
}
