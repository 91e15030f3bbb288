#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <optional>

class QDBusPendingCallWatcher;

// Asks the desktop not to blank the screen while held: the freedesktop screensaver's Inhibit on
// the given bus, whose cookie UnInhibit hands back when released or destroyed. The calls go out
// without waiting for their answers, so the main thread never waits on the bus. Without a bus or
// without the service, holding does nothing but one log line. Main thread only.
class ScreenSaverInhibitor : public QObject {
public:
    static inline const QString serviceName = QStringLiteral("org.freedesktop.ScreenSaver");
    static inline const QString objectPath = QStringLiteral("/org/freedesktop/ScreenSaver");
    static inline const QString interfaceName = QStringLiteral("org.freedesktop.ScreenSaver");

    // `application` and `reason` are what the desktop shows for the inhibition.
    ScreenSaverInhibitor(QDBusConnection connection, QString application, QString reason);
    ~ScreenSaverInhibitor() override;

    void setHeld(bool held);

private:
    void inhibit();
    void inhibited(QDBusPendingCallWatcher* call);
    void uninhibit();

    QDBusConnection m_connection;
    QString m_application;
    QString m_reason;
    bool m_held = false;
    bool m_unavailable = false;                  // the bus or the service is missing: said once
    QDBusPendingCallWatcher* m_asking = nullptr; // the Inhibit under way, a child
    std::optional<uint> m_cookie;
};
