#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

class QWidget;

// The kiosk's hold on the keyboard: while its window is in front, the keyboard is the window's
// alone (an X11 keyboard grab), so that the desktop's own shortcuts (show the desktop, run a
// program, switch workspaces) reach Kel and go nowhere. The hold is let go when another window
// comes in front (a browser a grown-up opened through the gate), and taken again when Kel's
// window does. A grab fails while another program holds one for a moment (a window manager in
// the middle of a shortcut), and ends when the window stops being viewable, with no word to Qt:
// so while the window is in front the grab is asked for again a few times a second. Where
// there is no X11 (offscreen, Wayland) it does nothing. Lives on the main thread; the window
// owns it.
class KeyboardHold : public QObject {
    Q_OBJECT

public:
    explicit KeyboardHold(QWidget* window);

    // The window came in front, or went behind another.
    void windowActivationChanged(bool active);

private:
    void take();

    QPointer<QWidget> m_window;
    QTimer m_renewal;
};
