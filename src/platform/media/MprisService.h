#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

class MediaSession;
class MprisPlayerAdaptor;

// Offers a media session to the desktop's media controls (the panel, the keyboard's media keys)
// as an MPRIS 2 player on a D-Bus connection: its title, its status and the play, pause and stop
// commands, with every change announced. In the kiosk nothing reached from there may leave Kel:
// Raise and Quit are declared unsupported and do nothing, no URI can be opened, and there is no
// track list. Without a bus, or with the name taken by another program, Kel goes on without it.
// Main thread only; the session must outlive the service.
class MprisService : public QObject {
    Q_OBJECT

public:
    static inline const QString serviceName = QStringLiteral("org.mpris.MediaPlayer2.kel");
    static inline const QString objectPath = QStringLiteral("/org/mpris/MediaPlayer2");

    // `desktopEntry` is the launcher entry's name without ".desktop", for the panel's icon.
    MprisService(MediaSession& session, QDBusConnection connection, QString desktopEntry);
    ~MprisService() override;

    // Puts the player on the bus under serviceName, or, when another Kel holds that, under a
    // name of this process's own; false, after a log line, when neither can be had.
    bool start();
    // The bus name taken; empty before start() has succeeded.
    const QString& busName() const { return m_busName; }

    MediaSession& session() const { return m_session; }
    const QString& desktopEntry() const { return m_desktopEntry; }

private:
    bool takeName(const QString& name);
    void announceChanges();

    MediaSession& m_session;
    QDBusConnection m_connection;
    QString m_desktopEntry;
    QString m_busName;
    // A child of the service, as its adaptors must be.
    MprisPlayerAdaptor* m_player = nullptr;
};
