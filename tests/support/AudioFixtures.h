#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Songs for the audio tests, made at test time with ffmpeg, and the ways a song's file goes bad.
namespace AudioFixtures {

// A stereo 44.1 kHz mp3 melody of that length, with the Info tag that states its length, as the
// common encoders write it; `extraArguments` go to ffmpeg before the output (to drop the tag, to
// change the sample rate…). Returns the file's path, or an empty text when ffmpeg failed.
QString makeMp3(const QString& folder, const QString& baseName, double seconds,
                const QStringList& extraArguments = {});

// A short mp4 of moving pictures and no sound track.
QString makeVideoWithoutSound(const QString& folder, const QString& baseName);

QByteArray contentsOf(const QString& path);
// Writes the bytes to folder/fileName and returns its path, or an empty text.
QString writeFile(const QString& folder, const QString& fileName, const QByteArray& contents);

// The first `fraction` of the bytes, as a download broken off leaves a file.
QByteArray truncated(const QByteArray& song, double fraction);
// The middle third overwritten with noise: a damaged stretch, the length of the file unchanged.
QByteArray damagedInTheMiddle(const QByteArray& song);
// The middle third lost to zeros, as a copy with holes leaves it.
QByteArray zeroedInTheMiddle(const QByteArray& song);

} // namespace AudioFixtures
