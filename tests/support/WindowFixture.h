#pragma once

#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <memory>
#include <optional>

// A window on the (offscreen) screen, active, showing a root controller: the stage for tests of
// presentation, navigation and keyboard handling.
class WindowFixture {
public:
    explicit WindowFixture(std::shared_ptr<ViewController> root = nullptr);
    ~WindowFixture();

    Window& window() { return *m_window; }
    const std::shared_ptr<ViewController>& root() const { return m_root; }

    // Clicks where a user would: at a point of the widget (its centre by default), routed by the
    // window to whatever lies on top there.
    void clickAt(QWidget* widget, std::optional<QPoint> point = std::nullopt);
    // Types a key into whatever has the keyboard focus.
    void press(Qt::Key key);
    // Types text into whatever has the keyboard focus.
    void type(const QString& text);

private:
    std::unique_ptr<Window> m_window;
    std::shared_ptr<ViewController> m_root;
};
