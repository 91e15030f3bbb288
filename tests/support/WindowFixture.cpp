/*
 * Shows a window with a root controller and sends it mouse and key events through its window
 * handle, so that they take Qt's normal routing.
 */
#include "support/WindowFixture.h"

#include <QtTest>

WindowFixture::WindowFixture(std::shared_ptr<ViewController> root)
    : m_window(std::make_unique<Window>())
    , m_root(root ? std::move(root) : std::make_shared<ViewController>()) {
    m_window->setRootViewController(m_root);
    m_window->show();
    if (!QTest::qWaitForWindowActive(m_window.get()))
        qWarning("WindowFixture: the window did not become active");
}

WindowFixture::~WindowFixture() {
    // The window goes first, while the fixture's own reference still keeps the root controller
    // alive.
    m_window.reset();
    m_root.reset();
}

void WindowFixture::clickAt(QWidget* widget, std::optional<QPoint> point) {
    const QPoint where = widget->mapTo(m_window.get(), point.value_or(widget->rect().center()));
    QTest::mouseClick(m_window->windowHandle(), Qt::LeftButton, {}, where);
}

void WindowFixture::press(Qt::Key key) {
    QTest::keyClick(m_window->windowHandle(), key);
}

void WindowFixture::type(const QString& text) {
    // Characters outside Latin-1 become 0 here, so the text must stay within it.
    for (const QChar character : text)
        QTest::keyClick(m_window->windowHandle(), character.toLatin1());
}
