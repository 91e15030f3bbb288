#pragma once

#include "platform/media/backend/VideoFrameScaler.h"
#include "platform/media/engine/VideoFrames.h"

#include <QVideoFrame>

class QVideoSink;

// The frames of one view through a QVideoSink, which a QtVideoPlayback feeds: a frame is only
// kept when it arrives, and scaled (VideoFrameScaler) when it is drawn. Main thread only.
class QtVideoFrames : public VideoFrames {
public:
    QtVideoFrames();
    ~QtVideoFrames() override;

    // What the player feeds; tests hand it frames of their own.
    QVideoSink* videoSink() const { return m_sink.get(); }

    void setKept(Kept kept) override { m_kept = std::move(kept); }
    bool hasFrame() const override { return m_frame.isValid(); }
    QImage makePicture(QSize size) const override { return VideoFrameScaler::makePicture(size); }
    bool draw(QImage& picture) override;

private:
    void keep(const QVideoFrame& frame);

    std::unique_ptr<QVideoSink> m_sink;
    Kept m_kept;
    QVideoFrame m_frame;
    VideoFrameScaler m_scaler;
    bool m_cannotShowFrames = false; // said once
};
