/*
 * Checks that a Timer ticks on the main loop and holds its target for exactly as long as it is
 * valid. Targets are shared objects with a weak_ptr watching them: a test drops its own reference
 * and then sees whether the timer still keeps the object alive. Validity ends by invalidate(), by
 * the single tick of a non-repeating timer, or when the application's event loop quits. Ticks need
 * a running event loop, which the QTRY macros provide while they wait.
 */
#include "platform/foundation/Timer.h"

#include <QThread>
#include <QtTest>

namespace {
struct Target {
    void tick() {
        ++ticks;
        threads.append(QThread::currentThread());
        if (onTick)
            onTick();
    }

    int ticks = 0;
    QList<QThread*> threads;
    std::function<void()> onTick;
};

// Counts its own ticks; used as a clock to let time pass without a fixed sleep.
struct Clock {
    void tick() { ++ticks; }
    int ticks = 0;
};

std::shared_ptr<Timer> schedule(const std::shared_ptr<Target>& target, bool repeats) {
    return Timer::scheduledTimerWithTimeInterval(0.01, target, &Target::tick, QVariant(), repeats);
}

// Lets at least `count` ticks of a 10 ms timer pass on the main loop.
void letTimePass(int count) {
    // The clock is itself a timer on the same loop with the same interval as the timers under
    // test, so a timer that was wrongly still running would get its turns too.
    auto clock = std::make_shared<Clock>();
    const auto timer =
        Timer::scheduledTimerWithTimeInterval(0.01, clock, &Clock::tick, QVariant(), true);
    QTRY_VERIFY_WITH_TIMEOUT(clock->ticks >= count, 10000);
    // A repeating timer keeps itself and its clock alive, so it would go on ticking through later
    // tests.
    timer->invalidate();
}
} // namespace

class TimerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void repeatsOnTheMainLoop();
    void holdsItsTargetWhileValid();
    void invalidateStopsAndReleasesTheTarget();
    void invalidateFromInsideTheTick();
    void nonRepeatingFiresOnceThenReleases();
    void quittingReleasesValidTimers();
};

void TimerTest::repeatsOnTheMainLoop() {
    const auto target = std::make_shared<Target>();
    const auto timer = schedule(target, true);
    QCOMPARE(target->ticks, 0); // not inside the call
    QTRY_VERIFY_WITH_TIMEOUT(target->ticks >= 3, 10000);
    QVERIFY(timer->isValid());
    for (QThread* thread : target->threads)
        QCOMPARE(thread, QCoreApplication::instance()->thread());
    timer->invalidate();
}

void TimerTest::holdsItsTargetWhileValid() {
    auto target = std::make_shared<Target>();
    const std::weak_ptr<Target> watch = target;
    // Counted outside the target, which the test can no longer reach once it has given up its
    // reference.
    int ticks = 0;
    target->onTick = [&ticks] { ++ticks; };
    std::weak_ptr<Timer> timer = schedule(target, true); // nobody else keeps the timer either
    target.reset();
    QVERIFY(!watch.expired());
    QTRY_VERIFY_WITH_TIMEOUT(ticks >= 2, 10000);
    QVERIFY(!watch.expired());
    // The temporary from lock() keeps the timer alive during the call and is gone at the end of
    // the statement, so the timer can be expired two lines below.
    timer.lock()->invalidate();
    QVERIFY(watch.expired());
    QVERIFY(timer.expired());
}

void TimerTest::invalidateStopsAndReleasesTheTarget() {
    auto target = std::make_shared<Target>();
    const std::weak_ptr<Target> watch = target;
    int ticks = 0;
    target->onTick = [&ticks] { ++ticks; };
    const auto timer = schedule(target, true);
    QTRY_VERIFY_WITH_TIMEOUT(ticks >= 1, 10000);
    timer->invalidate();
    QVERIFY(!timer->isValid());
    const int ticksAtInvalidate = ticks;
    // The test's own reference is now the last one, unless the timer failed to let go.
    target.reset();
    QVERIFY(watch.expired());
    letTimePass(5);
    QCOMPARE(ticks, ticksAtInvalidate);
}

void TimerTest::invalidateFromInsideTheTick() {
    auto target = std::make_shared<Target>();
    const std::weak_ptr<Target> watch = target;
    std::shared_ptr<Timer> timer = schedule(target, true);
    int ticks = 0;
    target->onTick = [&] {
        ++ticks;
        // The test has given up its reference by then, so the timer releases the target while the
        // target's own tick() is still running. The object has to live until that call returns.
        timer->invalidate();
    };
    target.reset();
    QTRY_COMPARE_WITH_TIMEOUT(ticks, 1, 10000);
    letTimePass(5);
    QCOMPARE(ticks, 1);
    QVERIFY(watch.expired());
}

void TimerTest::nonRepeatingFiresOnceThenReleases() {
    auto target = std::make_shared<Target>();
    const std::weak_ptr<Target> watch = target;
    int ticks = 0;
    target->onTick = [&ticks] { ++ticks; };
    const auto timer = schedule(target, false);
    target.reset();
    QTRY_COMPARE_WITH_TIMEOUT(ticks, 1, 10000);
    // The test still holds the timer, so the target is released because the timer fired, not
    // because the timer was destroyed.
    QVERIFY(!timer->isValid());
    QVERIFY(watch.expired());
    letTimePass(5);
    QCOMPARE(ticks, 1);
}

// Last: it runs and quits the application's own event loop.
void TimerTest::quittingReleasesValidTimers() {
    auto target = std::make_shared<Target>();
    const std::weak_ptr<Target> watch = target;
    const std::weak_ptr<Timer> timer = schedule(target, true);
    target.reset();
    // 50 ms leaves time for some ticks of the 10 ms timer, and nobody calls invalidate(): quitting
    // alone has to release both timer and target.
    QTimer::singleShot(50, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    QVERIFY(watch.expired());
    QVERIFY(timer.expired());
}

QTEST_GUILESS_MAIN(TimerTest)
#include "TimerTest.moc"
