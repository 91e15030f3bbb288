#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>

// A session bus of a test's own: a dbus-daemon started for it, nothing else on it, ended with the
// object. Connections made to it are closed then too.
class PrivateSessionBus {
public:
    PrivateSessionBus() = default;
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // Starts the daemon and waits for the address it prints; false when it does not start.
    bool start();
    const QString& address() const { return m_address; }

    // A connection of its own to the bus, with a unique name of its own, as a second program on
    // the desktop would have.
    QDBusConnection connect(const QString& connectionName);

private:
    QProcess m_daemon;
    QString m_address;
    QStringList m_connections;
};
