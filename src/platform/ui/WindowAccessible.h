#pragma once

#include <QAccessibleWidget>

// The window as assistive technologies see it: only what is shown in it. The scenes the
// navigation stack keeps beneath the top one, and a screen covered by a full-window one, are
// hidden widgets; they are left out of the accessibility tree, so that a screen reader reads
// what is on the screen and nothing behind it.
class WindowAccessible : public QAccessibleWidget {
public:
    // Makes every Window take this interface; once is enough, more do nothing.
    static void install();

    explicit WindowAccessible(QWidget* window);

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;

private:
    QWidgetList shownChildren() const;
};
