#include "gate/GatedClose.h"

#include "app/AppDelegate.h"
#include "gate/GatedLink.h"
#include "gate/UIAlertControllerParentalGate.h"
#include "platform/ui/ViewController.h"

#include <QPointer>

namespace {
// The screen the child sees on top: the top scene, or what it presents, all the way up.
std::shared_ptr<ViewController> topMostScreen(const Window& window) {
    std::shared_ptr<ViewController> top = window.topViewController();
    while (top && top->presentedViewController())
        top = top->presentedViewController();
    return top;
}
} // namespace

Window::CloseGuard GatedClose::guardFor(Window& window) {
    return [window = QPointer<Window>(&window)](std::function<void()> proceed) {
        return !window || shouldClose(*window, std::move(proceed));
    };
}

bool GatedClose::shouldClose(Window& window, std::function<void()> proceed) {
    const std::shared_ptr<AppDelegate> delegate = AppDelegate::requireShared("GatedClose");
    if (!delegate->parentalGateEnabled)
        return true;
    const std::shared_ptr<ViewController> top = topMostScreen(window);
    // A question already on screen is the answer to this close too: one question at a time.
    if (!top || std::dynamic_pointer_cast<UIAlertControllerParentalGate>(top))
        return false;
    GatedLink::presentParentalGate(
        *top, [weakDelegate = std::weak_ptr<AppDelegate>(delegate), proceed = std::move(proceed)] {
            const auto judged = weakDelegate.lock();
            if (judged && !judged->parentalGateEnabled)
                proceed();
        });
    return false;
}
