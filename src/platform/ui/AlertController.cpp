/*
 * Runs an alert whose actions and text fields may be added before or after its view is made. They
 * are collected in m_actions and m_textFields, from which loadView() fills the view; later ones
 * are also shown at once. Button clicks and the default and cancel keys all lead to
 * chooseAction(), which takes one choice, dismisses the alert and has the action's handler run.
 */
#include "platform/ui/AlertController.h"

#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"

AlertController::AlertController() {
    setModalPresentationStyle(PresentationStyle::CentredCard);
}

AlertController::~AlertController() {
    // Fields added before the view was made belong to no widget yet.
    for (const QPointer<TextField>& field : m_textFields) {
        // A field with a parent is deleted by that widget; deleting it here too would be wrong.
        if (field && !field->parent())
            delete field.data();
    }
}

void AlertController::addAction(std::shared_ptr<AlertAction> action) {
    m_actions.push_back(action);
    if (m_alertView)
        showAction(action);
}

void AlertController::addTextFieldWithConfigurationHandler(
    const std::function<void(TextField*)>& configure) {
    auto* field = new TextField;
    m_textFields.emplace_back(field);
    if (m_alertView)
        m_alertView->addTextField(field);
    if (configure)
        configure(field);
}

std::vector<TextField*> AlertController::textFields() const {
    std::vector<TextField*> fields;
    for (const QPointer<TextField>& field : m_textFields) {
        if (field)
            fields.push_back(field);
    }
    return fields;
}

void AlertController::chooseAction(const std::shared_ptr<AlertAction>& action) {
    if (m_chosen || !action)
        return;
    // Set for good, so a second click or key press while the alert closes does nothing.
    m_chosen = true;
    // Taken before releaseHandlers(), which empties every action, this one included.
    AlertAction::Handler handler = action->takeHandler();
    // The other handlers may hold this alert (to read its fields): letting them go breaks the
    // cycle once the alert has served.
    releaseHandlers();
    auto run = [handler = std::move(handler)] {
        if (handler)
            handler();
    };
    // The closure owns the handler, so it no longer depends on the action. An alert that is not
    // presented has nothing to dismiss and runs it directly.
    if (presentingViewController())
        dismissViewControllerAnimated(true, run);
    else
        run();
}

QWidget* AlertController::loadView() {
    auto* view = new AlertView(m_title, m_message);
    m_alertView = view;
    for (const QPointer<TextField>& field : m_textFields) {
        if (field)
            view->addTextField(field);
    }
    for (const std::shared_ptr<AlertAction>& action : m_actions)
        showAction(action);
    // Held weakly, as a shared pointer inside the view's connections would keep the alert alive
    // for as long as they last.
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    auto chooseFirstOfStyle = [weakSelf](AlertAction::Style style) {
        if (auto self = std::static_pointer_cast<AlertController>(weakSelf.lock()))
            self->chooseAction(self->firstActionOfStyle(style));
    };
    QObject::connect(view, &AlertView::defaultKeyPressed, view, [weakSelf, chooseFirstOfStyle] {
        // A lone action is the only answer there is, whatever its style ("OK" styled as cancel).
        auto self = std::static_pointer_cast<AlertController>(weakSelf.lock());
        if (self && self->m_actions.size() == 1)
            self->chooseAction(self->m_actions.front());
        else
            chooseFirstOfStyle(AlertAction::Style::Default);
    });
    QObject::connect(view, &AlertView::cancelKeyPressed, view,
                     [chooseFirstOfStyle] { chooseFirstOfStyle(AlertAction::Style::Cancel); });
    return view;
}

// The first in the order added wins. Null when there is none, which chooseAction() ignores: Escape
// does nothing in an alert with two Default actions.
std::shared_ptr<AlertAction> AlertController::firstActionOfStyle(AlertAction::Style style) const {
    for (const std::shared_ptr<AlertAction>& action : m_actions) {
        if (action->style() == style)
            return action;
    }
    return nullptr;
}

void AlertController::showAction(const std::shared_ptr<AlertAction>& action) {
    Button* button = m_alertView->addActionButton(action->title(),
                                                  action->style() == AlertAction::Style::Cancel);
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    std::weak_ptr<AlertAction> weakAction = action;
    QObject::connect(button, &Button::clicked, button, [weakSelf, weakAction] {
        auto self = std::static_pointer_cast<AlertController>(weakSelf.lock());
        if (auto chosen = weakAction.lock(); self && chosen)
            self->chooseAction(chosen);
    });
}

void AlertController::releaseHandlers() {
    // The handler returned is dropped at once, and with it whatever it captured; an action already
    // emptied just gives an empty one.
    for (const std::shared_ptr<AlertAction>& action : m_actions)
        action->takeHandler();
}
