/*
 * Holds the one current entry and passes commands to it. Beginning an entry replaces the previous
 * one without calling its commands; later updates carry an entry number, and those from a replaced
 * entry are ignored. Listeners are told after the fields are updated.
 */
#include "platform/media/MediaSession.h"

#include "platform/media/NowPlaying.h"

MediaSession& MediaSession::shared() {
    static MediaSession session;
    return session;
}

MediaSession::MediaSession() = default;

MediaSession::~MediaSession() = default;

std::unique_ptr<NowPlaying> MediaSession::begin(const QString& title, Commands commands) {
    Q_ASSERT(commands.play && commands.pause && commands.stop);
    // Numbers are not reused after an end: two begins give 1 and 2, after which end(1) leaves
    // entry 2 in place.
    m_entry = ++m_lastEntry;
    m_title = title;
    m_status = Status::Playing;
    m_commands = std::move(commands);
    Q_EMIT changed();
    return std::make_unique<NowPlaying>(*this, m_entry);
}

void MediaSession::setStatus(quint64 entry, Status status) {
    if (entry != m_entry || status == m_status)
        return;
    m_status = status;
    Q_EMIT changed();
}

void MediaSession::end(quint64 entry) {
    if (entry != m_entry)
        return;
    m_entry = 0;
    m_title.clear();
    m_status = Status::Stopped;
    // The commands may hold what played; they go with the entry.
    m_commands = Commands();
    Q_EMIT changed();
}

void MediaSession::play() {
    run(&Commands::play);
}

void MediaSession::pause() {
    run(&Commands::pause);
}

void MediaSession::playPause() {
    // Any status but Playing selects play, so a stopped entry starts too.
    run(m_status == Status::Playing ? &Commands::pause : &Commands::play);
}

void MediaSession::stop() {
    run(&Commands::stop);
}

void MediaSession::run(const std::function<void()> Commands::*command) {
    if (!hasEntry())
        return;
    // A copy: the command may end the entry, and its commands with it, while it runs.
    const std::function<void()> action = m_commands.*command;
    action();
}
