#include "platform/media/VideoView.h"

#include "platform/media/MediaLogging.h"

#include <QPaintEvent>
#include <QPainter>
#include <QVideoSink>

VideoView::VideoView(QWidget* parent)
    : QWidget(parent)
    , m_sink(new QVideoSink(this)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(m_sink, &QVideoSink::videoFrameChanged, this, &VideoView::keepFrame);
}

// The sink outlives this part of the object by a moment (it is a child); frames arriving then
// must not reach a half-destroyed view.
VideoView::~VideoView() {
    m_sink->disconnect(this);
}

QRect VideoView::pictureRect() const {
    if (m_frameSize.isEmpty())
        return rect();
    const QSize size = m_frameSize.scaled(this->size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

// Runs while the player's video sink waits for it: only keep the frame and ask for a paint.
void VideoView::keepFrame(const QVideoFrame& frame) {
    // The player sends an empty frame when it stops or seeks; the last picture stays up.
    if (!frame.isValid())
        return;
    const QSize frameSize = frame.surfaceFormat().viewport().size();
    m_frame = frame;
    m_pictureIsCurrent = false;
    if (frameSize == m_frameSize) {
        update(pictureRect());
        return;
    }
    m_frameSize = frameSize;
    update();
}

void VideoView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect picture = pictureRect();
    for (const QRect& bar : event->region() - picture)
        painter.fillRect(bar, Qt::black);
    if (!event->region().intersects(picture))
        return;
    // Scaled to the device's pixels, the picture is drawn one to one on high-density screens too.
    const qreal ratio = painter.device()->devicePixelRatioF();
    if (!pictureIsReady((QSizeF(picture.size()) * ratio).toSize(), ratio)) {
        painter.fillRect(picture, Qt::black);
        return;
    }
    painter.drawImage(picture.topLeft(), m_picture);
    if (!m_firstFramePainted) {
        m_firstFramePainted = true;
        Q_EMIT firstFramePainted();
    }
}

bool VideoView::pictureIsReady(QSize pixels, qreal ratio) {
    if (!m_frame.isValid() || pixels.isEmpty())
        return false;
    if (m_pictureIsCurrent && m_picture.size() == pixels && m_picture.devicePixelRatio() == ratio)
        return true;
    if (m_picture.size() != pixels)
        m_picture = VideoFrameScaler::makePicture(pixels);
    m_picture.setDevicePixelRatio(ratio);
    m_pictureIsCurrent = m_scaler.scale(m_frame, m_picture);
    if (!m_pictureIsCurrent && !m_cannotShowFrames) {
        m_cannotShowFrames = true;
        qCWarning(kelMedia, "cannot show video frames of pixel format %d",
                  int(m_frame.surfaceFormat().pixelFormat()));
    }
    return m_pictureIsCurrent;
}
