/*
 * Describes the application to the desktop, reading its name from Qt and its desktop entry from
 * the service.
 */
#include "platform/media/MprisRootAdaptor.h"

#include "platform/media/MprisService.h"

#include <QCoreApplication>

MprisRootAdaptor::MprisRootAdaptor(MprisService* service)
    : QDBusAbstractAdaptor(service)
    , m_service(service) {}

QString MprisRootAdaptor::identity() const {
    return QCoreApplication::applicationName();
}

QString MprisRootAdaptor::desktopEntry() const {
    return m_service->desktopEntry();
}
