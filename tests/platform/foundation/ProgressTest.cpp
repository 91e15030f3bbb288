/*
 * Checks how a Progress tells its observers about fractionCompleted: when a notification comes, on
 * which thread, how often and with what value. Each test registers a RecordingObserver, changes
 * the fraction and then reads back the recorded calls. Ordinary changes may be held back and
 * merged, so tests that expect one wait with the event loop running; 1.0 is delivered inside the
 * setter, and several tests use it to check a result without waiting. Registration with the
 * Initial option makes a call of its own, which the expected counts include.
 */
#include "platform/foundation/Progress.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QThread>
#include <QtTest>

#include <functional>

namespace {
// One call as the observer received it. The object is a bare pointer, kept to compare identity,
// and does not keep the Progress alive.
struct Notification {
    std::optional<QString> keyPath;
    Progress* object;
    QVariantMap change;
    void* context;
    QThread* thread;
};

// Notifications come on whichever thread changes the value while the test reads from the main
// thread, so the record is guarded by a mutex.
class RecordingObserver : public KeyValueObserving {
public:
    void observeValueForKeyPath(const std::optional<QString>& keyPath,
                                const std::shared_ptr<Progress>& object, const QVariantMap& change,
                                void* context) override {
        {
            // The lock ends with this block, before onNotification runs: the mutex is not
            // recursive, and a callback that called count() or values() under it would deadlock.
            QMutexLocker lock(&m_mutex);
            m_notifications.push_back(
                {keyPath, object.get(), change, context, QThread::currentThread()});
        }
        if (onNotification)
            onNotification();
    }

    // Returns a copy, so callers can walk it without the lock while more notifications arrive.
    std::vector<Notification> notifications() {
        QMutexLocker lock(&m_mutex);
        return m_notifications;
    }
    std::size_t count() { return notifications().size(); }
    // Needs at least one recorded notification, since back() on an empty vector is undefined.
    double lastValue() { return values().back(); }
    // A change without a "new" entry reads as 0.0, because an invalid QVariant converts to zero;
    // the values mean something only for observers registered with the New option.
    std::vector<double> values() {
        std::vector<double> values;
        for (const Notification& notification : notifications())
            values.push_back(notification.change.value(QStringLiteral("new")).toDouble());
        return values;
    }

    // Runs on the notifying thread and is read without the lock, so set it before a notification
    // can arrive.
    std::function<void()> onNotification;

private:
    QMutex m_mutex;
    std::vector<Notification> m_notifications;
};

const int bothOptions = KeyValueObservingOptionNew | KeyValueObservingOptionInitial;
} // namespace

class ProgressTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initialNotificationDuringRegistration_data();
    void initialNotificationDuringRegistration();
    void changesArriveOnTheChangingThread();
    void burstsAreCoalescedButTheLastValueArrives();
    void rateStaysNearSixtyASecond();
    void completionArrivesAtOnce();
    void unchangedOrInvalidValuesTellNoOne();
    void removedObserverHearsNothing();
    void observerMayRemoveItselfWhileNotified();
    void observersAreHeldWeakly();
    void otherKeyPathsAreRefused();
};

void ProgressTest::initialNotificationDuringRegistration_data() {
    QTest::addColumn<int>("options");
    QTest::addColumn<int>("expectedNotifications");
    QTest::addColumn<bool>("carriesNewValue");
    QTest::newRow("new and initial (5)") << bothOptions << 1 << true;
    QTest::newRow("initial only") << int(KeyValueObservingOptionInitial) << 1 << false;
    // No call is expected during registration although a value is already set. The last column is
    // not looked at in this row, as the test returns once it has seen the empty list.
    QTest::newRow("new only") << int(KeyValueObservingOptionNew) << 0 << false;
}

void ProgressTest::initialNotificationDuringRegistration() {
    QFETCH(int, options);
    QFETCH(int, expectedNotifications);
    QFETCH(bool, carriesNewValue);
    auto progress = std::make_shared<Progress>();
    // Set before the observer is registered, so the initial call has a value other than the
    // starting one to carry.
    progress->setFractionCompleted(0.25);
    auto observer = std::make_shared<RecordingObserver>();
    int context = 0;
    progress->addObserver(observer, Progress::fractionCompletedKeyPath, options, &context);

    const auto notifications = observer->notifications();
    QCOMPARE(int(notifications.size()), expectedNotifications);
    if (notifications.empty())
        return;
    QCOMPARE(notifications[0].keyPath, std::optional<QString>(QStringLiteral("fractionCompleted")));
    QCOMPARE(notifications[0].object, progress.get());
    QCOMPARE(notifications[0].context, static_cast<void*>(&context));
    QCOMPARE(notifications[0].thread, QThread::currentThread());
    QCOMPARE(notifications[0].change.contains(QStringLiteral("new")), carriesNewValue);
    if (carriesNewValue)
        QCOMPARE(notifications[0].change.value(QStringLiteral("new")).toDouble(), 0.25);
}

