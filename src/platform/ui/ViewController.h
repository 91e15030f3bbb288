#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>

class PresentationOverlay;
class Storyboard;
class Window;

// The controller of one screen. It lives in a std::shared_ptr (storyboards, the window's
// navigation stack and presenters hold it); callbacks that must not keep it alive capture a
// std::weak_ptr. Its view is loaded once, on first use, and `viewDidLoad` runs right after.
class ViewController : public std::enable_shared_from_this<ViewController> {
public:
    // How a presented controller is shown over its presenter.
    enum class PresentationStyle {
        FullWindow,  // covers the whole window (a player)
        CentredCard, // a card of its own size in the middle of a dimmed window (an alert)
    };

    ViewController();
    virtual ~ViewController();
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    // The class name the storyboards and registries know this controller by; for a controller
    // made in code, its C++ class name.
    QString className() const;

    // The view, loaded on first call; `viewDidLoad` runs once, after the view exists.
    QWidget* view();
    bool isViewLoaded() const { return m_viewLoaded; }

    virtual void viewDidLoad() {}
    virtual void viewDidDisappear(bool /*animated*/) {}

    PresentationStyle modalPresentationStyle() const { return m_presentationStyle; }
    void setModalPresentationStyle(PresentationStyle style) { m_presentationStyle = style; }

    // Shows `controller` over this one, inside the window and modal to it: nothing underneath
    // takes clicks or keys until it is dismissed. The completion runs once the transition
    // (about 250 ms when animated) has finished, and never before this call returns. While this
    // controller already presents one, `controller` waits: it is presented as soon as that
    // presentation (and any presented from its dismissal's completion) has been dismissed,
    // waiting ones in the order they came, so that nothing a screen raises is lost. Refused with
    // a warning, changing nothing, while `controller` is presented or waiting elsewhere, or when
    // this controller's view is not in a window (then, or when its turn comes). Waiting ones go
    // with this controller when it leaves the screen.
    void presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                               std::function<void()> completion);
    std::shared_ptr<ViewController> presentedViewController() const { return m_presented; }
    // Whether `controller` waits to be presented by this one.
    bool isWaitingToPresent(const ViewController& controller) const;
    std::shared_ptr<ViewController> presentingViewController() const { return m_presenting.lock(); }

    // On the presenter, takes away the controller it presents; on a presented controller, asks
    // its presenter to. The presented controller gets `viewDidDisappear`, then the completion
    // runs; by then `presentedViewController()` is null, so the completion may present again.
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion);

    // The window whose content holds this controller's view, if any.
    Window* window() const;

protected:
    // Makes the view when it is first needed and no storyboard has given one; a plain view
    // unless overridden.
    virtual QWidget* loadView();

private:
    friend class Storyboard;
    friend class ViewControllerClass;
    friend class Window;

    // A controller leaving the screen may be the one whose button is still handling the click
    // that made it leave: this lets it go once that handling has returned.
    static void releaseLater(std::shared_ptr<ViewController> controller);

    void setStoryboardView(QWidget* view) { m_view = view; }
    void setClassName(const QString& name) { m_className = name; }
    // A presentation that waits for the one on show to be dismissed.
    struct WaitingPresentation {
        std::shared_ptr<ViewController> controller;
        bool animated;
        std::function<void()> completion;
    };

    void finishDismissal(bool animated, const std::function<void()>& completion);
    void show(std::shared_ptr<ViewController> controller, Window* host, bool animated,
              std::function<void()> completion);
    void presentNextWaiting();
    void dropWaiting();
    void tearDownPresentationAtOnce();

    QString m_className;
    QPointer<QWidget> m_view;
    bool m_viewLoaded = false;
    PresentationStyle m_presentationStyle = PresentationStyle::FullWindow;
    std::shared_ptr<ViewController> m_presented;
    std::weak_ptr<ViewController> m_presenting;
    // The presenter this controller waits for, if any: it is not on screen yet, but taken.
    std::weak_ptr<ViewController> m_waitingFor;
    std::deque<WaitingPresentation> m_waiting;
    QPointer<PresentationOverlay> m_overlay;
    bool m_dismissing = false;
};
