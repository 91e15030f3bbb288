#pragma once

#include <QImage>
#include <QVideoFrameFormat>

class QVideoFrame;
struct SwsContext;

// Turns decoded video frames into the picture shown: reads the frame's planes where the decoder
// left them, and converts them to RGB and scales them to the shown size in one pass (libswscale).
// Nothing goes through a GPU, so it costs the same with or without one, and each frame is scaled
// once, straight to its final size. Honours the frame's colour matrix, range and visible area.
class VideoFrameScaler {
public:
    VideoFrameScaler() = default;
    ~VideoFrameScaler();
    VideoFrameScaler(const VideoFrameScaler&) = delete;
    VideoFrameScaler& operator=(const VideoFrameScaler&) = delete;

    // An RGB32 picture of that size whose rows suit the scaler's fastest code.
    static QImage makePicture(QSize size);

    // Whether frames of that pixel format can be shown (the planar, semi-planar, packed YUV and
    // the 8-bit RGB layouts decoders produce).
    static bool canRead(QVideoFrameFormat::PixelFormat format);

    // Fills `picture` (RGB32, from makePicture) with `frame` scaled to the picture's size. False,
    // leaving the picture as it was, when the frame cannot be read.
    bool scale(const QVideoFrame& frame, QImage& picture);

private:
    struct Setup {
        int sourceWidth = 0;
        int sourceHeight = 0;
        int sourceFormat = -1;
        int targetWidth = 0;
        int targetHeight = 0;
        int colourMatrix = 0;
        bool fullRange = false;
        bool operator==(const Setup&) const = default;
    };

    bool prepare(const Setup& setup);

    SwsContext* m_context = nullptr;
    Setup m_setup;
};
