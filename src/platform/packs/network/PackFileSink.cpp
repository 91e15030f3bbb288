/*
 * Turns the receiver's calls into commands on one queue, which a single pool task at a time works
 * off in order, writing chunks at their offsets and feeding the hash. enqueue starts that task
 * when none runs, and drain ends it when the queue is empty. The mutex guards the queue, its byte
 * count and the events; the file, the hash and the prefix belong to the running task, and to close
 * once that task has ended.
 */
#include "platform/packs/network/PackFileSink.h"

#include "platform/packs/engine/ThreadHandOff.h"

#include <QThreadPool>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {
// A paused receiver is called back at 1,048,576 queued bytes, half of the 2,097,152 it may reach;
// the gap keeps it from stopping and starting at each chunk.
constexpr qint64 lowWater = PackFileSink::highWater / 2;
// Small: every file that comes in ranges reads back its later ones, several at once.
constexpr qint64 hashBlockSize = 128 << 10;
const char poolHandOff = 0;

// Opens or creates the file itself, never what a link there points to: whoever can write to the
// cache could otherwise have Kel overwrite any file of the user's. -1, with a reason, when the
// file cannot be opened or is not a regular file.
int openRegularFile(const QString& path, QString* problem) {
    const int descriptor = ::open(QFile::encodeName(path).constData(),
                                  O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (descriptor < 0) {
        *problem = path + QStringLiteral(": ") + qt_error_string(errno);
        return -1;
    }
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        *problem = path + QStringLiteral(": not a regular file");
        return -1;
    }
    return descriptor;
}
} // namespace

