#pragma once

#include <QImage>
#include <QWidget>

class QVideoFrame;
class QVideoSink;

// Shows the frames a player decodes, letterboxed on black. Painted with QPainter, so it works on
// every display, offscreen ones included.
class VideoView : public QWidget {
    Q_OBJECT

public:
    explicit VideoView(QWidget* parent = nullptr);
    ~VideoView() override;

    QVideoSink* videoSink() const { return m_sink; }
    bool hasFrame() const { return !m_frame.isNull(); }

Q_SIGNALS:
    // Once, after the first video frame has been painted.
    void firstFramePainted();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showFrame(const QVideoFrame& frame);

    QVideoSink* m_sink;
    QImage m_frame;
    bool m_firstFramePainted = false;
};
