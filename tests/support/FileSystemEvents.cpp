/*
 * Counts inotify events on one path by draining a non-blocking descriptor whenever the count is
 * asked for. waitUntilSeen alternates between draining and sleeping in poll until the count or the
 * deadline is reached. The total is never reset, so callers wait for a running sum.
 */
#include "support/FileSystemEvents.h"

#include <QDeadlineTimer>
#include <QFile>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

FileSystemEvents::FileSystemEvents(const QString& path, std::uint32_t mask)
    : m_inotify(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (m_inotify >= 0)
        m_watch = inotify_add_watch(m_inotify, QFile::encodeName(path).constData(), mask);
}

FileSystemEvents::~FileSystemEvents() {
    if (m_inotify >= 0)
        close(m_inotify);
}

int FileSystemEvents::seen() {
    readPending();
    return m_seen;
}

bool FileSystemEvents::waitUntilSeen(int count, int timeoutMilliseconds) {
    const QDeadlineTimer deadline(timeoutMilliseconds);
    while (isWatching() && seen() < count) {
        pollfd readable{m_inotify, POLLIN, 0};
        // The remaining time shrinks with each round, so a stream of events can't stretch the
        // timeout.
        if (poll(&readable, 1, static_cast<int>(deadline.remainingTime())) <= 0)
            return false;
    }
    return m_seen >= count;
}

void FileSystemEvents::readPending() {
    alignas(inotify_event) char buffer[4096];
    ssize_t length = 0;
    // An empty queue makes read fail at once, which ends the loop.
    while (isWatching() && (length = read(m_inotify, buffer, sizeof buffer)) > 0) {
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            // The watch's own end (the file gone) is no event of the kinds asked for.
            if (!(event->mask & IN_IGNORED))
                ++m_seen;
            // Records vary in size, as a name of `len` bytes may follow each.
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}
