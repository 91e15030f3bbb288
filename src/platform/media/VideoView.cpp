#include "platform/media/VideoView.h"

#include <QPainter>
#include <QVideoFrame>
#include <QVideoSink>

VideoView::VideoView(QWidget* parent)
    : QWidget(parent)
    , m_sink(new QVideoSink(this)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(m_sink, &QVideoSink::videoFrameChanged, this, &VideoView::showFrame);
}

// The sink outlives this part of the object by a moment (it is a child); frames arriving then
// must not reach a half-destroyed view.
VideoView::~VideoView() {
    m_sink->disconnect(this);
}

void VideoView::showFrame(const QVideoFrame& frame) {
    if (!frame.isValid())
        return;
    // Only kept: the decoder waits a few hundred milliseconds at most for this call, and making
    // the picture can take longer (the first one sets up the graphics path), which would fail the
    // playback. The picture is made when painted.
    m_arrived = frame;
    update();
}

void VideoView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (m_arrived.isValid()) {
        m_frame = m_arrived.toImage();
        m_arrived = QVideoFrame();
    }
    if (m_frame.isNull())
        return;
    QSize size = m_frame.size();
    size.scale(this->size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_frame);
    if (!m_firstFramePainted) {
        m_firstFramePainted = true;
        Q_EMIT firstFramePainted();
    }
}
