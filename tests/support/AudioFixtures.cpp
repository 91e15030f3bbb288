/*
 * Makes media files with ffmpeg and derives damaged copies of their bytes in memory. A test
 * usually makes a file, reads it with contentsOf, passes the bytes through one of the damaging
 * functions and stores the result with writeFile. The damaging functions leave their input
 * unchanged, so one song can serve several cases.
 */
#include "support/AudioFixtures.h"

#include "support/MediaFixtures.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

namespace AudioFixtures {

using MediaFixtures::runFfmpeg;

// The pitch steps four times a second through eight notes, 330 Hz to 1100 Hz (330 + 110 * 7), and
// starts again every two seconds.
QString makeMp3(const QString& folder, const QString& baseName, double seconds,
                const QStringList& extraArguments) {
    // A melody rather than one tone: rising notes, so that a skip would be heard.
    const QString melody = QStringLiteral("aevalsrc=exprs='0.3*sin(2*PI*(330+110*mod(floor(t*4),"
                                          "8))*t)':s=44100:d=%1")
                               .arg(seconds);
    return runFfmpeg(
        QDir(folder).filePath(baseName + QStringLiteral(".mp3")),
        QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), melody,
                    QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:a"),
                    QStringLiteral("libmp3lame"), QStringLiteral("-b:a"), QStringLiteral("96k")} +
            extraArguments);
}

QString makeVideoWithoutSound(const QString& folder, const QString& baseName) {
    return runFfmpeg(QDir(folder).filePath(baseName + QStringLiteral(".mp4")),
                     {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("testsrc=size=160x120:rate=10:duration=1"),
                      QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"),
                      QStringLiteral("yuv420p")});
}

QByteArray contentsOf(const QString& path) {
    QFile file(path);
    // A file that can't be opened gives the same empty result as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString writeFile(const QString& folder, const QString& fileName, const QByteArray& contents) {
    const QString path = QDir(folder).filePath(fileName);
    QFile file(path);
    // A short write counts as a failure too, though the partial file stays on disk.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(contents) != contents.size())
        return {};
    return path;
}

QByteArray truncated(const QByteArray& song, double fraction) {
    return song.left(static_cast<qsizetype>(static_cast<double>(song.size()) * fraction));
}

QByteArray damagedInTheMiddle(const QByteArray& song) {
    QByteArray damaged = song;
    // The fixed seed gives the same noise on every run, so a failure can be repeated.
    QRandomGenerator noise(9);
    // For 10 bytes this overwrites indexes 3 to 5.
    for (qsizetype index = song.size() / 3; index < 2 * song.size() / 3; ++index)
        damaged[index] = static_cast<char>(noise.bounded(256));
    return damaged;
}

QByteArray zeroedInTheMiddle(const QByteArray& song) {
    QByteArray zeroed = song;
    const qsizetype third = song.size() / 3;
    zeroed.replace(third, third, QByteArray(third, '\0'));
    return zeroed;
}

} // namespace AudioFixtures
