/*
 * Makes small media files by running ffmpeg as a child process and waiting for it. The makers
 * build the output path and the arguments, and runFfmpeg() adds the common options and turns a
 * failure into an empty path.
 */
#include "support/MediaFixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

namespace {
// The number is written with a dot whatever the locale, as ffmpeg's filters expect: 1.5 gives
// "1.5" and 2.0 gives "2".
QString duration(double seconds) {
    return QString::number(seconds);
}
} // namespace

QString MediaFixtures::runFfmpeg(const QString& output, const QStringList& arguments) {
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(
        QStringLiteral("ffmpeg"),
        QStringList{QStringLiteral("-y"), QStringLiteral("-loglevel"), QStringLiteral("error")} +
            arguments + QStringList{output});
    // Waiting also fails when ffmpeg could not be started at all, so a missing program ends here
    // too, as does a run longer than 60 seconds.
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) {
        qWarning("ffmpeg failed for %s: %s", qPrintable(output), ffmpeg.readAll().constData());
        return {};
    }
    return output;
}

// Picture and tone are two generated inputs, so no source file is needed; -shortest ends the file
// with the shorter of the two.
QString MediaFixtures::makeVideo(const QString& folder, const QString& baseName, double seconds) {
    return runFfmpeg(QDir(folder).filePath(baseName + QStringLiteral(".mp4")),
                     {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("testsrc=size=320x240:rate=25:duration=") + duration(seconds),
                      QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("sine=frequency=440:duration=") + duration(seconds),
                      QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"),
                      QStringLiteral("yuv420p"), QStringLiteral("-c:a"), QStringLiteral("aac"),
                      QStringLiteral("-shortest")});
}

QString MediaFixtures::makeAudio(const QString& folder, const QString& baseName, double seconds) {
    return runFfmpeg(QDir(folder).filePath(baseName + QStringLiteral(".mp3")),
                     {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("sine=frequency=523:duration=") + duration(seconds),
                      QStringLiteral("-c:a"), QStringLiteral("libmp3lame")});
}

QString MediaFixtures::makeBrokenFile(const QString& folder, const QString& fileName) {
    const QString path = QDir(folder).filePath(fileName);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write("this is not a video, only some text");
    return path;
}
