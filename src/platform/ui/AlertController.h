#pragma once

#include "platform/ui/AlertAction.h"
#include "platform/ui/ViewController.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

class AlertView;
class TextField;

// An alert: a title, a message, text fields and actions, shown as a centred card over the dimmed
// window when presented. Choosing an action (its button, Enter for the first default action or
// for the one action of a one-action alert, Escape for the cancel action) closes the alert first
// and then runs the action's handler, once: later presses of the same alert do nothing.
class AlertController : public ViewController {
public:
    enum class Style { Alert };

    // A new alert of the receiving class: `alertControllerWithTitle<MyAlert>(…)` makes a MyAlert.
    template <class T = AlertController>
    static std::shared_ptr<T> alertControllerWithTitle(const QString& title, const QString& message,
                                                       Style preferredStyle) {
        static_assert(std::is_base_of_v<AlertController, T>, "an alert class makes alerts");
        auto alert = std::make_shared<T>();
        alert->m_title = title;
        alert->m_message = message;
        alert->m_preferredStyle = preferredStyle;
        return alert;
    }

    AlertController();
    ~AlertController() override;

    const QString& title() const { return m_title; }
    const QString& message() const { return m_message; }
    Style preferredStyle() const { return m_preferredStyle; }

    // Actions are shown in the order added.
    void addAction(std::shared_ptr<AlertAction> action);
    const std::vector<std::shared_ptr<AlertAction>>& actions() const { return m_actions; }

    // Adds a text field at once and runs `configure` on it before returning.
    void addTextFieldWithConfigurationHandler(const std::function<void(TextField*)>& configure);
    std::vector<TextField*> textFields() const;

    // What pressing the action's button does.
    void chooseAction(const std::shared_ptr<AlertAction>& action);

protected:
    QWidget* loadView() override;

private:
    std::shared_ptr<AlertAction> firstActionOfStyle(AlertAction::Style style) const;
    void showAction(const std::shared_ptr<AlertAction>& action);
    void releaseHandlers();

    QString m_title;
    QString m_message;
    Style m_preferredStyle = Style::Alert;
    std::vector<std::shared_ptr<AlertAction>> m_actions;
    std::vector<QPointer<TextField>> m_textFields;
    QPointer<AlertView> m_alertView;
    bool m_chosen = false;
};
