/*
 * Answers the accessibility framework's questions about a Window from one filtered list of its
 * child widgets. A factory, installed once, creates the interface; counting, fetching and finding
 * a child then all go through that list. It is built anew at each call, so an index holds only
 * until a child is shown, hidden, added or removed.
 */
#include "platform/ui/WindowAccessible.h"

#include "platform/ui/Window.h"

namespace {
QAccessibleInterface* windowInterface(const QString& className, QObject* object) {
    auto* window = qobject_cast<Window*>(object);
    // Qt may ask with the name of a base class too, so both the name and the object's type must
    // match.
    if (className != QLatin1String(Window::staticMetaObject.className()) || !window)
        return nullptr;
    return new WindowAccessible(window);
}
} // namespace

void WindowAccessible::install() {
    static const bool installed = [] {
        QAccessible::installFactory(windowInterface);
        return true;
    }();
    Q_UNUSED(installed);
}

WindowAccessible::WindowAccessible(QWidget* window)
    : QAccessibleWidget(window) {}

QWidgetList WindowAccessible::shownChildren() const {
    QWidgetList shown;
    for (QObject* child : widget()->children()) {
        auto* childWidget = qobject_cast<QWidget*>(child);
        // isHidden() tells of the child itself, so children still count while the window is not
        // yet on the screen.
        if (childWidget && !childWidget->isWindow() && !childWidget->isHidden())
            shown.append(childWidget);
    }
    return shown;
}

int WindowAccessible::childCount() const {
    return int(shownChildren().size());
}

QAccessibleInterface* WindowAccessible::child(int index) const {
    const QWidgetList shown = shownChildren();
    if (index < 0 || index >= shown.size())
        return nullptr;
    return QAccessible::queryAccessibleInterface(shown.at(index));
}

int WindowAccessible::indexOfChild(const QAccessibleInterface* child) const {
    if (!child)
        return -1;
    return int(shownChildren().indexOf(qobject_cast<QWidget*>(child->object())));
}
