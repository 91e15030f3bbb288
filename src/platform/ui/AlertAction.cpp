/*
 * Makes shared actions with a plain new, since the constructor is private and std::make_shared
 * could not call it.
 */
#include "platform/ui/AlertAction.h"

std::shared_ptr<AlertAction> AlertAction::actionWithTitle(const QString& title, Style style,
                                                          Handler handler) {
    return std::shared_ptr<AlertAction>(new AlertAction(title, style, std::move(handler)));
}

AlertAction::AlertAction(QString title, Style style, Handler handler)
    : m_title(std::move(title))
    , m_style(style)
    , m_handler(std::move(handler)) {}
