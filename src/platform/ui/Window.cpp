#include "platform/ui/Window.h"

#include "platform/ui/Focus.h"
#include "platform/ui/UiLogging.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WindowAccessible.h"

#include <QApplication>
#include <QStackedLayout>

Window::Window(QWidget* parent)
    : QWidget(parent)
    , m_stack(new QStackedLayout(this)) {
    WindowAccessible::install();
    setWindowTitle(QStringLiteral("Kel"));
    resize(1024, 768);
    m_stack->setContentsMargins(0, 0, 0, 0);
}

Window::~Window() {
    // A controller may outlive the window (a fetch's completion holds its screen until the fetch
    // ends): its view then leaves the window's widget tree and goes with the controller.
    for (const Entry& entry : m_navigation) {
        if (entry.controller->isViewLoaded())
            entry.controller->view()->setParent(nullptr);
    }
    // Nothing is handling a click any more: the controllers can go at once, with their views.
    m_navigation.clear();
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
    clearContent();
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

std::vector<std::shared_ptr<ViewController>> Window::viewControllers() const {
    std::vector<std::shared_ptr<ViewController>> controllers;
    for (const Entry& entry : m_navigation)
        controllers.push_back(entry.controller);
    return controllers;
}

void Window::clearContent() {
    // Controllers take their views with them; any other widget goes here.
    std::vector<Entry> navigation = std::move(m_navigation);
    m_navigation.clear();
    for (Entry& entry : navigation) {
        if (QWidget* view = entry.controller->m_view)
            m_stack->removeWidget(view);
    }
    while (QLayoutItem* item = m_stack->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    for (Entry& entry : navigation) {
        if (QWidget* view = entry.controller->m_view)
            view->hide();
        ViewController::releaseLater(std::move(entry.controller));
    }
}

void Window::showScene(ViewController& controller) {
    QWidget* view = controller.view();
    m_stack->addWidget(view);
    m_stack->setCurrentWidget(view);
    focusView(view);
}
