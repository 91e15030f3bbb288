// Baseline for the track benchmark: a bare Qt Multimedia player that opens an audio file and plays
// it. Prints the milliseconds from making the player to its report that playback has started
// (playing, with the file loaded).
#include <QApplication>
#include <QAudioOutput>
#include <QElapsedTimer>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bare_audio_player FILE\n");
        return 2;
    }
    QElapsedTimer clock;
    clock.start();
    QMediaPlayer player;
    QAudioOutput audio;
    player.setAudioOutput(&audio);
    const auto reportOnceStarted = [&] {
        const QMediaPlayer::MediaStatus status = player.mediaStatus();
        if (player.playbackState() != QMediaPlayer::PlayingState ||
            (status != QMediaPlayer::BufferedMedia && status != QMediaPlayer::BufferingMedia))
            return;
        std::printf("%.1f\n", static_cast<double>(clock.nsecsElapsed()) / 1e6);
        std::fflush(stdout);
        QApplication::exit(0);
    };
    QObject::connect(&player, &QMediaPlayer::playbackStateChanged, reportOnceStarted);
    QObject::connect(&player, &QMediaPlayer::mediaStatusChanged, reportOnceStarted);
    QObject::connect(&player, &QMediaPlayer::errorOccurred, [](auto, const QString& reason) {
        std::fprintf(stderr, "bare_audio_player: %s\n", qPrintable(reason));
        QApplication::exit(1);
    });
    player.setSource(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1])));
    player.play();
    QTimer::singleShot(30000, [] {
        std::fprintf(stderr, "bare_audio_player: playback did not start in time\n");
        QApplication::exit(1);
    });
    return QApplication::exec();
}
