/*
 * Keeps the latest valid frame from the video sink and tells the view its size. The conversion
 * waits until the view calls draw, so frames replaced before a paint are never scaled.
 */
#include "platform/media/backend/QtVideoFrames.h"

#include "platform/media/backend/BackendLogging.h"

#include <QVideoSink>

QtVideoFrames::QtVideoFrames()
    : m_sink(std::make_unique<QVideoSink>()) {
    QObject::connect(m_sink.get(), &QVideoSink::videoFrameChanged, m_sink.get(),
                     [this](const QVideoFrame& frame) { keep(frame); });
}

QtVideoFrames::~QtVideoFrames() = default;

// Runs while the player's sink waits for it: only keep the frame and say so.
void QtVideoFrames::keep(const QVideoFrame& frame) {
    if (!frame.isValid())
        return;
    // Stored before the callback, so that hasFrame() and draw() already see the new frame.
    m_frame = frame;
    if (m_kept)
        m_kept(frame.surfaceFormat().viewport().size());
}

bool QtVideoFrames::draw(QImage& picture) {
    if (!m_frame.isValid())
        return false;
    if (m_scaler.scale(m_frame, picture))
        return true;
    // Each paint may come here again, so the warning is given once per object.
    if (!m_cannotShowFrames) {
        m_cannotShowFrames = true;
        qCWarning(kelMediaBackend, "cannot show video frames of pixel format %d",
                  int(m_frame.surfaceFormat().pixelFormat()));
    }
    return false;
}
