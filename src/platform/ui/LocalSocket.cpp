#include "platform/ui/LocalSocket.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// What poll takes as its timeout for what is left of the deadline.
int pollTimeout(const QDeadlineTimer& deadline) {
    if (deadline.isForever())
        return -1;
    return int(std::min<qint64>(deadline.remainingTime(), INT_MAX));
}

bool stillConnecting(int error) {
    // A signal during a non-blocking connect leaves it going on, as if it were in progress.
    return error == EINPROGRESS || error == EINTR;
}
} // namespace

bool LocalSocket::addressOf(const QString& path, sockaddr_un& address) {
    const QByteArray encoded = QFile::encodeName(path);
    if (encoded.isEmpty() || encoded.size() > longestPath() || encoded.contains('\0'))
        return false;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    return true;
}

bool LocalSocket::fitsAddress(const QString& path) {
    sockaddr_un address;
    return addressOf(path, address);
}

int LocalSocket::longestPath() {
    // The address ends with the path's terminating zero.
    return int(sizeof(sockaddr_un::sun_path)) - 1;
}

LocalSocket::LocalSocket(QObject* parent)
    : QObject(parent) {}

LocalSocket::LocalSocket(int descriptor, QObject* parent)
    : QObject(parent)
    , m_descriptor(descriptor) {}

LocalSocket::~LocalSocket() {
    close();
}

bool LocalSocket::connectTo(const QString& path, const QDeadlineTimer& deadline) {
    close();
    sockaddr_un address;
    if (!addressOf(path, address))
        return false;
    m_descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_descriptor < 0)
        return false;
    if (::connect(m_descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ||
        (stillConnecting(errno) && finishConnecting(deadline)))
        return true;
    // Nobody listens there (yet), or its queue of callers is full: the caller may knock again.
    close();
    return false;
}

bool LocalSocket::finishConnecting(const QDeadlineTimer& deadline) {
    if (!waitFor(POLLOUT, deadline))
        return false;
    int error = 0;
    socklen_t length = sizeof error;
    return ::getsockopt(m_descriptor, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

bool LocalSocket::write(const QByteArray& data, const QDeadlineTimer& deadline) {
    qsizetype sent = 0;
    while (m_descriptor >= 0 && sent < data.size()) {
        // No SIGPIPE when the peer has gone: that is a failed write, not the end of this process.
        const ssize_t count =
            ::send(m_descriptor, data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
        if (count >= 0)
            sent += count;
        else if (errno == EINTR)
            continue;
        else if (errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        else if (!waitFor(POLLOUT, deadline))
            return false;
    }
    return m_descriptor >= 0;
}

QByteArray LocalSocket::readLine(qsizetype maxLength, const QDeadlineTimer& deadline) {
    for (;;) {
        switch (readSome(maxLength)) {
        case Read::Line:
            return takeLine();
        case Read::Dropped:
            return {};
        case Read::Waiting:
            if (!waitFor(POLLIN, deadline))
                return {};
        }
    }
}

void LocalSocket::readLineInBackground(qsizetype maxLength) {
    if (m_descriptor < 0 || m_notifier)
        return;
    m_notifier = new QSocketNotifier(qintptr(m_descriptor), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this,
            [this, maxLength] { readInBackground(maxLength); });
}

void LocalSocket::readInBackground(qsizetype maxLength) {
    switch (readSome(maxLength)) {
    case Read::Line:
        m_notifier->setEnabled(false);
        Q_EMIT lineReceived(takeLine());
        return;
    case Read::Dropped:
        close();
        Q_EMIT dropped();
        return;
    case Read::Waiting:
        return;
    }
}

void LocalSocket::close() {
    // A notifier is let go before its descriptor closes, and later: it may be signalling now.
    if (m_notifier) {
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    if (m_descriptor >= 0)
        ::close(m_descriptor); // closed even when interrupted, on Linux: never retried
    m_descriptor = -1;
    m_received.clear();
}

LocalSocket::Read LocalSocket::readSome(qsizetype maxLength) {
    if (m_received.contains('\n'))
        return Read::Line;
    if (m_descriptor < 0 || m_received.size() >= maxLength)
        return Read::Dropped;
    // Never more than the line may still take: what a peer sends beyond it is never held.
    char chunk[512];
    const size_t room = size_t(std::min<qsizetype>(maxLength - m_received.size(), sizeof chunk));
    ssize_t count;
    do
        count = ::recv(m_descriptor, chunk, room, 0);
    while (count < 0 && errno == EINTR);
    if (count < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK ? Read::Waiting : Read::Dropped;
    if (count == 0)
        return Read::Dropped; // the peer closed before its line was whole
    m_received.append(chunk, count);
    if (m_received.contains('\n'))
        return Read::Line;
    return m_received.size() < maxLength ? Read::Waiting : Read::Dropped;
}

QByteArray LocalSocket::takeLine() {
    const qsizetype end = m_received.indexOf('\n') + 1;
    const QByteArray line = m_received.left(end);
    m_received.remove(0, end);
    return line;
}

bool LocalSocket::waitFor(short events, const QDeadlineTimer& deadline) const {
    pollfd watched{m_descriptor, events, 0};
    for (;;) {
        const int ready = ::poll(&watched, 1, pollTimeout(deadline));
        if (ready > 0)
            return true; // a hang-up or an error too: the next call tells which
        if (ready == 0 || errno != EINTR)
            return false;
    }
}
