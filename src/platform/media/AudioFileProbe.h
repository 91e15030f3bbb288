#pragma once

#include "platform/foundation/Error.h"

#include <QString>

#include <chrono>
#include <optional>

// Checks a file before a player is made for it, so that a file that cannot be played fails at
// once rather than later in the player: it must be a regular, readable file; the media framework
// must find its type and start decoding an audio stream in it; and when the file declares its
// own length (an mp3's Xing or Info tag), its audio frames must add up to that length, which a
// file cut short or damaged in the middle does not. The check is the media engine's, which it
// loads first if need be; it runs on the calling thread, meant to be a worker, in a few
// milliseconds for a song, and gives up at the time limit (counted once the media framework is up:
// its first start in a new home takes seconds on a slow machine).
class AudioFileProbe {
public:
    static constexpr std::chrono::milliseconds defaultTimeLimit{5000};

    // Why the file cannot be played as audio (AudioPlayerErrors), or none when it can.
    static std::optional<Error> probe(const QString& path,
                                      std::chrono::milliseconds timeLimit = defaultTimeLimit);
};
