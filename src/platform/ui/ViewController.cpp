/*
 * Loads a controller's view on first use and runs modal presentations as a chain: a presenter
 * holds a shared reference to the controller it presents, which points back weakly. A request is
 * shown at once or queued behind the current presentation; a dismissal ends in finishDismissal,
 * which runs the completion and then turns to the queue. tearDownPresentationAtOnce takes down the
 * whole chain above a controller with no transition.
 */
#include "platform/ui/ViewController.h"

#include "platform/foundation/OperationQueue.h"
#include "platform/ui/PresentationOverlay.h"
#include "platform/ui/UiLogging.h"
#include "platform/ui/Window.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <typeinfo>

namespace {
QString demangled(const char* name) {
    int status = 0;
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    // When demangling fails the raw name is used; `readable` is then null, which free accepts.
    const QString result = QString::fromLatin1(status == 0 ? readable : name);
    std::free(readable);
    return result;
}
} // namespace

ViewController::ViewController() = default;

void ViewController::releaseLater(std::shared_ptr<ViewController> controller) {
    // The block is empty on purpose: its capture holds the reference until the main queue has
    // finished with it.
    OperationQueue::mainQueue().addOperationWithBlock([controller = std::move(controller)] {});
}

ViewController::~ViewController() {
    tearDownPresentationAtOnce();
    // Null when the view has already been deleted, for example by its parent widget, so it is not
    // deleted twice.
    delete m_view.data();
}

QString ViewController::className() const {
    return m_className.isEmpty() ? demangled(typeid(*this).name()) : m_className;
}

QWidget* ViewController::view() {
    if (!m_viewLoaded) {
        // Set before loading, so that a call to view() from within loadView or viewDidLoad does
        // not start a second load.
        m_viewLoaded = true;
        if (!m_view)
            m_view = loadView();
        viewDidLoad();
    }
    return m_view;
}

QWidget* ViewController::loadView() {
    return new QWidget;
}

Window* ViewController::window() const {
    return m_view ? qobject_cast<Window*>(m_view->window()) : nullptr;
}

void ViewController::presentViewController(std::shared_ptr<ViewController> controller,
                                           bool animated, std::function<void()> completion) {
    if (!controller || controller.get() == this) {
        qCWarning(kelUi, "%s: nothing to present", qPrintable(className()));
        return;
    }
    // A controller that presents another counts as on screen too, even when nothing presents it,
    // as with a root.
    if (controller->presentingViewController() || controller->m_presented) {
        qCWarning(kelUi, "%s is already on screen; %s cannot present it again",
                  qPrintable(controller->className()), qPrintable(className()));
        return;
    }
    // The link is weak: once the presenter it waited for is gone, the controller is free to be
    // presented again.
    if (!controller->m_waitingFor.expired()) {
        qCWarning(kelUi, "%s already waits to be presented; %s cannot present it as well",
                  qPrintable(controller->className()), qPrintable(className()));
        return;
    }
    Window* host = window();
    if (!host) {
        qCWarning(kelUi, "%s is not in a window; %s is not presented", qPrintable(className()),
                  qPrintable(controller->className()));
        return;
    }
    if (m_presented) {
        qCDebug(kelUi, "%s is presenting %s; %s waits until it has been dismissed",
                qPrintable(className()), qPrintable(m_presented->className()),
                qPrintable(controller->className()));
        // Marks the controller as taken, so that a second request for it, here or from another
        // presenter, is refused.
        controller->m_waitingFor = weak_from_this();
        m_waiting.push_back({std::move(controller), animated, std::move(completion)});
        return;
    }
    show(std::move(controller), host, animated, std::move(completion));
}

bool ViewController::isWaitingToPresent(const ViewController& controller) const {
    return std::any_of(m_waiting.begin(), m_waiting.end(),
                       [&controller](const WaitingPresentation& waiting) {
                           return waiting.controller.get() == &controller;
                       });
}

void ViewController::show(std::shared_ptr<ViewController> controller, Window* host, bool animated,
                          std::function<void()> completion) {
    // Both links are set before controller->view(), which may run viewDidLoad: the controller can
    // already find its presenter there.
    m_presented = controller;
    controller->m_presenting = weak_from_this();
    m_overlay =
        new PresentationOverlay(host, controller->modalPresentationStyle(), controller->view());
    m_overlay->appear(animated, std::move(completion));
}

