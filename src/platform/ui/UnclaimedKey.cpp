#include "platform/ui/UnclaimedKey.h"

#include <QKeyEvent>
#include <QWidget>

UnclaimedKey::UnclaimedKey(QWidget* view, int key, std::function<void()> action)
    : QObject(view)
    , m_key(key)
    , m_action(std::move(action)) {
    // A key no child claims is passed up to the view, where this filter sees it.
    view->installEventFilter(this);
}

bool UnclaimedKey::eventFilter(QObject* watched, QEvent* event) {
    if (watched != parent() || event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != m_key || key->modifiers() != Qt::NoModifier)
        return false;
    if (!key->isAutoRepeat())
        m_action();
    return true;
}
