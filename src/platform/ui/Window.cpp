#include "platform/ui/Window.h"

#include "platform/ui/Focus.h"
#include "platform/ui/KeyboardHold.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/UiLogging.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WindowAccessible.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QImage>
#include <QKeyEvent>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QStackedLayout>
#include <QWindow>

Window::Window(QWidget* parent)
    : QWidget(parent)
    , m_stack(new QStackedLayout(this)) {
    WindowAccessible::install();
    setWindowTitle(QStringLiteral("Kel"));
    resize(1024, 768);
    m_stack->setContentsMargins(0, 0, 0, 0);
    // Ctrl+Q as written: some platform themes bind no keys to the standard Quit. A window
    // manager usually turns Alt+F4 into a close request itself; without one (a bare kiosk
    // session) the keys reach the window.
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::Key_Q), QKeySequence(Qt::ALT | Qt::Key_F4)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, &QWidget::close);
    connect(new QShortcut(QKeySequence(Qt::Key_F11), this), &QShortcut::activated, this,
            &Window::toggleFullScreen);
    // Alt+Left as a shortcut: a scroll view with the focus would take it as Left otherwise. Held
    // down, it goes back once, as Escape and Backspace do.
    auto* altLeft = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Left), this);
    altLeft->setAutoRepeat(false);
    connect(altLeft, &QShortcut::activated, this, &Window::goBack);
}

Window::~Window() {
    // A controller may outlive the window (a fetch's completion holds its screen until the fetch
    // ends): its view then leaves the window's widget tree and goes with the controller.
    for (const Entry& entry : m_navigation) {
        if (entry.controller->isViewLoaded())
            entry.controller->view()->setParent(nullptr);
    }
    if (m_prepared)
        m_prepared->view()->setParent(nullptr);
    // Nothing is handling a click any more: the controllers can go at once, with their views.
    m_navigation.clear();
    m_prepared.reset();
}

void Window::enterKioskMode() {
    m_kiosk = true;
    m_keyboardHold = new KeyboardHold(this);
    setWindowFlag(Qt::FramelessWindowHint);
    // A window manager fills the screen for a full-screen window; without one the window has to.
    setGeometry(screen()->geometry());
    setWindowState(windowState() | Qt::WindowFullScreen);
}

void Window::openWhereItFits(const std::optional<WindowPlacement>& saved) {
    QList<QRect> availableAreas;
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary)
        availableAreas << primary->availableGeometry();
    for (const QScreen* other : QGuiApplication::screens()) {
        if (other != primary)
            availableAreas << other->availableGeometry();
    }
    const WindowPlacement placement = placeWindow(saved, availableAreas, size());
    setGeometry(placement.geometry);
    if (placement.maximised)
        setWindowState(windowState() | Qt::WindowMaximized);
}

WindowPlacement Window::placement() const {
    return {normalGeometry(), isMaximized()};
}

void Window::setCloseGuard(CloseGuard guard) {
    m_closeGuard = std::move(guard);
}

void Window::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_frameFitted && windowHandle())
        windowHandle()->installEventFilter(this);
    // A kiosk may run with no window manager to hand it the keyboard; without it neither Ctrl+Q
    // nor an answer to the gate could be typed.
    if (m_kiosk)
        activateWindow();
}

bool Window::eventFilter(QObject* watched, QEvent* event) {
    if (watched == windowHandle() && event->type() == QEvent::Expose && !m_frameFitted)
        fitFrameInAvailableArea();
    return QWidget::eventFilter(watched, event);
}

// The window manager's frame is known only once the window is on screen: placed before, the
// window alone fits the available area, but its title bar may lie above the screen's top and its
// lower border under a panel. Done once, so that a window the user drags later stays put.
void Window::fitFrameInAvailableArea() {
    const QRect frame = frameGeometry();
    const QRect client = geometry();
    if (frame == client || !screen())
        return; // no frame, or not known yet
    m_frameFitted = true;
    windowHandle()->removeEventFilter(this);
    if (m_kiosk || isMaximized() || isFullScreen())
        return;
    const QMargins margins(client.left() - frame.left(), client.top() - frame.top(),
                           frame.right() - client.right(), frame.bottom() - client.bottom());
    const QRect fitted = fitFrameInside(client, margins, screen()->availableGeometry());
    if (fitted != client)
        setGeometry(fitted);
}

void Window::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && m_keyboardHold)
        m_keyboardHold->windowActivationChanged(isActiveWindow());
}

void Window::closeEvent(QCloseEvent* event) {
    if (mayCloseNow()) {
        // Answers given before this close have had their say; a window shown again is guarded
        // again.
        m_closeAllowed = false;
        ++m_closeRound;
        event->accept();
    } else {
        event->ignore();
    }
}

