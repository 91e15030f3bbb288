/*
 * Tries the view or its focus proxy first, then walks the focus chain for a visible, enabled
 * descendant that accepts Tab; if there is none, the focus stays where it was.
 */
#include "platform/ui/Focus.h"

#include <QWidget>

void focusView(QWidget* view) {
    QWidget* receiver = view->focusProxy() ? view->focusProxy() : view;
    if (receiver->focusPolicy() & Qt::TabFocus) {
        receiver->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The chain is a ring through the whole window, hence the stop at the view and the ancestor
    // test.
    for (QWidget* next = view->nextInFocusChain(); next && next != view;
         next = next->nextInFocusChain()) {
        if (view->isAncestorOf(next) && next->isVisibleTo(view) && next->isEnabled() &&
            (next->focusPolicy() & Qt::TabFocus)) {
            next->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}
