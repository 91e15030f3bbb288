/*
 * Filters the widget's events until its first paint, then detaches and queues the callback for the
 * next turn of the event loop. The widget is its parent, so the callback is dropped if the widget
 * dies before that.
 */
#include "platform/ui/FirstFrameWatcher.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

FirstFrameWatcher::FirstFrameWatcher(QWidget* widget, std::function<void()> onFirstFrame)
    : QObject(widget)
    , m_onFirstFrame(std::move(onFirstFrame)) {
    widget->installEventFilter(this);
}

bool FirstFrameWatcher::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint && m_onFirstFrame) {
        watched->removeEventFilter(this);
        // After the paint event has been handled and flushed to the screen.
        QTimer::singleShot(0, this,
                           [callback = std::exchange(m_onFirstFrame, nullptr)] { callback(); });
    }
    // The event is passed on, so the widget still paints itself.
    return false;
}
