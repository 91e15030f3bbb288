#pragma once

#include <QPoint>
#include <QScrollArea>

class QVariantAnimation;

// A scrolling area around one content view. `layoutSubviews` runs after every change of the
// scroll position and every change of size; subclasses override it to keep something fixed to
// the visible area (calling this class's first).
class ScrollView : public QScrollArea {
    Q_OBJECT

public:
    explicit ScrollView(QWidget* parent = nullptr);

    // The visible area's top-left corner in the content's coordinates.
    QPoint contentOffset() const;
    // Jumps there at once, or scrolls there over a quarter of a second; held inside the content.
    void setContentOffset(QPoint offset, bool animated);

    virtual void layoutSubviews() {}

protected:
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QVariantAnimation* m_scrolling = nullptr;
};
