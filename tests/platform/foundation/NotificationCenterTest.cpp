/*
 * Posts notifications through the shared default centre and checks which listeners receive them,
 * with which sender and on which thread. Each Listener records what reaches it and can run a hook
 * while it is being called, which lets a test release an observer, register another or post again
 * in the middle of a delivery. The centre outlives each test, but listeners belong to the tests
 * and drop out when released.
 */
#include "platform/foundation/NotificationCenter.h"

#include <QThread>
#include <QtTest>

#include <thread>

namespace {
const QString endOfPlay = QStringLiteral("AVPlayerItemDidPlayToEndTimeNotification");

struct Listener {
    void received(const Notification& notification) {
        names.append(notification.name);
        senders.push_back(notification.object);
        threads.push_back(QThread::currentThread());
        // Runs after the records are made, so a hook that releases observers or posts again cannot
        // lose this delivery.
        if (onReceive)
            onReceive();
    }

    QStringList names;
    // Strong references: a listener keeps the senders it has heard from alive until it is
    // destroyed itself.
    std::vector<std::shared_ptr<const void>> senders;
    std::vector<QThread*> threads;
    std::function<void()> onReceive;
};

// The returned pointer is what keeps the listener registered in effect; a caller that drops it
// gets no more calls. A null sender listens to any sender.
std::shared_ptr<Listener> listenTo(const QString& name, const std::shared_ptr<const void>& sender) {
    auto listener = std::make_shared<Listener>();
    NotificationCenter::defaultCenter().addObserver(listener, &Listener::received, name, sender);
    return listener;
}

void post(const QString& name, const std::shared_ptr<const void>& sender) {
    NotificationCenter::defaultCenter().postNotificationName(name, sender);
}
} // namespace

class NotificationCenterTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void deliversByNameAndSender_data();
    void deliversByNameAndSender();
    void destroyedObserverIsNeverCalled();
    void observerReleasedDuringTheSamePostIsNotCalled();
    void registrationForDestroyedSenderNeverMatchesANewSenderAtItsAddress();
    void removedObserverIsNotCalled();
    void observerMayPostAndRegisterFromItsHandler();
    void deliversOnThePostingThread();
};

void NotificationCenterTest::deliversByNameAndSender_data() {
    QTest::addColumn<QString>("postedName");
    QTest::addColumn<bool>("fromRegisteredSender");
    QTest::addColumn<bool>("registeredForAnySender");
    QTest::addColumn<bool>("delivered");
    QTest::newRow("name and sender") << endOfPlay << true << false << true;
    QTest::newRow("other sender") << endOfPlay << false << false << false;
    QTest::newRow("other name") << QStringLiteral("Other") << true << false << false;
    // Registered with no sender, so a post from otherItem is delivered; the next row shows that
    // the name still has to match.
    QTest::newRow("any sender, other sender") << endOfPlay << false << true << true;
    QTest::newRow("any sender, other name") << QStringLiteral("Other") << false << true << false;
}

void NotificationCenterTest::deliversByNameAndSender() {
    QFETCH(QString, postedName);
    QFETCH(bool, fromRegisteredSender);
    QFETCH(bool, registeredForAnySender);
    QFETCH(bool, delivered);
    const auto item = std::make_shared<int>(1);
    const auto otherItem = std::make_shared<int>(2);
    const auto listener = listenTo(endOfPlay, registeredForAnySender ? nullptr : item);
    const std::shared_ptr<const void> sender = fromRegisteredSender ? item : otherItem;
    post(postedName, sender);
    QCOMPARE(listener->names.size(), delivered ? 1 : 0);
    if (delivered)
        QCOMPARE(listener->senders.front(), sender);
}

void NotificationCenterTest::destroyedObserverIsNeverCalled() {
    const auto item = std::make_shared<int>(1);
    auto listener = listenTo(endOfPlay, item);
    const std::weak_ptr<Listener> watch = listener;
    // Counted outside the listener, since its own records are gone once it is destroyed.
    int calls = 0;
    listener->onReceive = [&calls] { ++calls; };
    listener.reset();
    QVERIFY(watch.expired()); // the centre holds no strong reference
    post(endOfPlay, item);
    QCOMPARE(calls, 0);
}

