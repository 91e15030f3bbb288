#pragma once

#include "platform/foundation/Error.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class AudioPlayer;
class MediaEngineLoader;
class QThreadPool;

// Opens an audio player for a file without making the main thread wait on the file: the file is
// checked (AudioFileProbe, which may take up to its time limit on a slow or damaged file) on a
// worker thread, and the player is made on the main thread once the answer has come. Made, used
// and released on the main thread, where `done` runs, once. Releasing the opening before the
// answer cancels it: `done` is then never called, and what it holds is let go at once.
class AudioPlayerOpening {
public:
    // Why the file at the path cannot be played as audio, or none; runs on a worker thread.
    using Check = std::function<std::optional<Error>(const QString& path)>;
    // The player, or null with the reason (AudioPlayerErrors).
    using Done =
        std::function<void(std::unique_ptr<AudioPlayer> player, const std::optional<Error>& error)>;

    // The file's check as players need it: AudioFileProbe within its default time limit.
    static std::optional<Error> probe(const QString& path);

    // The threads the checks run on, one each, made on first use and kept for the process. Not
    // the global pool: Qt's painting hands work to that one and waits for it, so a slow file
    // there would hold up the window's frames on a machine with one core.
    static QThreadPool& checkThreads();

    // The player is the engine's of the loader, the process's unless another is given (which must
    // outlive the opening); the check loads the process's (AudioFileProbe).
    AudioPlayerOpening(const QUrl& url, Done done, Check check = probe);
    AudioPlayerOpening(const QUrl& url, Done done, Check check, MediaEngineLoader& loader);
    ~AudioPlayerOpening();
    AudioPlayerOpening(const AudioPlayerOpening&) = delete;
    AudioPlayerOpening& operator=(const AudioPlayerOpening&) = delete;

    const QUrl& url() const { return m_url; }

private:
    struct Pending;
    static void answer(const std::shared_ptr<Pending>& pending, std::optional<Error> problem);

    QUrl m_url;
    std::shared_ptr<Pending> m_pending;
};
