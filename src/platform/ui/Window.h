#pragma once

#include <QWidget>

class QStackedLayout;

// The application's one window, titled "Kel", opening at 1024×768 and resizable. It shows one
// content widget at a time (the launch screen, then the scenes).
class Window : public QWidget {
    Q_OBJECT

public:
    explicit Window(QWidget* parent = nullptr);

    void setContentWidget(QWidget* content);
    QWidget* contentWidget() const;

private:
    QStackedLayout* m_stack;
};
