#include "platform/ui/LocalListener.h"

#include "platform/ui/LocalSocket.h"
#include "platform/ui/UiLogging.h"

#include <QFile>
#include <QScopeGuard>
#include <QSocketNotifier>

#include <cerrno>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

LocalListener::LocalListener(int mostOpenCallers, QObject* parent)
    : QObject(parent)
    , m_mostOpenCallers(mostOpenCallers) {}

LocalListener::~LocalListener() {
    stop();
}

bool LocalListener::listen(const QString& path) {
    stop();
    sockaddr_un address;
    if (!LocalSocket::addressOf(path, address))
        return fail(
            QStringLiteral("the path does not fit in the %1 bytes of a local socket's address")
                .arg(LocalSocket::longestPath()));
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (descriptor < 0)
        return fail(qt_error_string(errno));
    auto closeUnlessListening = qScopeGuard([descriptor] { ::close(descriptor); });
    // The socket file takes the socket's own mode, less the umask: it is born its owner's alone.
    if (::fchmod(descriptor, S_IRUSR | S_IWUSR) != 0)
        return fail(qt_error_string(errno));
    // Left by a process that is gone: the path is ours now. A link is removed, never followed.
    if (::unlink(address.sun_path) != 0 && errno != ENOENT)
        return fail(qt_error_string(errno));
    if (::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return fail(qt_error_string(errno));
    auto removeUnlessListening = qScopeGuard([&address] { ::unlink(address.sun_path); });
    struct stat made;
    if (::lstat(address.sun_path, &made) != 0)
        return fail(qt_error_string(errno));
    // Nobody can connect before listen: a file open to others is removed before anyone could.
    if ((made.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return fail(QStringLiteral("its socket file would be open to other users"));
    if (::listen(descriptor, SOMAXCONN) != 0)
        return fail(qt_error_string(errno));
    removeUnlessListening.dismiss();
    closeUnlessListening.dismiss();
    m_descriptor = descriptor;
    m_path = path;
    m_device = made.st_dev;
    m_inode = made.st_ino;
    m_notifier = new QSocketNotifier(qintptr(descriptor), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &LocalListener::acceptCallers);
    return true;
}

bool LocalListener::fail(const QString& what) {
    m_errorString = what;
    return false;
}

void LocalListener::acceptCallers() {
    for (;;) {
        const int descriptor =
            ::accept4(m_descriptor, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (descriptor >= 0)
            keepOpen(new LocalSocket(descriptor, this));
        else if (errno == EAGAIN || errno == EWOULDBLOCK)
            return;
        else if (errno != EINTR && errno != ECONNABORTED) {
            // Out of descriptors, say: the notifier would wake this loop again at once, for ever.
            qCWarning(kelUi, "cannot accept callers on %s: %s", qPrintable(m_path),
                      qPrintable(qt_error_string(errno)));
            stop();
            return;
        }
    }
}

void LocalListener::keepOpen(LocalSocket* caller) {
    std::erase_if(m_open, [](const QPointer<LocalSocket>& open) { return open.isNull(); });
    while (qsizetype(m_open.size()) >= m_mostOpenCallers) {
        const QPointer<LocalSocket> oldest = m_open.front();
        m_open.pop_front();
        oldest->close();
        oldest->deleteLater();
    }
    m_open.push_back(caller);
    Q_EMIT callerConnected(caller);
}

void LocalListener::stop() {
    if (m_descriptor < 0)
        return;
    // The notifier may be signalling now: it is let go later, but before its descriptor closes.
    m_notifier->setEnabled(false);
    m_notifier->deleteLater();
    m_notifier = nullptr;
    ::close(m_descriptor);
    m_descriptor = -1;
    // Only the file this listener made: another's, made there since, is left alone.
    const QByteArray path = QFile::encodeName(m_path);
    struct stat there;
    if (::lstat(path.constData(), &there) == 0 && there.st_dev == m_device &&
        there.st_ino == m_inode)
        ::unlink(path.constData());
    m_path.clear();
}
