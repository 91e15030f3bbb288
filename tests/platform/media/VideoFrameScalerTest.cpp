/*
 * Builds small video frames with known contents, runs them through VideoFrameScaler and checks the
 * pixels of the picture that comes out. A test colour goes through encode() when the layout is
 * YUV, then a row writer lays it out in the byte order of that layout while makeFrame() holds the
 * frame mapped. The finished frame is scaled into a QImage from makePicture(), whose size decides
 * the output size. The result is compared with the starting colour, within a tolerance that
 * absorbs 8-bit rounding. Each test makes its own frames, pictures and scalers, so none depends on
 * another having run.
 */
#include "platform/media/backend/VideoFrameScaler.h"

#include <QVideoFrame>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <functional>

// QFETCH and addColumn carry these enums in a QVariant, which needs them declared as metatypes.
// The macro specialises a Qt template, so it has to stay at global scope, outside the unnamed
// namespace below.
Q_DECLARE_METATYPE(QVideoFrameFormat::PixelFormat)
Q_DECLARE_METATYPE(QVideoFrameFormat::ColorSpace)
Q_DECLARE_METATYPE(QVideoFrameFormat::ColorRange)

namespace {
using PixelFormat = QVideoFrameFormat::PixelFormat;

// One colour as 8-bit levels, 0 to 255, with 128 as neutral chroma. The fields are int, so that
// uniformFrame() can shift them up to 16-bit samples without losing bits.
struct Yuv {
    int y, u, v;
};

// The colour as a decoder would have stored it: BT.601 or BT.709 weights, video or full range.
Yuv encode(QColor colour, QVideoFrameFormat::ColorSpace space, bool fullRange) {
    // Any space other than BT.709 gets the BT.601 weights. Only red and blue are listed, as green
    // takes what is left of 1.
    const double kr = space == QVideoFrameFormat::ColorSpace_BT709 ? 0.2126 : 0.299;
    const double kb = space == QVideoFrameFormat::ColorSpace_BT709 ? 0.0722 : 0.114;
    const double r = colour.redF(), g = colour.greenF(), b = colour.blueF();
    const double y = kr * r + (1 - kr - kb) * g + kb * b;
    // Dividing by twice the remaining weight brings both differences into -0.5 to 0.5: pure blue
    // gives (1 - kb) / (2 * (1 - kb)) = 0.5.
    const double cb = (b - y) / (2 * (1 - kb));
    const double cr = (r - y) / (2 * (1 - kr));
    // The clamp matters at full range: pure blue has a cb of 0.5, so 128 + 127.5 rounds to 256,
    // which would wrap to 0 when stored as a byte.
    const auto level = [](double value) { return std::clamp(int(std::lround(value)), 0, 255); };
    if (fullRange)
        return {level(255 * y), level(128 + 255 * cb), level(128 + 255 * cr)};
    // Video range keeps luma in 16 to 235 and chroma in 16 to 240. The orange 210, 90, 40 in
    // BT.601 has y = 0.471, cb = -0.177 and cr = 0.251, which gives 119, 88, 184.
    return {level(16 + 219 * y), level(128 + 224 * cb), level(128 + 224 * cr)};
}

// Fills every plane of a mapped frame, row by row: `write(plane, row)`.
using PlaneWriter = std::function<void(int plane, uchar* row, int width)>;

// A frame that cannot be mapped comes back as a default, invalid QVideoFrame, so callers can tell
// the failure with isValid().
QVideoFrame makeFrame(QVideoFrameFormat format, const PlaneWriter& write) {
    QVideoFrame frame(format);
    if (!frame.map(QVideoFrame::WriteOnly))
        return {};
    for (int plane = 0; plane < frame.planeCount(); ++plane) {
        // The row count comes from the mapped size, so subsampled chroma planes get their own
        // smaller number of rows. The writer is given the whole stride, in bytes rather than
        // pixels, and so also fills any padding at the end of a row.
        const int rows = frame.mappedBytes(plane) / frame.bytesPerLine(plane);
        for (int row = 0; row < rows; ++row)
            write(plane, frame.bits(plane) + qsizetype(row) * frame.bytesPerLine(plane),
                  frame.bytesPerLine(plane));
    }
    // Writing ends here, so that the scaler can map the frame again for reading.
    frame.unmap();
    return frame;
}

// The pattern starts afresh on each row, so its first byte always lands on the first pixel. It
// must not be empty, since its size is the divisor.
void fillBytes(uchar* row, int width, std::initializer_list<int> pattern) {
    for (int i = 0; i < width; ++i)
        row[i] = uchar(pattern.begin()[size_t(i) % pattern.size()]);
}

// The width is still in bytes, so half as many words are written, in the byte order of the
// machine.
void fillWords(uchar* row, int width, std::initializer_list<int> pattern) {
    auto* words = reinterpret_cast<quint16*>(row);
    for (int i = 0; i < width / 2; ++i)
        words[i] = quint16(pattern.begin()[size_t(i) % pattern.size()]);
}

// A frame of one colour in the given layout.
QVideoFrame uniformFrame(PixelFormat pixelFormat, QColor colour,
                         QVideoFrameFormat::ColorSpace space, QVideoFrameFormat::ColorRange range,
                         QSize size = {64, 48}) {
    QVideoFrameFormat format(size, pixelFormat);
    format.setColorSpace(space);
    format.setColorRange(range);
    // An unknown range is encoded as video range. The RGB and grey layouts below do not use this
    // value and store the colour's own channels.
    const Yuv c = encode(colour, space, range == QVideoFrameFormat::ColorRange_Full);
    const int r = colour.red(), g = colour.green(), b = colour.blue(), grey = colour.red();
    // The returned writer copies the three levels, because the parameters of this lambda are gone
    // by the time makeFrame() calls it.
    const auto plane = [&](int luma, int first, int second) {
        return [=](int p, uchar* row, int width) {
            fillBytes(row, width, {p == 0 ? luma : p == 1 ? first : second});
        };
    };
    switch (pixelFormat) {
    case PixelFormat::Format_ARGB8888:
        return makeFrame(format, [&](int, uchar* row, int w) {
            fillBytes(row, w, {255, r, g, b});
        });
    case PixelFormat::Format_XRGB8888:
        // The unused byte is 0 here and in the other X layouts, so code that took it for opacity
        // would see a fully transparent pixel.
        return makeFrame(format, [&](int, uchar* row, int w) { fillBytes(row, w, {0, r, g, b}); });
    case PixelFormat::Format_BGRA8888:
        return makeFrame(format, [&](int, uchar* row, int w) {
            fillBytes(row, w, {b, g, r, 255});
        });
    case PixelFormat::Format_BGRX8888:
        return makeFrame(format, [&](int, uchar* row, int w) { fillBytes(row, w, {b, g, r, 0}); });
    case PixelFormat::Format_ABGR8888:
        return makeFrame(format, [&](int, uchar* row, int w) {
            fillBytes(row, w, {255, b, g, r});
        });
    case PixelFormat::Format_XBGR8888:
        return makeFrame(format, [&](int, uchar* row, int w) { fillBytes(row, w, {0, b, g, r}); });
    case PixelFormat::Format_RGBA8888:
        return makeFrame(format, [&](int, uchar* row, int w) {
            fillBytes(row, w, {r, g, b, 255});
        });
    case PixelFormat::Format_RGBX8888:
        return makeFrame(format, [&](int, uchar* row, int w) { fillBytes(row, w, {r, g, b, 0}); });
    case PixelFormat::Format_YUV420P:
        return makeFrame(format, plane(c.y, c.u, c.v));
    case PixelFormat::Format_YV12:
        // YV12 stores V before U, so the chroma arguments change places.
        return makeFrame(format, plane(c.y, c.v, c.u));
    case PixelFormat::Format_NV12:
        return makeFrame(format, [&](int p, uchar* row, int w) {
            p == 0 ? fillBytes(row, w, {c.y}) : fillBytes(row, w, {c.u, c.v});
        });
    case PixelFormat::Format_NV21:
        return makeFrame(format, [&](int p, uchar* row, int w) {
            p == 0 ? fillBytes(row, w, {c.y}) : fillBytes(row, w, {c.v, c.u});
        });
    case PixelFormat::Format_UYVY:
        return makeFrame(format, [&](int, uchar* row, int w) {
            fillBytes(row, w, {c.u, c.y, c.v, c.y});
        });
    case PixelFormat::Format_YUYV:
        return makeFrame(format, [&](int, uchar* row, int w) {
            fillBytes(row, w, {c.y, c.u, c.y, c.v});
        });
    case PixelFormat::Format_P010:
        return makeFrame(format, [&](int p, uchar* row, int w) {
            // P010 keeps its 10 bits at the top of each 16-bit word. Shifting by 8 turns the 8-bit
            // level 119 into the 10-bit level 476, four times as much, which is the same
            // brightness.
            p == 0 ? fillWords(row, w, {c.y << 8}) : fillWords(row, w, {c.u << 8, c.v << 8});
        });
    case PixelFormat::Format_Y8:
        return makeFrame(format, [&](int, uchar* row, int w) { fillBytes(row, w, {grey}); });
    case PixelFormat::Format_Y16:
        // Multiplying by 257 repeats the byte in both halves of the word: 30 becomes 7710, or
        // 0x1E1E, and 255 becomes 65535.
        return makeFrame(format, [&](int, uchar* row, int w) { fillWords(row, w, {grey * 257}); });
    default:
        return makeFrame(format, [](int, uchar* row, int w) { fillBytes(row, w, {0}); });
    }
}

// The largest difference of one channel between the colour and any pixel of the picture.
int worstDifference(const QImage& picture, QColor colour) {
    // Alpha is not compared, and a picture without pixels gives 0.
    int worst = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb pixel = picture.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(pixel) - colour.red()),
                              std::abs(qGreen(pixel) - colour.green()),
                              std::abs(qBlue(pixel) - colour.blue())});
        }
    }
    return worst;
}