void ProgressTest::changesArriveOnTheChangingThread() {
    auto progress = std::make_shared<Progress>();
    auto observer = std::make_shared<RecordingObserver>();
    progress->addObserver(observer, Progress::fractionCompletedKeyPath, bothOptions, nullptr);

    QThread changer;
    changer.start();
    QObject inChanger;
    inChanger.moveToThread(&changer);
    // The receiver lives in the other thread, so the call is queued and the setter runs in that
    // thread's event loop.
    QMetaObject::invokeMethod(&inChanger, [progress] { progress->setFractionCompleted(0.5); });
    // The first notification is the initial one from registration, made on the main thread; the
    // second is the change to 0.5.
    QTRY_COMPARE_WITH_TIMEOUT(observer->count(), std::size_t(2), 5000);
    // The thread has to be finished before the locals go: destroying a QThread that still runs
    // aborts the program.
    changer.quit();
    changer.wait();

    const auto notifications = observer->notifications();
    QCOMPARE(notifications[1].thread, &changer);
    QCOMPARE(notifications[1].change.value(QStringLiteral("new")).toDouble(), 0.5);
    QCOMPARE(progress->fractionCompleted(), 0.5);
}

void ProgressTest::burstsAreCoalescedButTheLastValueArrives() {
    auto progress = std::make_shared<Progress>();
    auto observer = std::make_shared<RecordingObserver>();
    progress->addObserver(observer, Progress::fractionCompletedKeyPath, bothOptions, nullptr);

    // The last step gives 1000 * 0.0009 = 0.9. It stays below 1.0 on purpose, because completion
    // is delivered at once and would hide whether a held-back value still arrives.
    for (int step = 1; step <= 1000; ++step)
        progress->setFractionCompleted(step * 0.0009);
    // The initial call counts as one, which leaves at most two for the thousand changes. No event
    // loop has run yet.
    QVERIFY2(observer->count() <= 3, "a burst of changes reached the observer one by one");
    QTRY_COMPARE_WITH_TIMEOUT(observer->lastValue(), 0.9, 5000);
    QCOMPARE(progress->fractionCompleted(), 0.9);
}

void ProgressTest::rateStaysNearSixtyASecond() {
    auto progress = std::make_shared<Progress>();
    auto observer = std::make_shared<RecordingObserver>();
    progress->addObserver(observer, Progress::fractionCompletedKeyPath, KeyValueObservingOptionNew,
                          nullptr);
    QElapsedTimer clock;
    clock.start();
    int step = 0;
    while (clock.elapsed() < 500) {
        // Every step is a new value, so none is dropped as unchanged, and it would take a million
        // steps to reach 1.0, which is exempt from being held back.
        progress->setFractionCompleted(++step * 1e-6);
        // Lets a delivery that waits for the event loop happen while the changes go on.
        QCoreApplication::processEvents();
    }
    const qint64 elapsed = clock.elapsed();
    // An upper bound only: a slow machine makes fewer notifications, never more.
    const double allowed = elapsed * 60.0 / 1000.0 + 3;
    QVERIFY2(observer->count() <= allowed,
             qPrintable(
                 QStringLiteral("%1 notifications in %2 ms").arg(observer->count()).arg(elapsed)));
    // Without a lower bound the test would also pass if the observer heard nothing, or nothing
    // after the first change.
    QVERIFY(observer->count() >= 2);
}

void ProgressTest::completionArrivesAtOnce() {
    auto progress = std::make_shared<Progress>();
    auto observer = std::make_shared<RecordingObserver>();
    progress->addObserver(observer, Progress::fractionCompletedKeyPath, KeyValueObservingOptionNew,
                          nullptr);
    // An ordinary change goes first, so 1.0 follows closely enough behind another value that it
    // could have been held back.
    progress->setFractionCompleted(0.5);
    progress->setFractionCompleted(1.0);
    // No event loop has run: 1.0 came at once, not later.
    QCOMPARE(observer->lastValue(), 1.0);
}

