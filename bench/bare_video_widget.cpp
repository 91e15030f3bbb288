// Baseline of the playback benchmark: a bare QMediaPlayer with its sound and a QVideoWidget in a
// 1024×768 window, the way Qt's own examples play a video. Plays the file given, lets it settle
// for the warm-up, then measures a window of playback and prints one line:
//   CPU seconds per playback second, peak resident MiB, frames that reached the widget's sink
#include "PlaybackMeter.h"

#include <QApplication>
#include <QAudioOutput>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>
#include <QVideoSink>
#include <QVideoWidget>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const auto window = PlaybackWindow::fromArguments(argc, argv, "bare_video_widget FILE");
    QVideoWidget widget;
    widget.resize(1024, 768);
    widget.show();
    QMediaPlayer player;
    QAudioOutput audio;
    player.setAudioOutput(&audio);
    player.setVideoOutput(&widget);
    PlaybackMeter meter(window, [&player] { return player.position(); });
    QObject::connect(widget.videoSink(), &QVideoSink::videoFrameChanged, &meter,
                     &PlaybackMeter::countFrame);
    QObject::connect(&player, &QMediaPlayer::errorOccurred, &meter,
                     [](QMediaPlayer::Error, const QString& reason) {
                         PlaybackMeter::fail(qPrintable(reason));
                     });
    QObject::connect(&player, &QMediaPlayer::playbackStateChanged, &meter,
                     [&meter](QMediaPlayer::PlaybackState state) {
                         if (state == QMediaPlayer::PlayingState)
                             meter.playbackStarted();
                     });
    player.setSource(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1])));
    player.play();
    return QApplication::exec();
}
