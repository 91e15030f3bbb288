#pragma once

#include <QObject>

#include <functional>

class QWidget;

// Runs an action when a key reaches a view unclaimed: pressed while the view itself has the
// keyboard, or a child of it that has no use for the key. A control with the focus that takes
// the key (a button takes Space for its own press) keeps it, and the action does not run; nor
// does it for the key's auto-repeat. A child of the view; main thread only.
class UnclaimedKey : public QObject {
public:
    UnclaimedKey(QWidget* view, int key, std::function<void()> action);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int m_key;
    std::function<void()> m_action;
};
