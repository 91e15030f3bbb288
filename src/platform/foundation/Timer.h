#pragma once

#include <QVariant>

#include <functional>
#include <memory>

class QTimer;

// A timer on the main run loop. While valid, the run loop holds the timer and the timer holds its
// target; `invalidate` (or the single shot of a non-repeating timer) releases both.
class Timer : public std::enable_shared_from_this<Timer> {
public:
    template <class T>
    static std::shared_ptr<Timer>
    scheduledTimerWithTimeInterval(double seconds, const std::shared_ptr<T>& target,
                                   void (T::*selector)(), QVariant userInfo, bool repeats) {
        return schedule(
            seconds, [target, selector] { ((*target).*selector)(); }, std::move(userInfo), repeats);
    }

    ~Timer();

    void invalidate();
    bool isValid() const { return static_cast<bool>(m_fire); }
    double timeInterval() const { return m_seconds; }
    const QVariant& userInfo() const { return m_userInfo; }

private:
    Timer(double seconds, std::function<void()> fire, QVariant userInfo, bool repeats);
    static std::shared_ptr<Timer> schedule(double seconds, std::function<void()> fire,
                                           QVariant userInfo, bool repeats);
    void fire();

    double m_seconds;
    std::function<void()> m_fire;
    QVariant m_userInfo;
    bool m_repeats;
    std::unique_ptr<QTimer> m_timer;
};
