#pragma once

#include "platform/packs/network/Sha256.h"

#include <QByteArray>
#include <QFile>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <variant>

class QThreadPool;

// Writes one downloaded file to disk and hashes it, off the thread that receives the bytes, so
// that several files stream at the speed of the network. Work is done in order on a thread pool;
// the receiver hands over chunks and pauses when more than a few megabytes wait, which bounds the
// memory a transfer takes whatever the file's size (one bound for the file, however many of its
// byte ranges come at once).
// Chunks are written at their offsets, so that ranges of the file may come at once. The hash
// follows the file's prefix: a chunk that extends it is hashed as it is written, and bytes written
// further on are read back and hashed once the prefix reaches them. What lies past the prefix when
// the sink closes is cut off, so that a partial file is always a prefix to resume from.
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

    // Queues bytes to write at `offset`; false asks the receiver to pause until `drained`.
    bool append(qint64 offset, QByteArray chunk);
    // Empties the file and starts the hash over (the server is sending the whole file).
    void restart();
    // Reports `finished` once everything queued is on disk, with the hash of the prefix (the
    // whole file when every byte has come). The file stays open for a restart.
    void finish();
    // Drops what is still queued, waits for the write under way, cuts the file to its prefix,
    // closes it and calls no event again.
    void close();

private:
    struct Chunk {
        qint64 offset;
        QByteArray bytes;
    };
    struct HashExisting {};
    struct Restart {};
    struct Finish {};
    using Command = std::variant<Chunk, HashExisting, Restart, Finish>;

    PackFileSink(QThreadPool* pool, Events events);
    // Queues the command and makes sure a pool thread is working on the queue; false when the
    // receiver should pause.
    bool enqueue(Command command);
    void drain();
    void execute(const Command& command);
    void hashExistingBytes();
    // Hashes the bytes on disk from `from` to `to`; false when they cannot be read.
    bool hashFromDisk(qint64 from, qint64 to);
    void write(const Chunk& chunk);
    void recordBeyondPrefix(qint64 from, qint64 to);
    void extendPrefix();
    void fail(bool outOfSpace, const QString& problem);

    QThreadPool* m_pool;
    QFile m_file;
    Sha256 m_hash;
    qint64 m_sizeAtOpen = 0;
    bool m_failed = false;
    // Pool side: the end of the file's prefix, every byte before it written (and, once the bytes
    // that were there are hashed, hashed), and the ranges written past it, by start.
    qint64 m_prefixEnd = 0;
    std::map<qint64, qint64> m_beyondPrefix;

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
