/*
 * Keeps what is wanted, m_held, apart from what the desktop has granted, m_cookie, because the
 * answer to Inhibit comes later. setHeld() records the wish and acts only when no call is under
 * way; inhibited() then stores the cookie and hands it back at once if the wish has changed
 * meanwhile. At most one Inhibit call is outstanding, and a cookie is returned once.
 */
#include "platform/media/ScreenSaverInhibitor.h"

#include "platform/media/MediaLogging.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <utility>

namespace {
QDBusMessage screenSaverCall(const QString& method) {
    return QDBusMessage::createMethodCall(ScreenSaverInhibitor::serviceName,
                                          ScreenSaverInhibitor::objectPath,
                                          ScreenSaverInhibitor::interfaceName, method);
}

void sendUninhibit(QDBusConnection& connection, uint cookie) {
    QDBusMessage call = screenSaverCall(QStringLiteral("UnInhibit"));
    call << cookie;
    connection.send(call);
}
} // namespace

ScreenSaverInhibitor::ScreenSaverInhibitor(QDBusConnection connection, QString application,
                                           QString reason)
    : m_connection(std::move(connection))
    , m_application(std::move(application))
    , m_reason(std::move(reason)) {}

ScreenSaverInhibitor::~ScreenSaverInhibitor() {
    if (m_cookie)
        sendUninhibit(m_connection, *m_cookie);
    if (!m_asking)
        return;
    // The cookie still on its way is handed back when it comes: the desktop never keeps an
    // inhibition nobody holds.
    m_asking->disconnect(this);
    // As a child the watcher would be deleted with this object, before the answer could arrive.
    m_asking->setParent(nullptr);
    QObject::connect(m_asking, &QDBusPendingCallWatcher::finished, m_asking,
                     [connection = m_connection](QDBusPendingCallWatcher* call) mutable {
                         const QDBusPendingReply<uint> reply = *call;
                         if (reply.isValid())
                             sendUninhibit(connection, reply.value());
                         call->deleteLater();
                     });
}

void ScreenSaverInhibitor::setHeld(bool held) {
    if (held == m_held)
        return;
    m_held = held;
    // Held, released and held again before the answer, it sends one Inhibit, and the cookie that
    // comes is kept.
    if (held && !m_cookie && !m_asking)
        inhibit();
    else if (!held && m_cookie)
        uninhibit();
}

void ScreenSaverInhibitor::inhibit() {
    if (!m_connection.isConnected()) {
        if (!std::exchange(m_unavailable, true))
            qCInfo(kelMedia, "no session bus: the screensaver may blank the screen");
        return;
    }
    QDBusMessage call = screenSaverCall(QStringLiteral("Inhibit"));
    call << m_application << m_reason;
    m_asking = new QDBusPendingCallWatcher(m_connection.asyncCall(call), this);
    QObject::connect(m_asking, &QDBusPendingCallWatcher::finished, this,
                     &ScreenSaverInhibitor::inhibited);
}

void ScreenSaverInhibitor::inhibited(QDBusPendingCallWatcher* call) {
    // Cleared before the answer is checked, so that after a failure a release and a new hold ask
    // again.
    m_asking = nullptr;
    // Deletion waits for the event loop, so the reply can still be read from the watcher below.
    call->deleteLater();
    const QDBusPendingReply<uint> reply = *call;
    if (!reply.isValid()) {
        if (!std::exchange(m_unavailable, true))
            qCInfo(kelMedia, "the screensaver cannot be held off: %s",
                   qPrintable(reply.error().message()));
        return;
    }
    m_cookie = reply.value();
    // Released while the answer was on its way.
    if (!m_held)
        uninhibit();
}

void ScreenSaverInhibitor::uninhibit() {
    // Emptying m_cookie in the same step keeps the destructor from handing it back a second time.
    sendUninhibit(m_connection, *std::exchange(m_cookie, std::nullopt));
}
