#pragma once

#include "platform/ui/WindowPlacement.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class KeyboardHold;
class QAbstractButton;
class QStackedLayout;
class ViewController;

// The application's one window, titled "Kel", 1024×768 and resizable, opened where it fits. It
// shows one content widget at a time: the launch screen, then the scenes of its navigation stack.
// Ctrl+Q and Alt+F4 close it, as its close button does. Escape, Backspace and Alt+Left that no
// control takes press the top scene's back button (its `unwind` button), when it has one and
// nothing is presented over it; F11 toggles full screen outside kiosk mode. Main thread only.
class Window : public QWidget {
    Q_OBJECT

public:
    // Decides a close that was asked for: returns true to let it go on now, or false to keep the
    // window open, having perhaps arranged to call `proceed` later (once a grown-up has
    // answered, say), which then closes the window. `proceed` may outlive the window; once the
    // window has closed, it does nothing.
    using CloseGuard = std::function<bool(std::function<void()> proceed)>;

    explicit Window(QWidget* parent = nullptr);
    ~Window() override;

    // Kiosk mode: the whole screen without decorations, the keyboard held while the window is in
    // front (KeyboardHold), and every close goes through the close guard, so that a child does
    // not leave Kel on their own.
    void enterKioskMode();
    bool isInKioskMode() const { return m_kiosk; }

    // Places the window on the screens present, where it was saved if it still fits there (see
    // placeWindow), else on the primary screen's available area; before it is shown.
    void openWhereItFits(const std::optional<WindowPlacement>& saved);
    // Where the window is now, to be kept for the next start.
    WindowPlacement placement() const;

    // The guard of closes in kiosk mode; outside it the window closes as any window does.
    void setCloseGuard(CloseGuard guard);

    // Shows the window, restored if minimised, over the others and with the keyboard.
    void bringToFront();

    // Shows a widget of no controller (the launch screen) in place of everything shown so far.
    void setContentWidget(QWidget* content);
    QWidget* contentWidget() const;

    // The navigation stack: a root scene and the scenes pushed over it; the top one is shown.
    void setRootViewController(std::shared_ptr<ViewController> controller);
    // Readies a scene to be the root while the window shows something else (the launch screen):
    // its view is loaded, put behind what is shown at the window's size, and drawn once off
    // screen, so that setRootViewController with it later has only to paint it. A prepared scene
    // that another one replaces is let go as the shown ones are.
    void prepareRootViewController(std::shared_ptr<ViewController> controller);
    void pushViewController(std::shared_ptr<ViewController> controller);
    // Takes the top scene off, never the root: it gets `viewDidDisappear`, then the window lets
    // go of it, and the scene beneath is shown with its focus as it was left.
    void popViewController();
    std::shared_ptr<ViewController> topViewController() const;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool mayCloseNow();
    // The top scene's back button, when it can be pressed now.
    QAbstractButton* pressableBackButton() const;
    void goBack();
    void toggleFullScreen();
    void fitFrameInAvailableArea();

    struct Entry {
        std::shared_ptr<ViewController> controller;
        QPointer<QWidget> focusWhenCovered;
    };

    // Everything shown or prepared goes, but the view of `kept`, which stays in the window.
    void clearContent(const ViewController* kept = nullptr);
    void showScene(ViewController& controller);

    QStackedLayout* m_stack;
    std::vector<Entry> m_navigation;
    std::shared_ptr<ViewController> m_prepared;
    bool m_kiosk = false;
    bool m_frameFitted = false;             // once, when the window manager's frame is first known
    KeyboardHold* m_keyboardHold = nullptr; // a child, in kiosk mode only
    CloseGuard m_closeGuard;
    bool m_asking = false;       // the guard is deciding, inside closeEvent
    bool m_closeAllowed = false; // the guard has let the close go on
    quint64 m_closeRound = 0;    // closes so far: an answer holds for the round it was asked in
};
