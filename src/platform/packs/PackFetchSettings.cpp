#include "platform/packs/PackFetchSettings.h"

#include "platform/packs/ContentURL.h"

#include <QStandardPaths>

PackFetchSettings PackFetchSettings::standard() {
    PackFetchSettings settings;
    settings.contentURL = ContentURL::current();
    settings.cacheDirectory = standardCacheDirectory();
    return settings;
}

QString PackFetchSettings::standardCacheDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/Kel/packs");
}