// Escape and Backspace reach the window only when no control on the way took them: Backspace in
// a text field stays there, Escape in an alert chooses its cancel action, in the player Done.
void Window::keyPressEvent(QKeyEvent* event) {
    const bool backKey = event->key() == Qt::Key_Escape || event->key() == Qt::Key_Backspace;
    if (!backKey || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    if (!event->isAutoRepeat())
        goBack();
}

void Window::goBack() {
    if (QAbstractButton* back = pressableBackButton())
        back->click();
}

QAbstractButton* Window::pressableBackButton() const {
    const std::shared_ptr<ViewController> top = topViewController();
    if (!top || top->presentedViewController() || !top->isViewLoaded())
        return nullptr;
    for (auto* button : top->view()->findChildren<QAbstractButton*>()) {
        if (Storyboard::isUnwindButton(*button) && button->isVisible() && button->isEnabled())
            return button;
    }
    return nullptr;
}

void Window::toggleFullScreen() {
    // The kiosk never leaves the full screen.
    if (m_kiosk)
        return;
    setWindowState(windowState() ^ Qt::WindowFullScreen);
}

bool Window::mayCloseNow() {
    if (!m_kiosk || !m_closeGuard || m_closeAllowed)
        return true;
    QPointer<Window> self(this);
    auto proceed = [self, round = m_closeRound] {
        if (!self || self->m_closeRound != round)
            return;
        self->m_closeAllowed = true;
        // Allowed while the guard is still deciding: the close under way goes on.
        if (!self->m_asking)
            self->close();
    };
    m_asking = true;
    const bool now = m_closeGuard(proceed);
    m_asking = false;
    return now || m_closeAllowed;
}

void Window::bringToFront() {
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void Window::setContentWidget(QWidget* content) {
    clearContent();
    m_stack->addWidget(content);
    m_stack->setCurrentWidget(content);
}

QWidget* Window::contentWidget() const {
    return m_stack->currentWidget();
}

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
    clearContent(controller.get());
    m_navigation.push_back({controller, nullptr});
    showScene(*controller);
}

void Window::pushViewController(std::shared_ptr<ViewController> controller) {
    if (m_navigation.empty()) {
        setRootViewController(std::move(controller));
        return;
    }
    m_navigation.back().focusWhenCovered = QApplication::focusWidget();
    std::shared_ptr<ViewController> covered = m_navigation.back().controller;
    m_navigation.push_back({controller, nullptr});
    showScene(*controller);
    covered->viewDidDisappear(false);
}

void Window::popViewController() {
    if (m_navigation.size() < 2) {
        qCWarning(kelUi, "the root scene %s cannot be taken off the navigation stack",
                  m_navigation.empty() ? "(none)"
                                       : qPrintable(m_navigation.back().controller->className()));
        return;
    }
    std::shared_ptr<ViewController> popped = std::move(m_navigation.back().controller);
    m_navigation.pop_back();
    popped->tearDownPresentationAtOnce();
    if (QWidget* view = popped->m_view) {
        m_stack->removeWidget(view);
        view->hide();
    }
    Entry& top = m_navigation.back();
    m_stack->setCurrentWidget(top.controller->view());
    if (top.focusWhenCovered)
        top.focusWhenCovered->setFocus(Qt::OtherFocusReason);
    else
        focusView(top.controller->view());
    popped->viewDidDisappear(false);
    ViewController::releaseLater(std::move(popped));
}

std::shared_ptr<ViewController> Window::topViewController() const {
    return m_navigation.empty() ? nullptr : m_navigation.back().controller;
}

void Window::clearContent(const ViewController* kept) {
    // Controllers take their views with them; any other widget goes here.
    std::vector<std::shared_ptr<ViewController>> controllers;
    for (Entry& entry : m_navigation)
        controllers.push_back(std::move(entry.controller));
    m_navigation.clear();
    if (m_prepared)
        controllers.push_back(std::move(m_prepared));
    for (const std::shared_ptr<ViewController>& controller : controllers) {
        if (QWidget* view = controller->m_view)
            m_stack->removeWidget(view);
    }
    while (QLayoutItem* item = m_stack->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    for (std::shared_ptr<ViewController>& controller : controllers) {
        if (controller.get() == kept)
            continue;
        if (QWidget* view = controller->m_view)
            view->hide();
        ViewController::releaseLater(std::move(controller));
    }
}

void Window::prepareRootViewController(std::shared_ptr<ViewController> controller) {
    if (m_prepared && m_prepared != controller) {
        // Replaced before it was shown: it goes as a replaced root does.
        m_stack->removeWidget(m_prepared->view());
        m_prepared->view()->hide();
        ViewController::releaseLater(std::move(m_prepared));
    }
    QWidget* view = controller->view();
    // The window's inside, which the stack fills once laid out.
    view->resize(contentsRect().size());
    // Put into the window now: a view that joins a styled window is polished again, its whole
    // tree. The stack shows only its current widget, so this one waits hidden behind it.
    m_stack->addWidget(view);
    m_prepared = std::move(controller);
    // Drawing it lays it out and readies its fonts, glyphs and pictures on this thread.
    QImage offScreen(view->size() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    offScreen.setDevicePixelRatio(devicePixelRatioF());
    view->render(&offScreen);
}

void Window::showScene(ViewController& controller) {
    QWidget* view = controller.view();
    // At the window's size before it is first polished, so that its type is scaled once, for it.
    view->resize(m_stack->geometry().size());
    m_stack->addWidget(view);
    m_stack->setCurrentWidget(view);
    focusView(view);
}
