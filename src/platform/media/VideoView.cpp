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
    m_frame = frame.toImage();
    update();
}

void VideoView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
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
