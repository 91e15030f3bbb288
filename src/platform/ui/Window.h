#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class QStackedLayout;
class ViewController;

// The application's one window, titled "Kel", opening at 1024×768 and resizable. It shows one
// content widget at a time: the launch screen, then the scenes of its navigation stack.
class Window : public QWidget {
    Q_OBJECT

public:
    explicit Window(QWidget* parent = nullptr);
    ~Window() override;

    // Shows the window, restored if minimised, over the others and with the keyboard.
    void bringToFront();

    // Shows a widget of no controller (the launch screen) in place of everything shown so far.
    void setContentWidget(QWidget* content);
    QWidget* contentWidget() const;

    // The navigation stack: a root scene and the scenes pushed over it; the top one is shown.
    void setRootViewController(std::shared_ptr<ViewController> controller);
    void pushViewController(std::shared_ptr<ViewController> controller);
    // Takes the top scene off, never the root: it gets `viewDidDisappear`, then the window lets
    // go of it, and the scene beneath is shown with its focus as it was left.
    void popViewController();
    std::shared_ptr<ViewController> topViewController() const;
    std::vector<std::shared_ptr<ViewController>> viewControllers() const;

private:
    struct Entry {
        std::shared_ptr<ViewController> controller;
        QPointer<QWidget> focusWhenCovered;
    };

    void clearContent();
    void showScene(ViewController& controller);

    QStackedLayout* m_stack;
    std::vector<Entry> m_navigation;
};
