#pragma once

#include <QString>

#include <functional>
#include <memory>

// One choice of an alert: a title, a style, and what to do once the alert has closed.
class AlertAction {
public:
    enum class Style {
        Default, // chosen by Enter
        Cancel,  // chosen by Escape
    };
    using Handler = std::function<void()>;

    // `handler` may be empty: the action then only closes the alert.
    static std::shared_ptr<AlertAction> actionWithTitle(const QString& title, Style style,
                                                        Handler handler);

    const QString& title() const { return m_title; }
    Style style() const { return m_style; }

private:
    friend class AlertController;

    AlertAction(QString title, Style style, Handler handler);
    Handler takeHandler() { return std::exchange(m_handler, nullptr); }

    QString m_title;
    Style m_style;
    Handler m_handler;
};
