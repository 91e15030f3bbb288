/*
 * Starts a dbus-daemon as a child process, reads its address from its output and opens named
 * connections to it. start() must succeed before connect(), which uses that address.
 */
#include "support/PrivateSessionBus.h"

namespace {
constexpr int startTimeout = 30000;
}

PrivateSessionBus::~PrivateSessionBus() {
    // Qt keeps a named connection open until it is told to let go, so the names are remembered for
    // this.
    for (const QString& name : m_connections)
        QDBusConnection::disconnectFromBus(name);
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        m_daemon.waitForFinished(startTimeout);
    }
}

bool PrivateSessionBus::start() {
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"),
                    QStringLiteral("--print-address")});
    if (!m_daemon.waitForStarted(startTimeout))
        return false;
    while (!m_daemon.canReadLine()) {
        if (!m_daemon.waitForReadyRead(startTimeout))
            return false;
    }
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    return !m_address.isEmpty();
}

QDBusConnection PrivateSessionBus::connect(const QString& connectionName) {
    m_connections.append(connectionName);
    return QDBusConnection::connectToBus(m_address, connectionName);
}
