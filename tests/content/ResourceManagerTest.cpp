/*
 * Drives the resource manager with real fetches and checks when, where and how often it calls
 * back. Before a test, a pack is published into a temporary folder and the shared manager is
 * pointed at it; afterwards both are undone. A request passes from the main thread to the download
 * thread, and its callback returns through the main queue, so a test must run the event loop to
 * see it. The helpers above the tests hold either thread back or wait until both have caught up.
 * The last tests follow ownership: who keeps the request and its observer alive, and on which
 * thread the observer is destroyed.
 */
#include "content/ResourceManager.h"

#include "platform/foundation/OperationQueue.h"
#include "platform/packs/PackWorker.h"
#include "platform/packs/engine/OnDemandResourceErrors.h"
#include "platform/packs/engine/PackFetchSettings.h"
#include "support/HoldingHttpServer.h"
#include "support/PackFixture.h"
#include "support/ProgressRecorder.h"
#include "support/ScreenStandIn.h"
#include "support/TestSupport.h"

#include <QSemaphore>
#include <QtTest>

#include <atomic>

namespace {
// In milliseconds, for the Qt waits and the semaphores alike. It is an upper bound: a wait ends as
// soon as its condition holds.
constexpr int fetchTimeout = 30000;

// What the callbacks saw, in the order things happened.
struct Outcome {
    int successes = 0;
    int failures = 0;
    // Stays empty until a failure callback stores its code, so a missing callback cannot compare
    // equal to an expected code.
    std::optional<qint64> code;
    QThread* thread = nullptr;
    // Notifications the observer heard while the callback itself changed the progress. The wanted
    // value, 0, is also the initial one, so it means something only once a callback is known to
    // have run.
    std::size_t notificationsAtCallback = 0;
};

const PackFixture::Files songs = {
    {QStringLiteral("Otter-Parade.mp3"), PackFixture::patternedBytes(50'000, 1)},
    {QStringLiteral("Blue-Morning.mp3"), PackFixture::patternedBytes(40'000, 2)},
};

// After the callback, the progress changes to 1.0 again: an observer still registered would hear
// it at once.
void touchProgress(const std::shared_ptr<BundleResourceRequest>& request) {
    // Going through 0.0 makes the next call a real change of value even when the progress already
    // stands at 1.0.
    request->progress()->setFractionCompleted(0.0);
    request->progress()->setFractionCompleted(1.0);
}

// Holds the download thread while it lives, so that everything a test sets up is in place
// before the fetch runs.
class DownloadThreadGate {
public:
    // The posted task keeps its own reference to the semaphore, so it stays valid if the task
    // outlives the gate. If the gate goes before the task starts, the permit is already there and
    // the task passes straight through.
    DownloadThreadGate() {
        PackWorker::shared().post([gate = m_gate] { gate->tryAcquire(1, fetchTimeout); });
    }
    ~DownloadThreadGate() { m_gate->release(); }
    // A copy would share the semaphore, and its destructor would let the download thread go while
    // the first gate still stands.
    DownloadThreadGate(const DownloadThreadGate&) = delete;
    DownloadThreadGate& operator=(const DownloadThreadGate&) = delete;

private:
    const std::shared_ptr<QSemaphore> m_gate = std::make_shared<QSemaphore>();
};

// Waits until the main queue has run everything added to it before this call.
bool drainMainQueue() {
    // Shared, not a local captured by reference: after a timeout the block may still run once this
    // function has returned.
    const auto reached = std::make_shared<bool>(false);
    OperationQueue::mainQueue().addOperationWithBlock([reached] { *reached = true; });
    return QTest::qWaitFor([reached] { return *reached; }, fetchTimeout);
}

// Waits until the download thread, then the main queue, have run everything given to them before
// this call: a callback that a completion already under way would bring has run by then.
bool drainDownloadThreadThenMainQueue() {
    // Atomic because the download thread writes it while the main thread polls it.
    const auto reached = std::make_shared<std::atomic<bool>>(false);
    PackWorker::shared().post([reached] { reached->store(true); });
    // The order matters: a completion on the download thread may still add to the main queue, so
    // draining the main queue first could miss its callback. A timeout on the first wait gives
    // false without trying the second.
    return QTest::qWaitFor([reached] { return reached->load(); }, fetchTimeout) && drainMainQueue();
}

// A second completion, called after the manager's on the download thread, that returns only once
// the main queue has run past the manager's operation. Whatever the manager's completion still
// held then would be let go on the download thread.
void keepTheDownloadThreadPastTheOperation(const std::shared_ptr<BundleResourceRequest>& request) {
    // Must be called after the manager's own request, so that this block lands behind the
    // manager's operation in the main queue. The download thread then sleeps until the main thread
    // runs its event loop.
    request->beginAccessingResourcesWithCompletionHandler([](const std::optional<Error>&) {
        const auto passed = std::make_shared<QSemaphore>();
        OperationQueue::mainQueue().addOperationWithBlock([passed] { passed->release(); });
        passed->tryAcquire(1, fetchTimeout);
    });
}
} // namespace

class ResourceManagerTest : public QObject {
    Q_OBJECT

private:
    // Blocks the main thread until the download thread has called the completion of a request
    // that is already fetched, without running the main event loop.
    static bool
    waitOnMainThreadForCompletion(const std::shared_ptr<BundleResourceRequest>& request);

    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<QTemporaryDir> m_served;

private Q_SLOTS:
    void init();
    void cleanup();

    void resourcesAlreadyLocal();
    void failingFetchRemovesTheObserverFirst();
    void withoutObserver_data();
    void withoutObserver();
    void completionBeforeTheCallerIsDoneWaitsForIt();
    void initialNotificationDuringTheCall();
    void droppedRequestStillCallsBack();
    void screenHeldOnlyByTheFetchGoesOnTheMainThread_data();
    void screenHeldOnlyByTheFetchGoesOnTheMainThread();
    void quitDuringAHangingFetchLetsTheScreenGoOnTheMainThread();
};

// Runs before each test function and each data row, so no test starts with a pack another one
// installed; those that need one installed fetch it first.
void ResourceManagerTest::init() {
    // The manager always asks for a valid priority, and removes only the observer it registered.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("ignoring the loading priority")));
    // Such patterns hold for the current test function only, which is why they are set here each
    // time.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("^Progress: ")));
    m_home = std::make_unique<TemporaryHome>();
    m_served = std::make_unique<QTemporaryDir>();
    PackFixture::publish(m_served->path(), QStringLiteral("Audio"), QStringLiteral("v1"), songs);
    ResourceManager::shared().setFetchSettings(
        PackFetchSettings::standard(QUrl::fromLocalFile(m_served->path())));
}

void ResourceManagerTest::cleanup() {
    // The manager is shared and outlives the test, so it lets go of the served folder's address
    // before that folder is removed.
    ResourceManager::shared().setFetchSettings(std::nullopt);
    m_served.reset();
    m_home.reset();
}

bool ResourceManagerTest::waitOnMainThreadForCompletion(
    const std::shared_ptr<BundleResourceRequest>& request) {
    // A second completion joins the first call and is called after the manager's, on the same
    // thread: once it runs, the manager's has returned.
    const auto completionDone = std::make_shared<QSemaphore>();
    request->beginAccessingResourcesWithCompletionHandler(
        [completionDone](const std::optional<Error>&) { completionDone->release(); });
    // Sleeps on a semaphore instead of using qWaitFor, which would run the event loop and with it
    // the very callback the caller expects to be still waiting. False means the completion did not
    // come in time.
    return completionDone->tryAcquire(1, fetchTimeout);
}

void ResourceManagerTest::resourcesAlreadyLocal() {
    auto installing = ResourceManager::shared().requestResources(
        QStringLiteral("Audio"), nullptr, [] {}, [](const Error&) {});
    QTRY_VERIFY_WITH_TIMEOUT(
        installing->bundle().pathForResource(QStringLiteral("Otter-Parade"), QStringLiteral("mp3")),
        fetchTimeout);

    auto observer = std::make_shared<ProgressRecorder>();
    Outcome outcome;
    // Declared ahead of the call because the callback uses it by reference. That works because the
    // callback comes through the main queue, after the assignment below.
    std::shared_ptr<BundleResourceRequest> request;
    request = ResourceManager::shared().requestResources(
        QStringLiteral("Audio"), observer,
        [&] {
            ++outcome.successes;
            outcome.thread = QThread::currentThread();
            // Counts the difference only: with 3 notifications before and 3 after, the result is
            // 0, however many the fetch itself had sent.
            const std::size_t before = observer->count();
            touchProgress(request);
            outcome.notificationsAtCallback = observer->count() - before;
        },
        [&](const Error&) { ++outcome.failures; });
    QTRY_COMPARE_WITH_TIMEOUT(outcome.successes, 1, fetchTimeout);
    QCOMPARE(outcome.failures, 0);
    QCOMPARE(outcome.thread, QThread::currentThread());
    QVERIFY2(outcome.notificationsAtCallback == 0,
             "the observer was still registered when the callback ran");
    // The observer did not hear touchProgress, as just checked, so this last 1.0 came from the
    // request itself.
    QCOMPARE(observer->fractions().back(), 1.0);
    QVERIFY(
        request->bundle().pathForResource(QStringLiteral("Blue-Morning"), QStringLiteral("mp3")));
    // Gives a second, unwanted callback time to arrive before the count is checked again.
    QVERIFY(drainDownloadThreadThenMainQueue());
    QCOMPARE(outcome.successes, 1);
}

// Only Audio is published, so asking for Video fails with an unknown tag. As on success, the
// observer must be gone before the callback runs.
void ResourceManagerTest::failingFetchRemovesTheObserverFirst() {
    auto observer = std::make_shared<ProgressRecorder>();
    Outcome outcome;
    std::shared_ptr<BundleResourceRequest> request;
    request = ResourceManager::shared().requestResources(
        QStringLiteral("Video"), observer, [&] { ++outcome.successes; },
        [&](const Error& error) {
            ++outcome.failures;
            outcome.code = error.code();
            outcome.thread = QThread::currentThread();
            const std::size_t before = observer->count();
            touchProgress(request);
            outcome.notificationsAtCallback = observer->count() - before;
        });
    QTRY_COMPARE_WITH_TIMEOUT(outcome.failures, 1, fetchTimeout);
    QCOMPARE(outcome.successes, 0);
    QCOMPARE(outcome.code, std::optional<qint64>(OnDemandResourceErrors::UnknownTag));
    QCOMPARE(outcome.thread, QThread::currentThread());
    QCOMPARE(outcome.notificationsAtCallback, std::size_t(0));
    QVERIFY(drainDownloadThreadThenMainQueue());
    QCOMPARE(outcome.failures, 1);
}

void ResourceManagerTest::withoutObserver_data() {
    QTest::addColumn<QString>("tag");
    QTest::addColumn<bool>("succeeds");
    QTest::newRow("fetch that succeeds") << QStringLiteral("Audio") << true;
    QTest::newRow("fetch that fails") << QStringLiteral("Video") << false;
}

void ResourceManagerTest::withoutObserver() {
    QFETCH(QString, tag);
    QFETCH(bool, succeeds);
    Outcome outcome;
    auto request = ResourceManager::shared().requestResources(
        tag, nullptr, [&] { ++outcome.successes; }, [&](const Error&) { ++outcome.failures; });
    // Waits for the sum, so a callback of the wrong kind ends the wait and shows in the next
    // comparison instead of as a timeout.
    QTRY_COMPARE_WITH_TIMEOUT(outcome.successes + outcome.failures, 1, fetchTimeout);
    QCOMPARE(outcome.successes, succeeds ? 1 : 0);
    QVERIFY(drainDownloadThreadThenMainQueue());
    QCOMPARE(outcome.successes + outcome.failures, 1);
}

void ResourceManagerTest::completionBeforeTheCallerIsDoneWaitsForIt() {
    // Installed first, so that the second fetch ends as soon as the download thread gets to it.
    auto installing = ResourceManager::shared().requestResources(
        QStringLiteral("Audio"), nullptr, [] {}, [](const Error&) {});
    QTRY_VERIFY_WITH_TIMEOUT(
        installing->bundle().pathForResource(QStringLiteral("Otter-Parade"), QStringLiteral("mp3")),
        fetchTimeout);

    auto observer = std::make_shared<ProgressRecorder>();
    int successes = 0;
    auto request = ResourceManager::shared().requestResources(
        QStringLiteral("Audio"), observer, [&] { ++successes; }, [](const Error&) {});
    // Still inside the caller's main-thread work: the completion arrives on the download thread…
    QVERIFY(waitOnMainThreadForCompletion(request));
    // …but the callback waits for the main queue.
    QCOMPARE(successes, 0);
    // Only here does the event loop run again and let the waiting callback through.
    QTRY_COMPARE_WITH_TIMEOUT(successes, 1, fetchTimeout);
}

void ResourceManagerTest::initialNotificationDuringTheCall() {
    auto observer = std::make_shared<ProgressRecorder>();
    auto request = ResourceManager::shared().requestResources(
        QStringLiteral("Audio"), observer, [] {}, [](const Error&) {});
    // Read before the event loop has run again, so a notification that needed the main queue could
    // not be here yet.
    const auto notifications = observer->notifications();
    QVERIFY(!notifications.empty());
    const auto& first = notifications.front();
    QCOMPARE(first.keyPath, std::optional<QString>(QStringLiteral("fractionCompleted")));
    QCOMPARE(first.object, static_cast<const void*>(request->progress().get()));
    QCOMPARE(first.context, nullptr);
    QCOMPARE(first.thread, QThread::currentThread());
    QVERIFY(first.fraction >= 0.0 && first.fraction <= 1.0);
    // Lets the progress reach 1.0 before cleanup takes the served folder away.
    QTRY_COMPARE_WITH_TIMEOUT(request->progress()->fractionCompleted(), 1.0, fetchTimeout);
}

void ResourceManagerTest::droppedRequestStillCallsBack() {
    auto observer = std::make_shared<ProgressRecorder>();
    const std::weak_ptr<ProgressRecorder> observerAlive = observer;
    std::weak_ptr<BundleResourceRequest> requestAlive;
    int successes = 0;
    bool keptAliveUntilCallback = false;
    // Only a weak reference is kept and the observer is moved in, so from here on the test owns
    // neither.
    requestAlive = ResourceManager::shared().requestResources(
        QStringLiteral("Audio"), std::move(observer),
        [&] {
            ++successes;
            keptAliveUntilCallback = !requestAlive.expired() && !observerAlive.expired();
        },
        [](const Error&) {});
    QTRY_COMPARE_WITH_TIMEOUT(successes, 1, fetchTimeout);
    QVERIFY(keptAliveUntilCallback);
    // The last references may go after the callback has returned, hence a wait and not an
    // immediate check.
    QTRY_VERIFY_WITH_TIMEOUT(requestAlive.expired(), fetchTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(observerAlive.expired(), fetchTimeout);
}

void ResourceManagerTest::screenHeldOnlyByTheFetchGoesOnTheMainThread_data() {
    QTest::addColumn<bool>("installedBefore");
    QTest::newRow("dropped request, pack fetched") << false;
    QTest::newRow("dropped request, pack already installed") << true;
}

void ResourceManagerTest::screenHeldOnlyByTheFetchGoesOnTheMainThread() {
    QFETCH(bool, installedBefore);
    if (installedBefore) {
        auto installing = ResourceManager::shared().requestResources(
            QStringLiteral("Audio"), nullptr, [] {}, [](const Error&) {});
        QTRY_VERIFY_WITH_TIMEOUT(installing->bundle().pathForResource(
                                     QStringLiteral("Otter-Parade"), QStringLiteral("mp3")),
                                 fetchTimeout);
    }
    auto [screen, destroyedOn] = ScreenStandIn::make();
    // The callback also gets only this weak reference; a strong one would keep the screen alive
    // and spoil the test.
    const std::weak_ptr<ScreenStandIn> weakScreen = screen;
    int successes = 0;
    {
        // Declared before the request, so destroyed after it: the download thread moves on only
        // when the test has already dropped its request.
        DownloadThreadGate gate;
        auto request = ResourceManager::shared().requestResources(
            QStringLiteral("Audio"), std::move(screen),
            [weakScreen, &successes] {
                if (weakScreen.lock())
                    ++successes;
            },
            [](const Error&) {});
        keepTheDownloadThreadPastTheOperation(request);
    }
    QTRY_VERIFY_WITH_TIMEOUT(destroyedOn->load() != nullptr, fetchTimeout);
    // Counted only if the screen could still be locked, so 1 also shows that the callback ran
    // before the screen was destroyed.
    QCOMPARE(successes, 1);
    QCOMPARE(destroyedOn->load(), QThread::currentThread());
}

void ResourceManagerTest::quitDuringAHangingFetchLetsTheScreenGoOnTheMainThread() {
    HoldingHttpServer hanging;
    QVERIFY(hanging.listen());
    ResourceManager::shared().setFetchSettings(PackFetchSettings::standard(hanging.url()));
    auto [screen, destroyedOn] = ScreenStandIn::make();
    int callbacks = 0;
    ResourceManager::shared().requestResources(
        QStringLiteral("Audio"), std::move(screen), [&callbacks] { ++callbacks; },
        [&callbacks](const Error&) { ++callbacks; });
    // One request at the server shows that the fetch is under way; the screen must still be held
    // at that point.
    QTRY_COMPARE_WITH_TIMEOUT(hanging.requestCount(), 1, fetchTimeout);
    QCOMPARE(destroyedOn->load(), nullptr);

    PackWorker::shared().stop();
    // Checked without running the event loop in between: the screen must be gone, destroyed on
    // this thread, by the time stop returns.
    QCOMPARE(destroyedOn->load(), QThread::currentThread());
    // Only the main queue is drained, since the worker has been stopped. No callback, neither
    // success nor failure, may come out of it.
    QVERIFY(drainMainQueue());
    QCOMPARE(callbacks, 0);
}

// Sets up a core application without a GUI, which is enough for the event loop these waits depend
// on.
QTEST_GUILESS_MAIN(ResourceManagerTest)
#include "ResourceManagerTest.moc"
