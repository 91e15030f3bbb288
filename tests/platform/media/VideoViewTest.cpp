/*
 * Feeds frames of one colour into a VideoView and checks what it paints. A test shows the view,
 * passes a frame from solidFrame to the sink that sinkOf hands out, then compares pixels of a grab
 * of the widget through isColour. The window must be exposed before a test waits for
 * firstFramePainted.
 */
#include "platform/media/VideoView.h"
#include "platform/media/backend/QtMediaEngine.h"
#include "platform/media/backend/QtVideoFrames.h"

#include <QPaintEvent>
#include <QVideoSink>
#include <QtTest>

namespace {
// A decoded frame of one colour, as a player's sink receives it.
QVideoFrame solidFrame(QSize size, QColor colour) {
    // In BGRX8888 the bytes run blue, green, red, filler, which on a little-endian machine is how
    // the 0xAARRGGBB value of QColor::rgb() lies in memory, so a row can be filled with whole
    // quint32 values.
    QVideoFrame frame(QVideoFrameFormat(size, QVideoFrameFormat::Format_BGRX8888));
    if (!frame.map(QVideoFrame::WriteOnly))
        return {};
    for (int y = 0; y < size.height(); ++y) {
        // Rows are found by bytesPerLine, which may exceed four bytes a pixel because of padding.
        auto* pixels = reinterpret_cast<quint32*>(frame.bits(0) + y * frame.bytesPerLine(0));
        std::fill_n(pixels, size.width(), colour.rgb());
    }
    // Unmapping is what makes the written pixels part of the frame, so it comes before the frame
    // is handed out.
    frame.unmap();
    return frame;
}

// The view's sink, fed as a player of the engine feeds it.
QVideoSink* sinkOf(VideoView& view) {
    static QtMediaEngine engine;
    return static_cast<QtVideoFrames&>(view.framesFrom(engine)).videoSink();
}

// Remembers the region of every paint event the watched widget gets.
class PaintRecorder : public QObject {
public:
    QList<QRegion> regions;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            regions.append(static_cast<QPaintEvent*>(event)->region());
        // False lets the event go on to the widget, which must still paint.
        return false;
    }
};

bool isColour(const QImage& shot, QPoint where, QColor colour) {
    const QColor seen = shot.pixelColor(where);
    return std::abs(seen.red() - colour.red()) <= 4 &&
           std::abs(seen.green() - colour.green()) <= 4 &&
           std::abs(seen.blue() - colour.blue()) <= 4;
}
} // namespace

class VideoViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void letterboxesThePictureOnBlack_data();
    void letterboxesThePictureOnBlack();
    void aNewFrameRepaintsOnlyThePicture();
    void keepsTheLastPictureWhenThePlayerStops();
};

void VideoViewTest::letterboxesThePictureOnBlack_data() {
    QTest::addColumn<QSize>("frameSize");
    QTest::addColumn<QSize>("viewSize");
    QTest::addColumn<QRect>("picture");
    // The smaller scale wins: 320/64 = 5 against 320/36 = 8.9 gives a picture of 320 by 180, with
    // bars of (320 - 180) / 2 = 70 above and below.
    QTest::newRow("wide frame, square view")
        << QSize(64, 36) << QSize(320, 320) << QRect(0, 70, 320, 180);
    QTest::newRow("tall frame, wide view")
        << QSize(30, 60) << QSize(400, 200) << QRect(150, 0, 100, 200);
    QTest::newRow("the view's own shape")
        << QSize(64, 48) << QSize(320, 240) << QRect(0, 0, 320, 240);
}

void VideoViewTest::letterboxesThePictureOnBlack() {
    QFETCH(QSize, frameSize);
    QFETCH(QSize, viewSize);
    QFETCH(QRect, picture);
    VideoView view;
    view.resize(viewSize);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The spy must exist before the frame is set, or it could miss the signal.
    QSignalSpy painted(&view, &VideoView::firstFramePainted);
    sinkOf(view)->setVideoFrame(solidFrame(frameSize, Qt::red));
    QVERIFY(painted.wait(5000));
    QVERIFY(view.hasFrame());
    QCOMPARE(view.pictureRect(), picture);
    const QImage shot = view.grab().toImage();
    QVERIFY(isColour(shot, picture.center(), Qt::red));
    QVERIFY(isColour(shot, picture.topLeft(), Qt::red));
    QVERIFY(isColour(shot, picture.bottomRight(), Qt::red));
    // With no bar the point would lie at -1, outside the shot.
    if (picture.top() > 0)
        QVERIFY(isColour(shot, QPoint(viewSize.width() / 2, picture.top() - 1), Qt::black));
    if (picture.left() > 0)
        QVERIFY(isColour(shot, QPoint(picture.left() - 1, viewSize.height() / 2), Qt::black));
}

// The bars around the picture never change, so a new frame repaints the picture only.
void VideoViewTest::aNewFrameRepaintsOnlyThePicture() {
    VideoView view;
    view.resize(320, 320);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QSignalSpy painted(&view, &VideoView::firstFramePainted);
    sinkOf(view)->setVideoFrame(solidFrame(QSize(64, 36), Qt::red));
    QVERIFY(painted.wait(5000));
    // Recording starts after the first picture is up, so the paint of the whole window at showing
    // is not counted.
    PaintRecorder recorder;
    view.installEventFilter(&recorder);
    sinkOf(view)->setVideoFrame(solidFrame(QSize(64, 36), Qt::blue));
    QTRY_VERIFY(!recorder.regions.isEmpty());
    // The union equals the picture's rectangle just when the region lies within it.
    for (const QRegion& region : recorder.regions)
        QCOMPARE(region.boundingRect() | view.pictureRect(), view.pictureRect());
    QVERIFY(isColour(view.grab().toImage(), view.pictureRect().center(), Qt::blue));
}

// The player sends an empty frame when it stops: the last picture stays up.
void VideoViewTest::keepsTheLastPictureWhenThePlayerStops() {
    VideoView view;
    view.resize(160, 120);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    sinkOf(view)->setVideoFrame(solidFrame(QSize(64, 48), Qt::green));
    sinkOf(view)->setVideoFrame(QVideoFrame());
    QVERIFY(view.hasFrame());
    QVERIFY(isColour(view.grab().toImage(), QPoint(80, 60), Qt::green));
}

QTEST_MAIN(VideoViewTest)
#include "VideoViewTest.moc"