// In levels of one channel. Rounding to 8-bit YUV already costs a little: 119, 88, 184 decodes to
// about 209, 90, 39 rather than 210, 90, 40.
constexpr int tolerance = 4;

bool near(QRgb pixel, QColor colour) {
    return std::abs(qRed(pixel) - colour.red()) <= tolerance &&
           std::abs(qGreen(pixel) - colour.green()) <= tolerance &&
           std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}
} // namespace

class VideoFrameScalerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs each slot once for every row added by the slot of the same name ending in
    // _data.
    void showsEachLayoutInItsColours_data();
    void showsEachLayoutInItsColours();
    void fillsThePictureAtItsOwnSize_data();
    void fillsThePictureAtItsOwnSize();
    void showsOnlyTheVisibleArea();
    void refusesWhatItCannotRead();
};

void VideoFrameScalerTest::showsEachLayoutInItsColours_data() {
    QTest::addColumn<PixelFormat>("pixelFormat");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QVideoFrameFormat::ColorSpace>("space");
    QTest::addColumn<QVideoFrameFormat::ColorRange>("range");
    const QColor orange(210, 90, 40);
    // Grey tells the ranges apart: 30 read as video range would come out near (30 - 16) * 255 /
    // 219 = 16, far outside the tolerance.
    const QColor grey(30, 30, 30);
    constexpr auto bt601 = QVideoFrameFormat::ColorSpace_BT601;
    constexpr auto bt709 = QVideoFrameFormat::ColorSpace_BT709;
    constexpr auto video = QVideoFrameFormat::ColorRange_Video;
    constexpr auto full = QVideoFrameFormat::ColorRange_Full;
    constexpr auto unknown = QVideoFrameFormat::ColorRange_Unknown;
    const struct {
        const char* name;
        PixelFormat format;
    } rgb[] = {
        {"ARGB8888", PixelFormat::Format_ARGB8888}, {"XRGB8888", PixelFormat::Format_XRGB8888},
        {"BGRA8888", PixelFormat::Format_BGRA8888}, {"BGRX8888", PixelFormat::Format_BGRX8888},
        {"ABGR8888", PixelFormat::Format_ABGR8888}, {"XBGR8888", PixelFormat::Format_XBGR8888},
        {"RGBA8888", PixelFormat::Format_RGBA8888}, {"RGBX8888", PixelFormat::Format_RGBX8888}};
    for (const auto& row : rgb)
        QTest::newRow(row.name) << row.format << orange << bt601 << unknown;
    QTest::newRow("YUV420P, BT.601") << PixelFormat::Format_YUV420P << orange << bt601 << video;
    // The same orange becomes 112, 94, 183 with these weights. Decoded with those of BT.601, its
    // red would be near 200 instead of 210, so a scaler that ignored the colour space fails this
    // row.
    QTest::newRow("YUV420P, BT.709") << PixelFormat::Format_YUV420P << orange << bt709 << video;
    QTest::newRow("YUV420P, full range") << PixelFormat::Format_YUV420P << orange << bt709 << full;
    QTest::newRow("YV12, chroma swapped") << PixelFormat::Format_YV12 << orange << bt601 << video;
    QTest::newRow("NV12") << PixelFormat::Format_NV12 << orange << bt709 << video;
    QTest::newRow("NV21, chroma swapped") << PixelFormat::Format_NV21 << orange << bt709 << video;
    QTest::newRow("UYVY") << PixelFormat::Format_UYVY << orange << bt601 << video;
    QTest::newRow("YUYV") << PixelFormat::Format_YUYV << orange << bt601 << video;
    QTest::newRow("P010") << PixelFormat::Format_P010 << orange << bt709 << video;
    // YUV422P and YUV420P10 are not built here: Qt 6.4 gives frames it allocates itself in those
    // layouts wrong plane strides, so such frames only ever come from a decoder's buffers.
    QTest::newRow("Y8, full range unless told")
        << PixelFormat::Format_Y8 << grey << bt601 << unknown;
    QTest::newRow("Y16") << PixelFormat::Format_Y16 << grey << bt601 << unknown;
}

