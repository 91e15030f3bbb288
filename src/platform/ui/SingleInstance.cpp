#include "platform/ui/SingleInstance.h"

#include "platform/foundation/AbandonedLock.h"
#include "platform/ui/LocalSocket.h"
#include "platform/ui/UiLogging.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QStandardPaths>
#include <QThread>

namespace {
const QByteArray comeForwardRequest = "come-forward\n";
const QByteArray cameForwardReply = "came-forward\n";
// A running Kel answers once its launch hold (three seconds) and first scene are behind it.
constexpr int answerTimeoutMilliseconds = 20000;
// Between the lock and the socket the running Kel is not listening yet: knock again shortly.
constexpr int retryMilliseconds = 50;
// Both lines are short: a caller sending more without a line end is not a Kel.
constexpr qsizetype longestLine = 64;
// Knocks seldom come together; callers that connect and say nothing cannot hold more than these.
constexpr int mostOpenCallers = 8;

QString standardConfigurationFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Kel");
}
} // namespace

QString SingleInstance::keyForConfigurationFolder(const QString& folder) {
    const QByteArray path = QDir::cleanPath(QDir(folder).absolutePath()).toUtf8();
    // Short enough for a socket path; long enough that two folders never meet.
    return QStringLiteral("kel-") +
           QString::fromLatin1(
               QCryptographicHash::hash(path, QCryptographicHash::Sha256).toHex().left(24));
}

SingleInstance::SingleInstance()
    : SingleInstance(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation),
                     keyForConfigurationFolder(standardConfigurationFolder())) {}

SingleInstance::SingleInstance(const QString& runtimeFolder, const QString& key)
    : m_runtimeFolder(runtimeFolder)
    , m_socketPath(runtimeFolder + QLatin1Char('/') + key + QStringLiteral(".socket"))
    , m_lock(runtimeFolder + QLatin1Char('/') + key + QStringLiteral(".lock"))
    , m_listener(mostOpenCallers) {
    // Only a lock whose process is gone is stale, however long the running Kel has run.
    m_lock.setStaleLockTime(0);
    connect(&m_listener, &LocalListener::callerConnected, this, &SingleInstance::answer);
}

void SingleInstance::setComeForwardHandler(std::function<void()> handler) {
    m_comeForward = std::move(handler);
}

SingleInstance::Start SingleInstance::start() {
    if (m_runtimeFolder.isEmpty()) {
        qCWarning(kelUi, "no runtime folder for the instance lock: more than one Kel may run");
        return Start::First;
    }
    const QDeadlineTimer deadline(answerTimeoutMilliseconds);
    for (;;) {
        if (m_lock.tryLock(0)) {
            listen();
            return Start::First;
        }
        if (m_lock.error() != QLockFile::LockFailedError) {
            qCWarning(kelUi, "cannot lock %s: more than one Kel may run",
                      qPrintable(m_lock.fileName()));
            return Start::First;
        }
        // QLockFile takes over a lock whose named process is gone, but not one that names no one
        // (a kill during its first write leaves it empty) or that is not its own (garbage, a
        // link): whoever holds no lock on it is not a running Kel.
        if (AbandonedLock::removeIfAbandoned(m_lock.fileName())) {
            qCWarning(kelUi, "removed the abandoned lock %s", qPrintable(m_lock.fileName()));
            continue;
        }
        // The running Kel could not listen there either: knocking again would only wait.
        if (!LocalSocket::fitsAddress(m_socketPath)) {
            qCWarning(kelUi,
                      "cannot reach the running Kel on %s: the path is too long for a "
                      "local socket",
                      qPrintable(m_socketPath));
            return Start::NoAnswer;
        }
        if (askRunningToComeForward(deadline))
            return Start::AlreadyRunning;
        if (deadline.hasExpired())
            return Start::NoAnswer;
        QThread::msleep(retryMilliseconds);
    }
}

void SingleInstance::listen() {
    // Whatever socket is there was left by a Kel that is gone: this process holds the lock now.
    if (!m_listener.listen(m_socketPath))
        qCWarning(kelUi, "cannot listen on %s: %s", qPrintable(m_socketPath),
                  qPrintable(m_listener.errorString()));
}

void SingleInstance::answer(LocalSocket* caller) {
    connect(caller, &LocalSocket::dropped, caller, &QObject::deleteLater);
    connect(caller, &LocalSocket::lineReceived, this, [this, caller](const QByteArray& line) {
        if (line == comeForwardRequest) {
            if (m_comeForward)
                m_comeForward();
            // The reply fits in any socket's buffer: the running Kel never waits on a caller.
            caller->write(cameForwardReply, QDeadlineTimer(0));
        }
        caller->close();
        caller->deleteLater();
    });
    caller->readLineInBackground(longestLine);
}

bool SingleInstance::askRunningToComeForward(const QDeadlineTimer& deadline) {
    LocalSocket socket;
    return socket.connectTo(m_socketPath, deadline) && socket.write(comeForwardRequest, deadline) &&
           socket.readLine(longestLine, deadline) == cameForwardReply;
}
