#include "platform/foundation/OperationQueue.h"

#include <QThread>
#include <QtTest>

#include <mutex>
#include <thread>

class OperationQueueTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void blockRunsLaterOnTheMainThread();
    void blocksRunInTheOrderAddedFromSeveralThreads();
    void blocksRunOneAtATime();
};

void OperationQueueTest::blockRunsLaterOnTheMainThread() {
    QThread* ranOn = nullptr;
    std::thread worker([&ranOn] {
        OperationQueue::mainQueue().addOperationWithBlock(
            [&ranOn] { ranOn = QThread::currentThread(); });
    });
    worker.join();
    QCOMPARE(ranOn, nullptr); // not inside the call, and not on the worker
    QTRY_COMPARE_WITH_TIMEOUT(ranOn, QCoreApplication::instance()->thread(), 10000);
}

// Each block is added under a lock that hands out the order numbers, so the order of adding is
// known across threads; the blocks must run in exactly that order.
void OperationQueueTest::blocksRunInTheOrderAddedFromSeveralThreads() {
    constexpr int threadCount = 8;
    constexpr int blocksPerThread = 500;
    std::mutex adding;
    int nextNumber = 0;
    std::vector<int> ran;
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < blocksPerThread; ++i) {
                std::lock_guard lock(adding);
                const int number = nextNumber++;
                OperationQueue::mainQueue().addOperationWithBlock(
                    [&ran, number] { ran.push_back(number); });
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    QTRY_COMPARE_WITH_TIMEOUT(ran.size(), size_t(threadCount * blocksPerThread), 10000);
    for (int i = 0; i < int(ran.size()); ++i)
        QCOMPARE(ran[size_t(i)], i);
}

// A block that adds another, or spins the event loop, never has another block run inside it.
void OperationQueueTest::blocksRunOneAtATime() {
    bool running = false;
    bool overlapped = false;
    QStringList order;
    auto block = [&](const QString& name, const std::function<void()>& inside) {
        return [&, name, inside] {
            overlapped = overlapped || running;
            running = true;
            order.append(name);
            if (inside)
                inside();
            running = false;
        };
    };
    QEventLoop loop;
    OperationQueue& queue = OperationQueue::mainQueue();
    queue.addOperationWithBlock(block(QStringLiteral("first"), [&] {
        queue.addOperationWithBlock(block(QStringLiteral("added by first"), [&] { loop.quit(); }));
        QCoreApplication::processEvents();
    }));
    queue.addOperationWithBlock(block(QStringLiteral("second"), {}));
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    QCOMPARE(order, (QStringList{QStringLiteral("first"), QStringLiteral("second"),
                                 QStringLiteral("added by first")}));
    QVERIFY(!overlapped);
}

// GLib's event dispatcher never re-enters posted events from a nested processEvents; Qt's own
// does, and Kel may run on it (QT_NO_GLIB), so the tests run there.
int main(int argc, char** argv) {
    qputenv("QT_NO_GLIB", "1");
    QCoreApplication application(argc, argv);
    OperationQueueTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "OperationQueueTest.moc"
