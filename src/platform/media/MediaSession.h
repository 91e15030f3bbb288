#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class NowPlaying;

// What Kel plays now, as the desktop's media controls see it: a title, its playback status and
// the commands that act on it. Whatever starts playback (the music screen, the video player)
// begins an entry and keeps the NowPlaying it gets; the latest begun is the one shown and
// commanded, until its NowPlaying is let go. With no entry, the status is Stopped and the
// commands do nothing. Main thread only.
class MediaSession : public QObject {
    Q_OBJECT

public:
    enum class Status { Stopped, Playing, Paused };

    // What the desktop's play, pause and stop do to the entry; each is required.
    struct Commands {
        std::function<void()> play;
        std::function<void()> pause;
        std::function<void()> stop;
    };

    // The session the desktop's media controls follow.
    static MediaSession& shared();

    MediaSession();
    ~MediaSession() override;

    // Makes the entry the one shown, at status Playing, until the returned NowPlaying goes.
    [[nodiscard]] std::unique_ptr<NowPlaying> begin(const QString& title, Commands commands);

    bool hasEntry() const { return m_entry != 0; }
    // Tells entries apart, even two of the same title; 0 with no entry.
    quint64 entryNumber() const { return m_entry; }
    // Empty with no entry.
    const QString& title() const { return m_title; }
    Status status() const { return m_status; }

    // The desktop's commands, handed to the entry's. PlayPause pauses what plays and plays
    // anything else.
    void play();
    void pause();
    void playPause();
    void stop();

Q_SIGNALS:
    // The entry, its title or its status changed.
    void changed();

private:
    friend class NowPlaying;
    void setStatus(quint64 entry, Status status);
    void end(quint64 entry);
    void run(const std::function<void()> Commands::*command);

    quint64 m_entry = 0;
    quint64 m_lastEntry = 0;
    QString m_title;
    Status m_status = Status::Stopped;
    Commands m_commands;
};
