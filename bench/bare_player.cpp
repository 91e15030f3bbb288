// Baseline for the chapter benchmark: a bare Qt Multimedia player that opens a file and paints
// its first frame. Prints the milliseconds from opening the file to that first painted frame.
#include <QApplication>
#include <QAudioOutput>
#include <QElapsedTimer>
#include <QImage>
#include <QMediaPlayer>
#include <QPainter>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>
#include <QWidget>

#include <cstdio>

namespace {
class FrameWidget : public QWidget {
public:
    std::function<void()> onFirstPaint;
    QImage frame;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        if (frame.isNull())
            return;
        painter.drawImage(rect(), frame);
        if (onFirstPaint)
            std::exchange(onFirstPaint, nullptr)();
    }
};
} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bare_player FILE\n");
        return 2;
    }
    FrameWidget widget;
    widget.resize(1024, 768);
    widget.show();
    QElapsedTimer clock;
    widget.onFirstPaint = [&] {
        std::printf("%.1f\n", static_cast<double>(clock.nsecsElapsed()) / 1e6);
        QApplication::quit();
    };
    clock.start();
    QMediaPlayer player;
    QAudioOutput audio;
    QVideoSink sink;
    player.setAudioOutput(&audio);
    player.setVideoSink(&sink);
    QObject::connect(&sink, &QVideoSink::videoFrameChanged, &widget, [&](const QVideoFrame& frame) {
        widget.frame = frame.toImage();
        widget.update();
    });
    player.setSource(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1])));
    player.play();
    return QApplication::exec();
}
