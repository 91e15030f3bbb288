#pragma once

#include "platform/ui/Window.h"

#include <functional>

// The kiosk's close, behind the same parental gate and flag as the links. While the gate is in
// force, a close (the window's close button, Alt+F4, Ctrl+Q) keeps Kel open and asks the gate's
// question from the top-most screen instead. A right answer lets that close go on as soon as the
// adult has closed the result alert (with either button), so that "Parental Gate Disabled" is
// seen before Kel goes; a wrong answer or Cancel leaves Kel open. Once the gate has been passed,
// here or at a link, Kel closes at once.
class GatedClose {
public:
    // The guard for `window`'s closes; it holds the window weakly.
    static Window::CloseGuard guardFor(Window& window);

private:
    static bool shouldClose(Window& window, std::function<void()> proceed);
};