// A waiting controller that can no longer be shown (this one has left its window) is refused
// with the same warning as a new one; the next may still be shown.
void ViewController::presentNextWaiting() {
    // A refusal leaves m_presented null and the loop goes on; a success sets it and ends the loop.
    // With A, B and C waiting and A refused, B is shown and C stays queued.
    while (!m_presented && !m_waiting.empty()) {
        WaitingPresentation next = std::move(m_waiting.front());
        m_waiting.pop_front();
        // Cleared first, or presentViewController would refuse the controller as still waiting.
        next.controller->m_waitingFor.reset();
        presentViewController(std::move(next.controller), next.animated,
                              std::move(next.completion));
    }
}

void ViewController::dropWaiting() {
    for (const WaitingPresentation& waiting : m_waiting) {
        qCWarning(kelUi, "%s leaves the screen; %s, waiting for it, is not presented",
                  qPrintable(className()), qPrintable(waiting.controller->className()));
        // Frees the controller to be presented elsewhere; its completion is discarded without
        // being run.
        waiting.controller->m_waitingFor.reset();
    }
    m_waiting.clear();
}

// Called on a controller that presents nothing, this passes the request to its presenter; called
// on one in the middle of a chain, it takes away what lies above it and leaves the controller
// itself on screen.
void ViewController::dismissViewControllerAnimated(bool animated,
                                                   std::function<void()> completion) {
    if (!m_presented) {
        if (auto presenter = presentingViewController())
            presenter->dismissViewControllerAnimated(animated, std::move(completion));
        else
            qCWarning(kelUi, "%s presents nothing and is not presented; nothing to dismiss",
                      qPrintable(className()));
        return;
    }
    if (m_dismissing) {
        qCWarning(kelUi, "%s is already being dismissed", qPrintable(m_presented->className()));
        return;
    }
    // Whatever the presented controller presents in turn goes with it.
    m_presented->tearDownPresentationAtOnce();
    // m_presented stays set until the transition ends, so a presentation requested meanwhile joins
    // the queue and a second dismissal is refused.
    m_dismissing = true;
    // Held weakly, so the transition does not keep the presenter alive; if the presenter is gone
    // by the end, the completion does not run.
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    m_overlay->disappear(animated, [weakSelf, animated, completion = std::move(completion)] {
        if (auto self = weakSelf.lock())
            self->finishDismissal(animated, completion);
    });
}

void ViewController::finishDismissal(bool animated, const std::function<void()>& completion) {
    // Moving it out makes presentedViewController() null before any callback runs, while the local
    // keeps the controller alive through them.
    std::shared_ptr<ViewController> presented = std::move(m_presented);
    presented->m_presenting.reset();
    m_dismissing = false;
    if (m_overlay) {
        m_overlay->releasePresentedView();
        // The overlay may be the sender of the signal that finished the transition, so it goes
        // later; what it holds back comes back now, before a completion that presents again
        // blocks it anew.
        m_overlay->deleteLater();
        m_overlay->hide();
        m_overlay->giveBackWhatLiesBeneath();
        m_overlay = nullptr;
    }
    presented->viewDidDisappear(animated);
    if (completion)
        completion();
    // The completion goes first: what it presents comes before what waited.
    presentNextWaiting();
    releaseLater(std::move(presented));
}

// Works from the top of the chain down: if A presents B and B presents C, a call on A gives C its
// viewDidDisappear before B. What waits is dropped even when nothing is presented, and no
// completion is called from here.
void ViewController::tearDownPresentationAtOnce() {
    dropWaiting();
    if (!m_presented)
        return;
    m_presented->tearDownPresentationAtOnce();
    std::shared_ptr<ViewController> presented = std::move(m_presented);
    presented->m_presenting.reset();
    m_dismissing = false;
    if (m_overlay) {
        m_overlay->releasePresentedView();
        // Deleted at once, not later as in finishDismissal; the QPointer becomes null by itself.
        delete m_overlay.data();
    }
    presented->viewDidDisappear(false);
}
