#include "platform/foundation/Timer.h"

#include <QCoreApplication>
#include <QTimer>

#include <cmath>
#include <set>

namespace {
// The run loop's hold on every valid timer.
std::set<std::shared_ptr<Timer>>& scheduledTimers() {
    static std::set<std::shared_ptr<Timer>> timers;
    return timers;
}

// The hold ends with the run loop: timers still valid when the application quits are invalidated
// then, so their targets go while the application and their widgets still exist, not during the
// static destruction after it.
void releaseTimersWhenTheApplicationQuits() {
    static bool connected = false;
    if (connected || !QCoreApplication::instance())
        return;
    connected = true;
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] {
        const auto timers = scheduledTimers();
        for (const auto& timer : timers)
            timer->invalidate();
    });
}
} // namespace

Timer::Timer(double seconds, std::function<void()> fire, QVariant userInfo, bool repeats)
    : m_seconds(seconds)
    , m_fire(std::move(fire))
    , m_userInfo(std::move(userInfo))
    , m_repeats(repeats)
    , m_timer(std::make_unique<QTimer>()) {}

Timer::~Timer() = default;

std::shared_ptr<Timer> Timer::schedule(double seconds, std::function<void()> fire,
                                       QVariant userInfo, bool repeats) {
    std::shared_ptr<Timer> timer(new Timer(seconds, std::move(fire), std::move(userInfo), repeats));
    timer->m_timer->setTimerType(Qt::PreciseTimer);
    timer->m_timer->setInterval(static_cast<int>(std::lround(std::max(seconds, 0.0) * 1000.0)));
    QObject::connect(timer->m_timer.get(), &QTimer::timeout, timer->m_timer.get(),
                     [weak = std::weak_ptr<Timer>(timer)] {
                         if (auto strong = weak.lock())
                             strong->fire();
                     });
    timer->m_timer->start();
    releaseTimersWhenTheApplicationQuits();
    scheduledTimers().insert(timer);
    return timer;
}

void Timer::fire() {
    // The block may invalidate this timer; keep both alive until it returns.
    auto self = shared_from_this();
    auto block = m_fire;
    if (!block)
        return;
    block();
    if (!m_repeats)
        invalidate();
}

void Timer::invalidate() {
    m_timer->stop();
    m_fire = nullptr;
    scheduledTimers().erase(shared_from_this());
}
