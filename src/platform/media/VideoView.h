#pragma once

#include <QImage>
#include <QVideoFrame>
#include <QWidget>

class QVideoSink;

// Shows the frames a player decodes, letterboxed on black. Painted with QPainter, so it works on
// every display, offscreen ones included.
class VideoView : public QWidget {
    Q_OBJECT

public:
    explicit VideoView(QWidget* parent = nullptr);
    ~VideoView() override;

    QVideoSink* videoSink() const { return m_sink; }
    bool hasFrame() const { return m_arrived.isValid() || !m_frame.isNull(); }

Q_SIGNALS:
    // Once, after the first video frame has been painted.
    void firstFramePainted();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showFrame(const QVideoFrame& frame);

    QVideoSink* m_sink;
    QVideoFrame m_arrived; // the latest frame, not yet made a picture
    QImage m_frame;
    bool m_firstFramePainted = false;
};