void ProgressTest::unchangedOrInvalidValuesTellNoOne() {
    auto progress = std::make_shared<Progress>();
    // Set before registration, so setting 0.5 again below is no change for the observer.
    progress->setFractionCompleted(0.5);
    auto observer = std::make_shared<RecordingObserver>();
    progress->addObserver(observer, Progress::fractionCompletedKeyPath, KeyValueObservingOptionNew,
                          nullptr);
    progress->setFractionCompleted(0.5);
    progress->setFractionCompleted(std::numeric_limits<double>::quiet_NaN());
    QCOMPARE(observer->count(), std::size_t(0));
    // Notifications come in order: the next real change is the first the observer hears, and
    // nothing comes between it and 1.0, which arrives at once.
    progress->setFractionCompleted(0.75);
    QTRY_COMPARE_WITH_TIMEOUT(observer->count(), std::size_t(1), 5000);
    progress->setFractionCompleted(1.0);
    QCOMPARE(observer->values(), (std::vector<double>{0.75, 1.0}));
    // Values outside 0 to 1 are clamped, not refused: 7.0 leaves 1.0 and -1.0 leaves 0.0. The
    // second also shows that the fraction may go down.
    progress->setFractionCompleted(7.0);
    QCOMPARE(progress->fractionCompleted(), 1.0);
    progress->setFractionCompleted(-1.0);
    QCOMPARE(progress->fractionCompleted(), 0.0);
}

void ProgressTest::removedObserverHearsNothing() {
    auto progress = std::make_shared<Progress>();
    auto observer = std::make_shared<RecordingObserver>();
    progress->addObserver(observer, Progress::fractionCompletedKeyPath, bothOptions, nullptr);
    // Registered after it, so each delivery comes to the removed observer's turn first.
    auto stillRegistered = std::make_shared<RecordingObserver>();
    progress->addObserver(stillRegistered, Progress::fractionCompletedKeyPath,
                          KeyValueObservingOptionNew, nullptr);
    progress->removeObserver(observer.get(), Progress::fractionCompletedKeyPath);
    progress->setFractionCompleted(0.4);
    QTRY_COMPARE_WITH_TIMEOUT(stillRegistered->count(), std::size_t(1), 5000);
    progress->setFractionCompleted(1.0);
    QCOMPARE(stillRegistered->values(), (std::vector<double>{0.4, 1.0}));
    // The one call is the initial one made during registration, before the removal.
    QCOMPARE(observer->count(), std::size_t(1));
}

void ProgressTest::observerMayRemoveItselfWhileNotified() {
    auto progress = std::make_shared<Progress>();
    auto observer = std::make_shared<RecordingObserver>();
    RecordingObserver* raw = observer.get();
    // The callback captures a bare pointer to its own observer: a shared_ptr stored inside the
    // observer would keep it alive for ever. Holding the Progress makes no cycle, since that holds
    // its observers weakly.
    observer->onNotification = [progress, raw] {
        progress->removeObserver(raw, Progress::fractionCompletedKeyPath);
    };
    progress->addObserver(observer, Progress::fractionCompletedKeyPath, KeyValueObservingOptionNew,
                          nullptr);
    // 1.0 is delivered inside the setter, so a registration that had survived the first call would
    // be notified again by the last line at the latest. The 0.0 between them makes the second 1.0
    // a real change.
    progress->setFractionCompleted(1.0);
    progress->setFractionCompleted(0.0);
    progress->setFractionCompleted(1.0);
    QCOMPARE(observer->count(), std::size_t(1));
}

void ProgressTest::observersAreHeldWeakly() {
    auto progress = std::make_shared<Progress>();
    auto observer = std::make_shared<RecordingObserver>();
    const std::weak_ptr<RecordingObserver> watch = observer;
    progress->addObserver(observer, Progress::fractionCompletedKeyPath, bothOptions, nullptr);
    observer.reset();
    QVERIFY(watch.expired());
    // There is nothing to compare afterwards: the check is that notifying with an expired observer
    // on the list does no harm.
    progress->setFractionCompleted(1.0);
}

void ProgressTest::otherKeyPathsAreRefused() {
    auto progress = std::make_shared<Progress>();
    auto observer = std::make_shared<RecordingObserver>();
    // The expected warning must be announced before the call that logs it; the test fails if the
    // warning never comes.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("no observable key path")));
    progress->addObserver(observer, QStringLiteral("totalUnitCount"), bothOptions, nullptr);
    // With the Initial option and an immediate 1.0, a registration that had been accepted would
    // already show in the count.
    progress->setFractionCompleted(1.0);
    QCOMPARE(observer->count(), std::size_t(0));
}

QTEST_GUILESS_MAIN(ProgressTest)
#include "ProgressTest.moc"
