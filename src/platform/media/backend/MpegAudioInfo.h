#pragma once

#include <QByteArray>

#include <optional>

// What the first bytes of an MPEG audio (mp3) file say about the whole file.
namespace MpegAudioInfo {

// The length in bytes of the ID3v2 tag at the start of `head` (header, body and footer), or 0
// when `head` does not start with one. Needs the first 10 bytes.
qint64 id3v2TagLength(const QByteArray& head);

// The duration in seconds that a Layer III frame's Xing or Info tag declares for the whole
// stream (its frame count times the samples of a frame, over the sample rate), or none when
// `frame` is not such a frame or its tag gives no frame count. `frame` starts at the frame header;
// 64 bytes are enough.
std::optional<double> declaredDuration(const QByteArray& frame);

} // namespace MpegAudioInfo
