#pragma once

#include <QString>

#include <cstdint>

#include <sys/inotify.h>

// Counts what happens to a file, or in a folder, by any process, from the moment it is made
// (inotify; the mask is of its IN_* events): a test can wait for a step of another thread or
// process rather than for a while.
class FileSystemEvents {
public:
    FileSystemEvents(const QString& path, std::uint32_t mask);
    ~FileSystemEvents();
    FileSystemEvents(const FileSystemEvents&) = delete;
    FileSystemEvents& operator=(const FileSystemEvents&) = delete;

    bool isWatching() const { return m_watch >= 0; }
    // The events seen so far, of any kind watched. inotify tells two like events in a row, still
    // unread, as one: watch a kind that comes between them too.
    int seen();
    // Blocks, without running the event loop, until that many have been seen in all.
    bool waitUntilSeen(int count, int timeoutMilliseconds);

private:
    void readPending();

    int m_inotify;
    int m_watch = -1;
    int m_seen = 0;
};
