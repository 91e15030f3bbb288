#pragma once

#include "platform/media/VideoFrameScaler.h"

#include <QImage>
#include <QVideoFrame>
#include <QWidget>

class QVideoSink;

// Shows the frames a player decodes, letterboxed on black, painted with QPainter so that it works
// on every display, offscreen ones included. A frame is only kept when it arrives: the player's
// sink waits for that hand-over, so it must stay quick. It is scaled once, straight to the size it
// is shown at, when it is painted; only the picture is repainted for a new frame, never the bars
// around it.
class VideoView : public QWidget {
    Q_OBJECT

public:
    explicit VideoView(QWidget* parent = nullptr);
    ~VideoView() override;

    QVideoSink* videoSink() const { return m_sink; }
    bool hasFrame() const { return m_frame.isValid(); }

    // Where the picture is shown: the frame's shape, as large as fits, centred.
    QRect pictureRect() const;

Q_SIGNALS:
    // Once, after the first video frame has been painted.
    void firstFramePainted();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void keepFrame(const QVideoFrame& frame);
    bool pictureIsReady(QSize pixels, qreal ratio);

    QVideoSink* m_sink;
    QVideoFrame m_frame;
    QSize m_frameSize;
    VideoFrameScaler m_scaler;
    // m_frame at the size shown; stale once a new frame has come.
    QImage m_picture;
    bool m_pictureIsCurrent = false;
    bool m_cannotShowFrames = false;
    bool m_firstFramePainted = false;
};