void VideoFrameScalerTest::showsEachLayoutInItsColours() {
    QFETCH(PixelFormat, pixelFormat);
    QFETCH(QColor, colour);
    QFETCH(QVideoFrameFormat::ColorSpace, space);
    QFETCH(QVideoFrameFormat::ColorRange, range);
    QVERIFY(VideoFrameScaler::canRead(pixelFormat));
    const QVideoFrame frame = uniformFrame(pixelFormat, colour, space, range);
    // Checked first, so that a frame that could not be built is not mistaken for a scaler that
    // failed.
    QVERIFY(frame.isValid());
    QImage picture = VideoFrameScaler::makePicture(QSize(40, 30));
    VideoFrameScaler scaler;
    QVERIFY(scaler.scale(frame, picture));
    QCOMPARE_LE(worstDifference(picture, colour), tolerance);
}

void VideoFrameScalerTest::fillsThePictureAtItsOwnSize_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("smaller, another shape") << QSize(37, 11);
    QTest::newRow("larger, odd width") << QSize(333, 101);
    QTest::newRow("the frame's own size") << QSize(64, 48);
}

// Left half red, right half blue: whatever its size, the picture shows both halves.
void VideoFrameScalerTest::fillsThePictureAtItsOwnSize() {
    QFETCH(QSize, size);
    const QVideoFrame frame = makeFrame(
        QVideoFrameFormat(QSize(64, 48), PixelFormat::Format_BGRX8888),
        [](int, uchar* row, int width) {
            // The width is the stride in bytes, at four bytes a pixel in the order blue, green,
            // red, unused. The count of 4 is needed because the literals contain zero bytes.
            for (int x = 0; x < width / 4; ++x)
                std::copy_n(x < 32 ? "\x00\x00\xff\x00" : "\xff\x00\x00\x00", 4, row + 4 * x);
        });
    QImage picture = VideoFrameScaler::makePicture(size);
    VideoFrameScaler scaler;
    QVERIFY(scaler.scale(frame, picture));
    QCOMPARE(picture.size(), size);
    // A quarter in from each side is clear of the blended seam in the middle. It would also fall
    // on a bar if the frame kept its shape: at 333 by 101 it would be about 134 wide, from 99 to
    // 233, while the samples are at 83 and 249.
    const int leftEdge = size.width() / 4, rightEdge = size.width() * 3 / 4;
    for (int y = 0; y < size.height(); ++y) {
        QVERIFY(near(picture.pixel(leftEdge, y), Qt::red));
        QVERIFY(near(picture.pixel(rightEdge, y), Qt::blue));
    }
    // The same scaler takes another size at once.
    QImage other = VideoFrameScaler::makePicture(QSize(20, 20));
    // Whatever the scaler kept from the first size must not carry over to this one.
    QVERIFY(scaler.scale(frame, other));
    QVERIFY(near(other.pixel(2, 10), Qt::red));
}

