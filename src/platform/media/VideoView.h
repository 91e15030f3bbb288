#pragma once

#include <QImage>
#include <QWidget>

#include <memory>

class MediaEngine;
class VideoFrames;

// Shows the frames a player decodes, letterboxed on black, painted with QPainter so that it works
// on every display, offscreen ones included. The frames come through the media engine's
// VideoFrames, made the first time a player with the engine is given the view; until then the
// view is black. A frame is scaled once, straight to the size it is shown at, when it is painted;
// only the picture is repainted for a new frame, never the bars around it. Main thread only.
class VideoView : public QWidget {
    Q_OBJECT

public:
    explicit VideoView(QWidget* parent = nullptr);
    ~VideoView() override;

    // The view's frames, made by the engine on the first call.
    VideoFrames& framesFrom(MediaEngine& engine);
    bool hasFrame() const;

    // Where the picture is shown: the frame's shape, as large as fits, centred.
    QRect pictureRect() const;

Q_SIGNALS:
    // Once, after the first video frame has been painted.
    void firstFramePainted();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void frameKept(QSize frameSize);
    bool pictureIsReady(QSize pixels, qreal ratio);

    std::unique_ptr<VideoFrames> m_frames;
    QSize m_frameSize;
    // The kept frame at the size shown; stale once a new frame has come.
    QImage m_picture;
    bool m_pictureIsCurrent = false;
    bool m_firstFramePainted = false;
};
