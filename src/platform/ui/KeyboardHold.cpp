#include "platform/ui/KeyboardHold.h"

#include <QWidget>
#include <QWindow>

namespace {
// How soon a lost or refused grab is taken again: one short round trip to the X server each time.
constexpr int renewalMilliseconds = 250;
} // namespace

KeyboardHold::KeyboardHold(QWidget* window)
    : QObject(window)
    , m_window(window) {
    m_renewal.setInterval(renewalMilliseconds);
    connect(&m_renewal, &QTimer::timeout, this, &KeyboardHold::take);
}

void KeyboardHold::windowActivationChanged(bool active) {
    QWindow* handle = m_window ? m_window->windowHandle() : nullptr;
    if (!handle)
        return;
    if (active) {
        take();
        m_renewal.start();
    } else {
        m_renewal.stop();
        handle->setKeyboardGrabEnabled(false);
    }
}

void KeyboardHold::take() {
    // The window-level grab only: Qt goes on giving the keys to the focused control, which a
    // widget's grabKeyboard() would not.
    if (m_window && m_window->windowHandle())
        m_window->windowHandle()->setKeyboardGrabEnabled(true);
}
