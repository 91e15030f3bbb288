/*
 * Converts a video frame to an RGB32 picture and scales it in the same libswscale pass. scale()
 * translates Qt's description of the frame into a Setup, and prepare() builds a context for it or
 * reuses the last one. The frame is then mapped, the visible area located in each plane, and the
 * rows written straight into the caller's picture. makePicture() supplies images whose row layout
 * suits this. The context is kept between calls, so a stream of like frames sets it up once.
 */
#include "platform/media/backend/VideoFrameScaler.h"

#include <QVideoFrame>

#include <array>
#include <cstdlib>
#include <optional>

extern "C" {
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {
using PixelFormat = QVideoFrameFormat::PixelFormat;

// The frame's layout in libswscale's terms. Qt names packed RGB layouts by their byte order, as
// libswscale does. YV12 is YUV 4:2:0 with its two chroma planes the other way round.
struct SourceLayout {
    AVPixelFormat format;
    // When set, scale() exchanges planes 1 and 2 before the conversion.
    bool chromaPlanesSwapped = false;
};

std::optional<SourceLayout> sourceLayout(PixelFormat format) {
    switch (format) {
    case PixelFormat::Format_ARGB8888:
    case PixelFormat::Format_ARGB8888_Premultiplied:
        // Straight and premultiplied alpha share an entry, because only the byte order is told
        // apart here.
        return SourceLayout{AV_PIX_FMT_ARGB};
    case PixelFormat::Format_XRGB8888:
        return SourceLayout{AV_PIX_FMT_0RGB};
    case PixelFormat::Format_BGRA8888:
    case PixelFormat::Format_BGRA8888_Premultiplied:
        return SourceLayout{AV_PIX_FMT_BGRA};
    case PixelFormat::Format_BGRX8888:
        return SourceLayout{AV_PIX_FMT_BGR0};
    case PixelFormat::Format_ABGR8888:
        return SourceLayout{AV_PIX_FMT_ABGR};
    case PixelFormat::Format_XBGR8888:
        return SourceLayout{AV_PIX_FMT_0BGR};
    case PixelFormat::Format_RGBA8888:
        return SourceLayout{AV_PIX_FMT_RGBA};
    case PixelFormat::Format_RGBX8888:
        return SourceLayout{AV_PIX_FMT_RGB0};
    case PixelFormat::Format_YUV420P:
        return SourceLayout{AV_PIX_FMT_YUV420P};
    case PixelFormat::Format_YV12:
        // YV12 stores V before U while libswscale expects U first, hence the swap.
        return SourceLayout{AV_PIX_FMT_YUV420P, true};
    case PixelFormat::Format_YUV422P:
        return SourceLayout{AV_PIX_FMT_YUV422P};
    case PixelFormat::Format_UYVY:
        return SourceLayout{AV_PIX_FMT_UYVY422};
    case PixelFormat::Format_YUYV:
        return SourceLayout{AV_PIX_FMT_YUYV422};
    case PixelFormat::Format_NV12:
        return SourceLayout{AV_PIX_FMT_NV12};
    case PixelFormat::Format_NV21:
        return SourceLayout{AV_PIX_FMT_NV21};
    case PixelFormat::Format_Y8:
        return SourceLayout{AV_PIX_FMT_GRAY8};
    case PixelFormat::Format_Y16:
        return SourceLayout{AV_PIX_FMT_GRAY16};
    case PixelFormat::Format_P010:
        return SourceLayout{AV_PIX_FMT_P010};
    case PixelFormat::Format_P016:
        return SourceLayout{AV_PIX_FMT_P016};
    case PixelFormat::Format_YUV420P10:
        return SourceLayout{AV_PIX_FMT_YUV420P10};
    default:
        // No layout means the format cannot be read: canRead() and scale() both return false for
        // it.
        return std::nullopt;
    }
}

// Streams that do not say which matrix they use follow the usual rule: HD ones BT.709, others
// BT.601.
int colourMatrix(const QVideoFrameFormat& format) {
    switch (format.colorSpace()) {
    case QVideoFrameFormat::ColorSpace_BT601:
        return SWS_CS_ITU601;
    case QVideoFrameFormat::ColorSpace_BT709:
        return SWS_CS_ITU709;
    case QVideoFrameFormat::ColorSpace_BT2020:
        return SWS_CS_BT2020;
    default:
        // The height decides: 720 rows or more take BT.709, 576 rows take BT.601.
        return format.frameHeight() >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    }
}

// Frames that do not say their range: YUV ones use the video range, grey ones the full range (a
// plain grey image, as Qt shows them).
bool isFullRange(const QVideoFrameFormat& format, AVPixelFormat layout) {
    switch (format.colorRange()) {
    case QVideoFrameFormat::ColorRange_Full:
        return true;
    case QVideoFrameFormat::ColorRange_Video:
        return false;
    default:
        // Among the layouts listed above, only the grey ones have a single component.
        return av_pix_fmt_desc_get(layout)->nb_components == 1;
    }
}

// The part of the frame to show: its viewport, when that lies inside the frame.
QRect visibleArea(const QVideoFrameFormat& format) {
    const QRect whole(QPoint(0, 0), format.frameSize());
    // A viewport reaching past the frame is clipped to it, so that no pixel outside the planes is
    // read; an empty result falls back to the whole frame.
    const QRect viewport = format.viewport() & whole;
    return viewport.isEmpty() ? whole : viewport;
}

constexpr int maxPlanes = 4;
constexpr int rowAlignment = 64;
} // namespace

VideoFrameScaler::~VideoFrameScaler() {
    // Freeing a null context does nothing, so a scaler that was never used needs no check.
    sws_freeContext(m_context);
}

QImage VideoFrameScaler::makePicture(QSize size) {
    // Rows are rounded up to a multiple of the alignment: a width of 100 needs 400 bytes and gets
    // 448. The total is then a multiple too, as std::aligned_alloc requires.
    const qsizetype bytesPerLine =
        (qsizetype(size.width()) * 4 + rowAlignment - 1) / rowAlignment * rowAlignment;
    const size_t bytes = size_t(bytesPerLine) * size_t(std::max(size.height(), 1));
    auto* data = static_cast<uchar*>(std::aligned_alloc(rowAlignment, bytes));
    if (!data)
        return {};
    // The image takes over the memory and calls std::free on it when its last copy goes.
    return QImage(data, size.width(), size.height(), bytesPerLine, QImage::Format_RGB32, std::free,
                  data);
}

bool VideoFrameScaler::canRead(PixelFormat format) {
    return sourceLayout(format).has_value();
}

bool VideoFrameScaler::scale(const QVideoFrame& frame, QImage& picture) {
    const QVideoFrameFormat format = frame.surfaceFormat();
    const auto layout = sourceLayout(format.pixelFormat());
    // The context always writes RGB32, so a picture of another format would be filled with wrong
    // bytes.
    if (!layout || picture.isNull() || picture.format() != QImage::Format_RGB32)
        return false;
    const QRect area = visibleArea(format);
    // Holds what the context depends on. The area's position is left out because it only moves the
    // plane pointers.
    const Setup setup{area.width(),
                      area.height(),
                      layout->format,
                      picture.width(),
                      picture.height(),
                      colourMatrix(format),
                      isFullRange(format, layout->format)};
    // Done before mapping, so that a failure here leaves nothing to unmap.
    if (!prepare(setup))
        return false;

    QVideoFrame mapped = frame; // shares the buffer; mapping needs a non-const frame
    if (!mapped.map(QVideoFrame::ReadOnly))
        return false;
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(layout->format);
    std::array<const uint8_t*, maxPlanes> planes{};
    std::array<int, maxPlanes> strides{};
    for (int plane = 0; plane < std::min(mapped.planeCount(), maxPlanes); ++plane) {
        // The visible area's first pixel in this plane, which may be subsampled.
        const bool chroma = plane == 1 || plane == 2;
        int step = 1;
        // The step is the distance in bytes between neighbouring samples in the plane: 1 for NV12
        // luma, 2 for its interleaved chroma, 4 for RGBA. Unused descriptor entries have step 0
        // and are skipped.
        for (const AVComponentDescriptor& component : descriptor->comp) {
            if (component.plane == plane && component.step > 0) {
                step = component.step;
                break;
            }
        }
        // Chroma planes have fewer columns or rows, so the offset shrinks with them. For an NV12
        // area starting at (10, 6), plane 1 starts at column 5, row 3, which is 10 bytes into that
        // row.
        const int x = chroma ? area.x() >> descriptor->log2_chroma_w : area.x();
        const int y = chroma ? area.y() >> descriptor->log2_chroma_h : area.y();
        planes[size_t(plane)] =
            mapped.bits(plane) + qsizetype(y) * mapped.bytesPerLine(plane) + qsizetype(x) * step;
        strides[size_t(plane)] = mapped.bytesPerLine(plane);
    }
    if (layout->chromaPlanesSwapped) {
        // Pointers and strides are exchanged together, since each stride belongs to its plane.
        std::swap(planes[1], planes[2]);
        std::swap(strides[1], strides[2]);
    }
    uint8_t* const target[] = {picture.bits(), nullptr, nullptr, nullptr};
    // Read after bits(), which detaches a shared image and may thereby change its row length.
    const int targetStrides[] = {int(picture.bytesPerLine()), 0, 0, 0};
    const int rows = sws_scale(m_context, planes.data(), strides.data(), 0, area.height(), target,
                               targetStrides);
    // Unmapped before the result is looked at, so that success and failure both release the frame.
    mapped.unmap();
    // sws_scale returns the number of rows written; fewer than the picture's height counts as
    // failure.
    return rows == picture.height();
}

bool VideoFrameScaler::prepare(const Setup& setup) {
    // A null context never matches, so a setup that failed before is tried again.
    if (m_context && setup == m_setup)
        return true;
    // The old context is freed first because the pointer is about to be overwritten.
    sws_freeContext(m_context);
    m_setup = setup;
    // Bilinear widens its filter when shrinking, so a 1080p frame shown smaller stays smooth.
    m_context = sws_getContext(
        setup.sourceWidth, setup.sourceHeight, AVPixelFormat(setup.sourceFormat), setup.targetWidth,
        setup.targetHeight, AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!m_context)
        return false;
    const int* coefficients = sws_getCoefficients(setup.colourMatrix);
    // One in 16.16 fixed point, the neutral value for contrast and saturation below; the 0 before
    // them leaves brightness alone.
    constexpr int unity = 1 << 16;
    // The source range follows the frame, while the 1 after the second table marks the RGB target
    // as full range. Without this call libswscale would use its default matrix and range, and
    // colours would be off for HD or full-range frames.
    sws_setColorspaceDetails(m_context, coefficients, setup.fullRange ? 1 : 0, coefficients, 1, 0,
                             unity, unity);
    return true;
}