std::shared_ptr<PackFileSink> PackFileSink::open(const QString& path, QThreadPool* pool,
                                                 Events events, QString* problem) {
    std::shared_ptr<PackFileSink> sink(new PackFileSink(pool, std::move(events)));
    const int descriptor = openRegularFile(path, problem);
    if (descriptor < 0)
        return nullptr;
    if (!sink->m_file.open(descriptor, QIODevice::ReadWrite | QIODevice::Unbuffered,
                           QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        *problem = path + QStringLiteral(": ") + sink->m_file.errorString();
        return nullptr;
    }
    sink->m_sizeAtOpen = sink->m_file.size();
    // The prefix counts these bytes before they are hashed: with 5,000 on disk, a chunk at offset
    // 5,000 extends it. That holds because HashExisting is queued before the receiver has the
    // sink.
    sink->m_prefixEnd = sink->m_sizeAtOpen;
    if (sink->m_sizeAtOpen > 0)
        sink->enqueue(HashExisting{});
    return sink;
}

PackFileSink::PackFileSink(QThreadPool* pool, Events events)
    : m_pool(pool)
    , m_events(std::move(events)) {}

PackFileSink::~PackFileSink() {
    close();
}

bool PackFileSink::append(qint64 offset, QByteArray chunk) {
    return enqueue(Chunk{offset, std::move(chunk)});
}

void PackFileSink::restart() {
    enqueue(Restart{});
}

void PackFileSink::finish() {
    enqueue(Finish{});
}

void PackFileSink::close() {
    std::unique_lock lock(m_mutex);
    m_closed = true;
    // Events are called with this mutex held, so once they are cleared here none is running or can
    // start. An event that called back into the sink would block on the same lock.
    m_events = {};
    m_queue.clear();
    m_queuedBytes = 0;
    // With the queue empty, the task ends after the command in hand; only then may this thread
    // touch the file and the prefix.
    m_idle.wait(lock, [this] { return !m_draining; });
    // With bytes 0 to 100 and 300 to 400 written, the file is cut to 100, or a later resume would
    // take the gap for downloaded bytes.
    if (!m_beyondPrefix.empty() && m_file.isOpen())
        m_file.resize(m_prefixEnd);
    m_file.close();
}

bool PackFileSink::enqueue(Command command) {
    bool keepAppending = true;
    {
        const std::lock_guard lock(m_mutex);
        if (m_closed)
            return true;
        if (const Chunk* chunk = std::get_if<Chunk>(&command)) {
            m_queuedBytes += chunk->bytes.size();
            // The chunk that crosses the mark is still queued: with 2,000,000 bytes waiting, one
            // of 200,000 makes 2,200,000 and pauses the receiver.
            if (m_queuedBytes > highWater) {
                m_receiverPaused = true;
                keepAppending = false;
            }
        }
        m_queue.push_back(std::move(command));
        if (m_draining)
            return keepAppending;
        m_draining = true;
    }
    // The task holds a reference, so the sink outlives it even when its user lets go.
    std::function<void()> work = [self = shared_from_this()] {
        ThreadHandOff::takingOver(&poolHandOff);
        self->drain();
    };
    ThreadHandOff::handingOver(&poolHandOff);
    m_pool->start(std::move(work));
    return keepAppending;
}

void PackFileSink::drain() {
    for (;;) {
        Command command;
        {
            const std::lock_guard lock(m_mutex);
            if (m_queue.empty()) {
                // Cleared under the lock that found the queue empty, so a command queued just
                // after starts a new task instead of being left behind.
                m_draining = false;
                m_idle.notify_all();
                return;
            }
            command = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // Runs without the lock, so the receiver can append during disk work. The chunk's bytes
        // leave the count only afterwards, which keeps them inside the bound.
        execute(command);
        const std::lock_guard lock(m_mutex);
        if (const Chunk* chunk = std::get_if<Chunk>(&command))
            m_queuedBytes -= chunk->bytes.size();
        if (m_receiverPaused && m_queuedBytes <= lowWater) {
            m_receiverPaused = false;
            if (m_events.drained)
                m_events.drained();
        }
    }
}

void PackFileSink::execute(const Command& command) {
    // A failure is final: later commands, Restart and Finish too, leave the queue without effect,
    // so `finished` never follows `failed`.
    if (m_failed)
        return;
    if (const Chunk* chunk = std::get_if<Chunk>(&command)) {
        write(*chunk);
    } else if (std::holds_alternative<HashExisting>(command)) {
        hashExistingBytes();
    } else if (std::holds_alternative<Restart>(command)) {
        m_hash.reset();
        m_prefixEnd = 0;
        m_beyondPrefix.clear();
        if (!m_file.resize(0))
            fail(false, m_file.fileName() + QStringLiteral(": ") + m_file.errorString());
    } else {
        const QByteArray digest = m_hash.hexResult();
        const std::lock_guard lock(m_mutex);
        if (m_events.finished)
            m_events.finished(digest);
    }
}

void PackFileSink::hashExistingBytes() {
    hashFromDisk(0, m_sizeAtOpen);
}

bool PackFileSink::hashFromDisk(qint64 from, qint64 to) {
    if (!m_file.seek(from)) {
        fail(false, m_file.fileName() + QStringLiteral(": ") + m_file.errorString());
        return false;
    }
    QByteArray block(hashBlockSize, Qt::Uninitialized);
    for (qint64 at = from; at < to;) {
        const qint64 read = m_file.read(block.data(), std::min<qint64>(block.size(), to - at));
        // Zero means the file ended before `to`; going on would loop for ever.
        if (read <= 0) {
            fail(false,
                 m_file.fileName() + QStringLiteral(": ") +
                     (read < 0 ? m_file.errorString() : QStringLiteral("shorter than written")));
            return false;
        }
        m_hash.addData(QByteArrayView(block.constData(), read));
        at += read;
    }
    return true;
}

void PackFileSink::write(const Chunk& chunk) {
    if (!m_file.seek(chunk.offset)) {
        fail(false, m_file.fileName() + QStringLiteral(": ") + m_file.errorString());
        return;
    }
    qint64 written = 0;
    const qint64 size = chunk.bytes.size();
    while (written < size) {
        // A full disk shows first as a short write, then as a failed one.
        const qint64 result = m_file.write(chunk.bytes.constData() + written, size - written);
        if (result < 0) {
            fail(m_file.error() == QFileDevice::ResourceError,
                 m_file.fileName() + QStringLiteral(": ") + m_file.errorString());
            return;
        }
        written += result;
    }
    // Only a chunk starting exactly at the prefix's end is hashed from memory, as SHA-256 needs
    // the bytes in file order.
    if (chunk.offset == m_prefixEnd) {
        m_hash.addData(chunk.bytes);
        m_prefixEnd += size;
        extendPrefix();
    } else {
        recordBeyondPrefix(chunk.offset, chunk.offset + size);
    }
}

// Ranges are written in order each, so a chunk most often extends the range it follows.
void PackFileSink::recordBeyondPrefix(qint64 from, qint64 to) {
    auto next = m_beyondPrefix.lower_bound(from);
    if (next != m_beyondPrefix.begin()) {
        const auto previous = std::prev(next);
        // Touching counts as joining: with 500 to 600 recorded, 600 to 700 makes it 500 to 700,
        // and a range starting at 700 is then merged too.
        if (previous->second >= from) {
            previous->second = std::max(previous->second, to);
            if (next != m_beyondPrefix.end() && next->first <= previous->second) {
                previous->second = std::max(previous->second, next->second);
                m_beyondPrefix.erase(next);
            }
            return;
        }
    }
    if (next != m_beyondPrefix.end() && next->first <= to) {
        const qint64 end = std::max(to, next->second);
        m_beyondPrefix.erase(next);
        m_beyondPrefix.emplace(from, end);
        return;
    }
    m_beyondPrefix.emplace(from, to);
}

// The prefix has reached ranges written earlier: their bytes are read back into the hash.
void PackFileSink::extendPrefix() {
    while (!m_beyondPrefix.empty() && m_beyondPrefix.begin()->first <= m_prefixEnd) {
        const auto [from, to] = *m_beyondPrefix.begin();
        m_beyondPrefix.erase(m_beyondPrefix.begin());
        if (to <= m_prefixEnd)
            continue;
        // Reading starts at the prefix's end, not the range's start, so no byte is hashed twice:
        // with the prefix at 100 and a range 80 to 150, 100 to 150 is read.
        if (!hashFromDisk(m_prefixEnd, to))
            return;
        m_prefixEnd = to;
    }
}

void PackFileSink::fail(bool outOfSpace, const QString& problem) {
    m_failed = true;
    const std::lock_guard lock(m_mutex);
    if (m_events.failed)
        m_events.failed(outOfSpace, problem);
}
