#pragma once

#include "platform/ui/ViewController.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QAbstractAnimation;

// The layer a presented controller's view is shown in: a child of the window that covers it
// whole, above everything else in it. While it is up, everything beneath is disabled, so no click,
// key or focus reaches it; destroying the overlay gives it all back, focus included. A full-window
// screen also hides what it covers once it has appeared, until it starts to go: a screen reader
// then reads only that screen, and nothing unseen is painted.
class PresentationOverlay : public QWidget {
    Q_OBJECT

public:
    static constexpr int transitionMilliseconds = 250;

    PresentationOverlay(QWidget* window, ViewController::PresentationStyle style,
                        QWidget* presentedView);
    ~PresentationOverlay() override;

    // Both run `done` once the transition has finished; without animation, on the next turn of
    // the event loop, so never before they return.
    void appear(bool animated, std::function<void()> done);
    void disappear(bool animated, std::function<void()> done);

    // Brings a transition still under way to its end at once, running its `done`.
    void finishTransition();

    // Takes the presented view out, so that deleting the overlay leaves it to its controller.
    void releasePresentedView();

    // Gives back what lies beneath, focus included, at once and only once; deleting the overlay
    // does it otherwise. A dismissal does it before its completion, which may present again.
    void giveBackWhatLiesBeneath();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void blockWhatLiesBeneath();
    void coverWhatLiesBeneath();
    void uncoverWhatLiesBeneath();
    void runTransition(QAbstractAnimation* animation, std::function<void()> done);
    QAbstractAnimation* fade(qreal from, qreal to);
    QAbstractAnimation* slide(QPoint from, QPoint to);
    QAbstractAnimation* transition(QObject* target, const QByteArray& property,
                                   const QVariant& from, const QVariant& to);

    ViewController::PresentationStyle m_style;
    QPointer<QWidget> m_presentedView;
    QPointer<QAbstractAnimation> m_transition;
    std::vector<QPointer<QWidget>> m_disabled;
    std::vector<QPointer<QWidget>> m_hidden;
    bool m_leaving = false;
    QPointer<QWidget> m_previousFocus;
};
