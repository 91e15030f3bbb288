#include "platform/ui/Window.h"

#include <QStackedLayout>

Window::Window(QWidget* parent)
    : QWidget(parent)
    , m_stack(new QStackedLayout(this)) {
    setWindowTitle(QStringLiteral("Kel"));
    resize(1024, 768);
    m_stack->setContentsMargins(0, 0, 0, 0);
}

void Window::setContentWidget(QWidget* content) {
    while (QLayoutItem* item = m_stack->takeAt(0)) {
        if (QWidget* old = item->widget())
            old->deleteLater();
        delete item;
    }
    m_stack->addWidget(content);
    m_stack->setCurrentWidget(content);
}

QWidget* Window::contentWidget() const {
    return m_stack->currentWidget();
}
