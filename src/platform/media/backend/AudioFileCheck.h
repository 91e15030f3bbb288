#pragma once

#include "platform/media/engine/MediaEngine.h"

#include <QString>

#include <chrono>
#include <optional>

// Checks a file before a player is made for it, so that a file that cannot be played fails at
// once rather than later in the player: it must be a regular, readable file; GStreamer must find
// its type and start decoding an audio stream in it; and when the file declares its own length
// (an mp3's Xing or Info tag), its audio frames, counted without decoding them, must add up to
// that length, which a file cut short or damaged in the middle does not. The check runs on the
// calling thread, any thread, in a few milliseconds for a song, and gives up at the time limit,
// counted once GStreamer is up.
namespace AudioFileCheck {

// Why the file cannot be played as audio, or none when it can.
std::optional<AudioFileProblem> check(const QString& path, std::chrono::milliseconds timeLimit);

} // namespace AudioFileCheck
