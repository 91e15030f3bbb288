#pragma once

#include "platform/foundation/Error.h"

#include <QString>

// Why an audio player could not be made for a file: one domain, one code per kind of failure.
namespace AudioPlayerErrors {

inline const QString domain = QStringLiteral("KelAudioPlayerErrorDomain");

enum Code : qint64 {
    // Not a file URL, no such file, not a regular file, or not readable.
    FileUnreadable = 1,
    // Its type is not recognised, it holds no audio stream, or its audio cannot be decoded.
    NotAudio = 2,
    // It ends before the length it declares (cut short), or part of it is not audio (damaged).
    Incomplete = 3,
    // The check of the file did not finish within its time limit.
    ProbeTimedOut = 4,
    // The media engine, which plays and checks every file, could not be loaded.
    NoMediaEngine = 5,
};

inline Error makeError(Code code, const QString& description) {
    return Error(domain, code, description);
}

} // namespace AudioPlayerErrors
