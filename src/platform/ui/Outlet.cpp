#include "platform/ui/Outlet.h"

#include <QtGlobal>

#include <cstdlib>

void stopForUnconnectedOutlet(const QString& owner, const QString& outlet) {
    qFatal("%s: outlet '%s' is not connected by its scene",
           qPrintable(owner.isEmpty() ? QStringLiteral("a controller") : owner),
           qPrintable(outlet));
    std::abort(); // qFatal does not return, but is not declared so
}
