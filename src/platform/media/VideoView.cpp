/*
 * Turns each arriving frame into a paint request and leaves the scaling to the paint itself. A new
 * frame only marks the stored picture stale; paintEvent then blackens the bars, has pictureIsReady
 * bring the picture up to date, and draws it. Frames that arrive between two paints therefore cost
 * one scaling.
 */
#include "platform/media/VideoView.h"

#include "platform/media/engine/MediaEngine.h"

#include <QPaintEvent>
#include <QPainter>

VideoView::VideoView(QWidget* parent)
    : QWidget(parent) {
    // Qt no longer clears the background, so paintEvent must fill the whole exposed region itself,
    // bars included.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Frames arriving while the view goes must not reach it.
VideoView::~VideoView() {
    if (m_frames)
        m_frames->setKept({});
}

VideoFrames& VideoView::framesFrom(MediaEngine& engine) {
    if (!m_frames) {
        m_frames = engine.makeVideoFrames();
        m_frames->setKept([this](QSize frameSize) { frameKept(frameSize); });
    }
    return *m_frames;
}

bool VideoView::hasFrame() const {
    return m_frames && m_frames->hasFrame();
}

QRect VideoView::pictureRect() const {
    // Without a frame size the whole view counts as picture, which leaves no bars. Otherwise a
    // 1920x1080 frame in an 800x600 view becomes 800x450 at (0, 75).
    if (m_frameSize.isEmpty())
        return rect();
    const QSize size = m_frameSize.scaled(this->size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

// Runs while the player's video sink waits for it: only ask for a paint.
void VideoView::frameKept(QSize frameSize) {
    m_pictureIsCurrent = false;
    // The same size leaves the bars where they are; another size moves them, so everything is
    // repainted.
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
    if (!hasFrame() || pixels.isEmpty())
        return false;
    // The ratio counts too: the same pixels at another ratio would be drawn at another size.
    if (m_pictureIsCurrent && m_picture.size() == pixels && m_picture.devicePixelRatio() == ratio)
        return true;
    if (m_picture.size() != pixels)
        m_picture = m_frames->makePicture(pixels);
    m_picture.setDevicePixelRatio(ratio);
    // A failed draw leaves the picture stale, so the next paint tries again.
    m_pictureIsCurrent = m_frames->draw(m_picture);
    return m_pictureIsCurrent;
}
