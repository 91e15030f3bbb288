#pragma once

#include <QObject>

#include <functional>

// Runs a callback once, after the watched widget has been painted for the first time.
class FirstFrameWatcher : public QObject {
    Q_OBJECT

public:
    FirstFrameWatcher(QWidget* widget, std::function<void()> onFirstFrame);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> m_onFirstFrame;
};
