#pragma once

#include "platform/packs/Sha256.h"

#include <QByteArray>
#include <QFile>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <variant>

class QThreadPool;

// Writes one downloaded file to disk and hashes it, off the thread that receives the bytes, so
// that several files stream at the speed of the network. Work is done in order on a thread pool;
// the receiver hands over chunks and pauses when more than a few megabytes wait, which bounds the
// memory a transfer takes whatever the file's size.
//
// The events are called on a pool thread; they must only hand work back to the receiver's thread.
class PackFileSink : public std::enable_shared_from_this<PackFileSink> {
public:
    struct Events {
        // The queue went down after `append` asked the receiver to pause.
        std::function<void()> drained;
        // Everything appended is on disk; the SHA-256 of the whole file.
        std::function<void(const QByteArray& sha256)> finished;
        // A write or read failed; nothing more is written.
        std::function<void(bool outOfSpace, const QString& problem)> failed;
    };

    static constexpr qint64 highWater = 2 << 20;

    // Opens (or creates) the file, keeping what it holds so that a transfer can resume after it;
    // those bytes are hashed first. A link there is never followed. None, with a reason, when the
    // file cannot be opened or is not a regular file.
    static std::shared_ptr<PackFileSink> open(const QString& path, QThreadPool* pool, Events events,
                                              QString* problem);
    ~PackFileSink();

    qint64 sizeAtOpen() const { return m_sizeAtOpen; }

    // Queues bytes to write; false asks the receiver to pause until `drained`.
    bool append(QByteArray chunk);
    // Empties the file and starts the hash over (the server is sending the whole file).
    void restart();
    // Reports `finished` once everything queued is on disk. The file stays open for a restart.
    void finish();
    // Drops what is still queued, waits for the write under way, closes the file and calls no
    // event again.
    void close();

private:
    struct HashExisting {};
    struct Restart {};
    struct Finish {};
    using Command = std::variant<QByteArray, HashExisting, Restart, Finish>;

    PackFileSink(QThreadPool* pool, Events events);
    // Queues the command and makes sure a pool thread is working on the queue; false when the
    // receiver should pause.
    bool enqueue(Command command);
    void drain();
    void execute(const Command& command);
    void hashExistingBytes();
    void write(const QByteArray& chunk);
    void fail(bool outOfSpace, const QString& problem);

    QThreadPool* m_pool;
    QFile m_file;
    Sha256 m_hash;
    qint64 m_sizeAtOpen = 0;
    bool m_failed = false;

    // The standard mutex and condition, not Qt's: a race detector sees through these, but not
    // through a QWaitCondition releasing a QMutex inside Qt.
    std::mutex m_mutex;
    std::condition_variable m_idle;
    Events m_events;
    std::deque<Command> m_queue;
    qint64 m_queuedBytes = 0;
    bool m_draining = false;
    bool m_receiverPaused = false;
    bool m_closed = false;
};