// A decoder's padding beyond the viewport is never shown.
void VideoFrameScalerTest::showsOnlyTheVisibleArea() {
    // The two reds are 230 levels apart, so even a few percent of padding blended into an edge
    // pixel exceeds the tolerance.
    const QColor shown(20, 200, 60), padding(250, 0, 250);
    QVideoFrameFormat format(QSize(64, 48), PixelFormat::Format_YUV420P);
    format.setColorSpace(QVideoFrameFormat::ColorSpace_BT601);
    format.setColorRange(QVideoFrameFormat::ColorRange_Video);
    format.setViewport(QRect(16, 8, 32, 32));
    const Yuv in = encode(shown, format.colorSpace(), false);
    const Yuv out = encode(padding, format.colorSpace(), false);
    // The writer is not told which row it gets, so it counts them for each plane. This relies on
    // makeFrame() visiting the rows of a plane once, from the top down.
    int rowOfPlane[3] = {0, 0, 0};
    const QVideoFrame frame = makeFrame(format, [&](int plane, uchar* row, int width) {
        // Chroma planes have half the size both ways, so the visible rows 8 to 39 and columns 16
        // to 47 become rows 4 to 19 and columns 8 to 23.
        const int shift = plane == 0 ? 0 : 1;
        const int y = rowOfPlane[plane]++;
        const bool insideRows = y >= (8 >> shift) && y < (40 >> shift);
        for (int x = 0; x < width; ++x) {
            const bool inside = insideRows && x >= (16 >> shift) && x < (48 >> shift);
            const Yuv& c = inside ? in : out;
            row[x] = uchar(plane == 0 ? c.y : plane == 1 ? c.u : c.v);
        }
    });
    QImage picture = VideoFrameScaler::makePicture(QSize(50, 50));
    VideoFrameScaler scaler;
    QVERIFY(scaler.scale(frame, picture));
    QCOMPARE_LE(worstDifference(picture, shown), tolerance);
}