void NotificationCenterTest::observerReleasedDuringTheSamePostIsNotCalled() {
    const auto item = std::make_shared<int>(1);
    auto first = listenTo(endOfPlay, item);
    auto second = listenTo(endOfPlay, item);
    int secondCalls = 0;
    second->onReceive = [&secondCalls] { ++secondCalls; };
    // Relies on first being called before second. The post then has to notice that second has died
    // since it began, so it may neither keep observers alive for its duration nor call one through
    // a plain pointer.
    first->onReceive = [&second] { second.reset(); };
    post(endOfPlay, item);
    QCOMPARE(first->names.size(), 1);
    QCOMPARE(secondCalls, 0);
}

// The new sender is placed at the very address of the destroyed one, as an allocator may do.
void NotificationCenterTest::registrationForDestroyedSenderNeverMatchesANewSenderAtItsAddress() {
    // Static storage that both senders point to, giving them the same address without depending on
    // what an allocator does.
    alignas(int) static unsigned char storage[sizeof(int)];
    const auto noDelete = [](const void*) {};
    auto oldSender = std::shared_ptr<const void>(static_cast<const void*>(storage), noDelete);
    const auto listener = listenTo(endOfPlay, oldSender);
    // Ends the old sender's ownership while the bytes stay in place, because the deleter does
    // nothing. Comparing addresses alone would now take the new sender for the old one.
    oldSender.reset();
    const auto newSender = std::shared_ptr<const void>(static_cast<const void*>(storage), noDelete);
    post(endOfPlay, newSender);
    QCOMPARE(listener->names.size(), 0);
    // A registration whose sender has died must not turn into one for a null sender, as it could
    // if the expired reference were simply compared as null.
    post(endOfPlay, nullptr);
    QCOMPARE(listener->names.size(), 0);
}

void NotificationCenterTest::removedObserverIsNotCalled() {
    const auto item = std::make_shared<int>(1);
    const auto listener = listenTo(endOfPlay, item);
    const auto other = listenTo(endOfPlay, item);
    // Removal goes by the observer's address; other is registered for the same name and sender and
    // must still be called.
    NotificationCenter::defaultCenter().removeObserver(listener.get());
    post(endOfPlay, item);
    QCOMPARE(listener->names.size(), 0);
    QCOMPARE(other->names.size(), 1);
}

void NotificationCenterTest::observerMayPostAndRegisterFromItsHandler() {
    const auto item = std::make_shared<int>(1);
    const auto listener = listenTo(endOfPlay, item);
    std::shared_ptr<Listener> lateListener;
    // Registers and posts while the outer post is still delivering, so the centre cannot hold a
    // lock at this point that either call needs, nor walk a list that a new registration would
    // upset.
    listener->onReceive = [&] {
        if (lateListener)
            return;
        lateListener = listenTo(QStringLiteral("Echo"), item);
        post(QStringLiteral("Echo"), item);
    };
    post(endOfPlay, item);
    QVERIFY(lateListener);
    // Exactly one Echo: the late listener hears the inner post, and the outer one has a different
    // name.
    QCOMPARE(lateListener->names, QStringList{QStringLiteral("Echo")});
}

void NotificationCenterTest::deliversOnThePostingThread() {
    const auto item = std::make_shared<int>(1);
    const auto listener = listenTo(endOfPlay, item);
    QThread* poster = nullptr;
    std::thread worker([&] {
        poster = QThread::currentThread();
        post(endOfPlay, item);
    });
    // After the join the worker can no longer write to the listener, so its records can be read
    // here without a lock.
    worker.join();
    QCOMPARE(listener->threads.size(), size_t(1));
    // Only the addresses are compared; the worker has ended, so its QThread must not be used
    // through this pointer.
    QCOMPARE(listener->threads.front(), poster);
    QVERIFY(poster != QThread::currentThread());
}

QTEST_GUILESS_MAIN(NotificationCenterTest)
#include "NotificationCenterTest.moc"
