/*
 * Puts the media session on the D-Bus session bus. Construction attaches the two interface
 * adaptors and follows the session's changes; start() then registers the object and takes a bus
 * name. A non-empty bus name marks the service as started: announcements and the destructor's
 * clean-up both depend on it.
 */
#include "platform/media/MprisService.h"

#include "platform/media/MediaLogging.h"
#include "platform/media/MediaSession.h"
#include "platform/media/MprisPlayerAdaptor.h"
#include "platform/media/MprisRootAdaptor.h"

#include <QCoreApplication>
#include <QDBusMessage>

MprisService::MprisService(MediaSession& session, QDBusConnection connection, QString desktopEntry)
    : m_session(session)
    , m_connection(std::move(connection))
    , m_desktopEntry(std::move(desktopEntry)) {
    // Parented to the service, which deletes it; registering the object exports the adaptors
    // attached to it.
    new MprisRootAdaptor(this);
    m_player = new MprisPlayerAdaptor(this);
    connect(&m_session, &MediaSession::changed, this, &MprisService::announceChanges);
}

MprisService::~MprisService() {
    if (m_busName.isEmpty())
        return;
    m_connection.unregisterObject(objectPath);
    m_connection.unregisterService(m_busName);
}

bool MprisService::start() {
    if (!m_connection.isConnected()) {
        qCInfo(kelMedia, "no session bus: the desktop's media controls do not know Kel");
        return false;
    }
    // Registered before the name is taken, so a client that sees the name appear finds the object
    // already there.
    if (!m_connection.registerObject(objectPath, this)) {
        qCWarning(kelMedia, "cannot offer %s on the session bus: %s", qPrintable(objectPath),
                  qPrintable(m_connection.lastError().message()));
        return false;
    }
    // The interface's convention for a second instance of the same player.
    if (takeName(serviceName) || takeName(serviceName + QStringLiteral(".instance") +
                                          QString::number(QCoreApplication::applicationPid())))
        return true;
    qCWarning(kelMedia, "cannot take the name %s on the session bus: %s", qPrintable(serviceName),
              qPrintable(m_connection.lastError().message()));
    // Undone here because the destructor skips its clean-up while the bus name is empty.
    m_connection.unregisterObject(objectPath);
    return false;
}

bool MprisService::takeName(const QString& name) {
    if (!m_connection.registerService(name))
        return false;
    m_busName = name;
    return true;
}

void MprisService::announceChanges() {
    if (m_busName.isEmpty())
        return;
    QDBusMessage signal =
        QDBusMessage::createSignal(objectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"));
    // The empty last list is that of invalidated properties: the new values travel in the signal
    // itself.
    signal << MprisPlayerAdaptor::interfaceName << m_player->changingProperties() << QStringList();
    m_connection.send(signal);
}
