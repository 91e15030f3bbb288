#pragma once

#include <QPoint>
#include <QRectF>
#include <QScrollArea>

#include <memory>

class Layer;
class MaskOverlay;
class QVariantAnimation;

// A scrolling area around one content view. `layoutSubviews` runs after every change of the
// scroll position and every change of size; subclasses override it to keep something fixed to
// the visible area (calling this class's first). Its own layer may take a mask, which then
// applies to everything the view draws, its children included.
class ScrollView : public QScrollArea {
    Q_OBJECT
    Q_PROPERTY(qreal contentWidthPerVisibleHeight READ contentWidthPerVisibleHeight WRITE
                   setContentWidthPerVisibleHeight)

public:
    explicit ScrollView(QWidget* parent = nullptr);
    ~ScrollView() override;

    // The view's own layer, in the coordinates of `bounds`.
    Layer& layer();
    // The visible area in the content's coordinates: its corner is the scroll position, its
    // size the view's.
    QRectF bounds() const;

    // The visible area's top-left corner in the content's coordinates.
    QPoint contentOffset() const;
    // Jumps there at once, or scrolls there over a quarter of a second; held inside the content.
    void setContentOffset(QPoint offset, bool animated);

    virtual void layoutSubviews() {}

    // Keeps the content at most this many times as wide as the view is high (0: as wide as the
    // view), so that a page keeps its proportions in a wide window; storyboards set it, with an
    // alignment that centres the content.
    qreal contentWidthPerVisibleHeight() const { return m_contentWidthPerVisibleHeight; }
    void setContentWidthPerVisibleHeight(qreal ratio);

protected:
    bool event(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class OwnLayer;

    void maskChanged();
    void limitContentWidth();

    std::unique_ptr<OwnLayer> m_layer;
    MaskOverlay* m_maskOverlay = nullptr;
    QVariantAnimation* m_scrolling = nullptr;
    qreal m_contentWidthPerVisibleHeight = 0;
};
