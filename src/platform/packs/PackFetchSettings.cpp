/*
 * Builds the settings from the content URL that ContentURL::resolve picks and a packs folder below
 * the user's generic cache location, which does not depend on the application's name.
 */
#include "platform/packs/PackFetchSettings.h"

#include "platform/packs/ContentURL.h"

#include <QStandardPaths>

PackFetchSettings PackFetchSettings::standard(const QUrl& contentURLFromCommandLine) {
    PackFetchSettings settings;
    settings.contentURL = ContentURL::resolve(contentURLFromCommandLine);
    settings.cacheDirectory = standardCacheDirectory();
    return settings;
}

QString PackFetchSettings::standardCacheDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/Kel/packs");
}
