#pragma once

#include <QString>
#include <QStringList>

// Short media files made at test time with ffmpeg, in the given folder. Each returns the file's
// path, or an empty text when ffmpeg failed (the test then fails with ffmpeg's output).
namespace MediaFixtures {
// Runs ffmpeg quietly with the arguments, writing `output`; returns `output`, or an empty text
// (with ffmpeg's words as a warning) when it failed.
QString runFfmpeg(const QString& output, const QStringList& arguments);
QString makeVideo(const QString& folder, const QString& baseName, double seconds);
QString makeAudio(const QString& folder, const QString& baseName, double seconds);
// A file with a media extension that holds no media.
QString makeBrokenFile(const QString& folder, const QString& fileName);
} // namespace MediaFixtures
