/*
 * Runs a queue of commands (bytes to write, hash what exists, restart, finish) for one file, with
 * at most one pool task working on it at a time. The receiver's calls go through enqueue(), which
 * starts drain() on the pool when no task is active; drain() executes commands in order until the
 * queue is empty. The mutex guards the queue, its counters and the events. The file, the hash and
 * m_failed need no lock while commands run, because only the draining task touches them. close()
 * waits for that task before it closes the file.
 */
#include "platform/packs/PackFileSink.h"

#include "platform/packs/ThreadHandOff.h"

#include <QThreadPool>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {
// Resuming at 1 MiB rather than just under the 2 MiB mark keeps the receiver from pausing and
// resuming on every chunk.
constexpr qint64 lowWater = PackFileSink::highWater / 2;
constexpr qint64 hashBlockSize = 1 << 20;
// Only its address is used, as the key that pairs handingOver() with takingOver() around the start
// of a pool task.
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
    // Checks the open descriptor, not the path, so the file examined is the one that will be
    // written even if the path changes meanwhile.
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
    // The object must belong to a shared_ptr before the first command is queued, since enqueue()
    // calls shared_from_this().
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
    // Read before any command can run; from then on the file belongs to the draining task.
    sink->m_sizeAtOpen = sink->m_file.size();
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

bool PackFileSink::append(QByteArray chunk) {
    return enqueue(std::move(chunk));
}

void PackFileSink::restart() {
    enqueue(Restart{});
}

void PackFileSink::finish() {
    enqueue(Finish{});
}

// Events are called with the mutex held, so once this has the lock none is running, and clearing
// them means none will follow. For the same reason an event must not call close(): it would wait
// for itself.
void PackFileSink::close() {
    std::unique_lock lock(m_mutex);
    m_closed = true;
    m_events = {};
    m_queue.clear();
    m_queuedBytes = 0;
    // Waiting releases the mutex, which lets the task finish its command and find the queue empty.
    // It also covers a task handed to the pool but not yet started.
    m_idle.wait(lock, [this] { return !m_draining; });
    m_file.close();
}

bool PackFileSink::enqueue(Command command) {
    bool keepAppending = true;
    {
        const std::lock_guard lock(m_mutex);
        if (m_closed)
            return true;
        if (const QByteArray* chunk = std::get_if<QByteArray>(&command)) {
            // A chunk counts until it has been written, not just until it leaves the queue, so the
            // limit covers the one in hand as well.
            m_queuedBytes += chunk->size();
            if (m_queuedBytes > highWater) {
                m_receiverPaused = true;
                keepAppending = false;
            }
        }
        m_queue.push_back(std::move(command));
        // The active task checks for an empty queue under this same mutex, so it is sure to see
        // the new command.
        if (m_draining)
            return keepAppending;
        m_draining = true;
    }
    // The task shares ownership, so the sink outlives it even if the receiver lets go.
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
            // The check and the clearing of m_draining happen under one lock; otherwise a command
            // queued between them would have no task to run it.
            if (m_queue.empty()) {
                m_draining = false;
                m_idle.notify_all();
                return;
            }
            command = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // Runs without the lock, so the receiver can go on appending during a slow write.
        execute(command);
        const std::lock_guard lock(m_mutex);
        if (const QByteArray* chunk = std::get_if<QByteArray>(&command))
            m_queuedBytes -= chunk->size();
        // Cleared before the call, so each pause is answered by one `drained` at most.
        if (m_receiverPaused && m_queuedBytes <= lowWater) {
            m_receiverPaused = false;
            if (m_events.drained)
                m_events.drained();
        }
    }
}

void PackFileSink::execute(const Command& command) {
    // A failure is final: later commands, even a restart, are taken off the queue and ignored, so
    // `finished` never follows `failed`.
    if (m_failed)
        return;
    if (const QByteArray* chunk = std::get_if<QByteArray>(&command)) {
        write(*chunk);
    } else if (std::holds_alternative<HashExisting>(command)) {
        hashExistingBytes();
    } else if (std::holds_alternative<Restart>(command)) {
        // The hash and the file go back to zero together, or the digest would cover bytes no
        // longer in the file.
        m_hash.reset();
        if (!m_file.resize(0) || !m_file.seek(0))
            fail(false, m_file.fileName() + QStringLiteral(": ") + m_file.errorString());
    } else {
        const QByteArray digest = m_hash.hexResult();
        const std::lock_guard lock(m_mutex);
        if (m_events.finished)
            m_events.finished(digest);
    }
}

// Reading to the end also leaves the file position there, so the next chunk is written after the
// existing bytes.
void PackFileSink::hashExistingBytes() {
    if (!m_file.seek(0)) {
        fail(false, m_file.fileName() + QStringLiteral(": ") + m_file.errorString());
        return;
    }
    QByteArray block(hashBlockSize, Qt::Uninitialized);
    for (;;) {
        const qint64 read = m_file.read(block.data(), block.size());
        if (read < 0) {
            fail(false, m_file.fileName() + QStringLiteral(": ") + m_file.errorString());
            return;
        }
        if (read == 0)
            break;
        // The last block is usually short: 2.5 MiB is hashed as 1, 1 and 0.5 MiB. Only the bytes
        // read count; the rest of the buffer is stale.
        m_hash.addData(QByteArrayView(block.constData(), read));
    }
}

void PackFileSink::write(const QByteArray& chunk) {
    m_hash.addData(chunk);
    qint64 written = 0;
    while (written < chunk.size()) {
        // A full disk shows first as a short write, then as a failed one.
        const qint64 result = m_file.write(chunk.constData() + written, chunk.size() - written);
        if (result < 0) {
            fail(m_file.error() == QFileDevice::ResourceError,
                 m_file.fileName() + QStringLiteral(": ") + m_file.errorString());
            return;
        }
        written += result;
    }
}

// Takes the mutex itself, so callers must not hold it.
void PackFileSink::fail(bool outOfSpace, const QString& problem) {
    m_failed = true;
    const std::lock_guard lock(m_mutex);
    if (m_events.failed)
        m_events.failed(outOfSpace, problem);
}