void VideoFrameScalerTest::refusesWhatItCannotRead() {
    for (const PixelFormat format : {PixelFormat::Format_Jpeg, PixelFormat::Format_IMC1,
                                     PixelFormat::Format_SamplerExternalOES}) {
        QVERIFY(!VideoFrameScaler::canRead(format));
        QVideoFrame frame(QVideoFrameFormat(QSize(16, 16), format));
        QImage picture = VideoFrameScaler::makePicture(QSize(8, 8));
        picture.fill(Qt::white);
        VideoFrameScaler scaler;
        QVERIFY(!scaler.scale(frame, picture));
        // A refusal must leave the picture as it was, here still white.
        QCOMPARE(picture.pixel(4, 4), qRgb(255, 255, 255));
    }
    VideoFrameScaler scaler;
    QImage empty;
    // NV12 is a layout the scaler reads, so here it is the null picture that has to be refused.
    QVERIFY(!scaler.scale(uniformFrame(PixelFormat::Format_NV12, Qt::red,
                                       QVideoFrameFormat::ColorSpace_BT601,
                                       QVideoFrameFormat::ColorRange_Video),
                          empty));
}

// QImage and QColor work without a GUI application, so this test needs no display.
QTEST_GUILESS_MAIN(VideoFrameScalerTest)
#include "VideoFrameScalerTest.moc"
