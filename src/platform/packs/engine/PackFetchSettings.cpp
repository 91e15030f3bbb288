/*
 * Gathers the application's fetch settings from the command line's URL, the platform's cache
 * location and the environment. What is not set here keeps the header's defaults: the free-space
 * probe stays empty, so PackStore asks the file system.
 */
#include "platform/packs/engine/PackFetchSettings.h"

#include "platform/packs/engine/ContentURL.h"

#include <QStandardPaths>

PackFetchSettings PackFetchSettings::standard(const QUrl& contentURLFromCommandLine) {
    PackFetchSettings settings;
    settings.contentURL = ContentURL::resolve(contentURLFromCommandLine);
    settings.cacheDirectory = standardCacheDirectory();
    settings.extraCaFile = standardExtraCaFile();
    return settings;
}

QString PackFetchSettings::standardCacheDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/Kel/packs");
}

QString PackFetchSettings::standardExtraCaFile() {
    return qEnvironmentVariable("KEL_EXTRA_CA_FILE");
}
