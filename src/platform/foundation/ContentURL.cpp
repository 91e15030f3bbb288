/*
 * Picks the content address from three sources in falling order: the override, the KEL_CONTENT_URL
 * variable, then the main bundle's information dictionary. Relative paths resolve against the
 * working folder for the variable, but against the bundle's folder for the dictionary.
 */
#include "platform/foundation/ContentURL.h"

#include "platform/foundation/Bundle.h"

#include <QDir>

namespace {
QUrl& overrideURL() {
    static QUrl url;
    return url;
}
} // namespace

QUrl ContentURL::current() {
    if (!overrideURL().isEmpty())
        return overrideURL();
    const QString fromEnvironment = qEnvironmentVariable("KEL_CONTENT_URL");
    if (!fromEnvironment.isEmpty())
        return fromUserInput(fromEnvironment, QDir::currentPath());
    const Bundle& bundle = Bundle::mainBundle();
    return fromUserInput(
        bundle.objectForInfoDictionaryKey(QStringLiteral("KelContentURL")).toString(),
        bundle.bundlePath());
}

void ContentURL::setOverride(const QUrl& url) {
    overrideURL() = url;
}

QUrl ContentURL::fromUserInput(const QString& text, const QString& relativeTo) {
    const QUrl url(text);
    // A one-letter scheme is taken for a drive letter: "C:/packs" parses with scheme "c" and must
    // become a local file.
    if (url.isValid() && !url.scheme().isEmpty() && url.scheme().size() > 1)
        return url;
    return QUrl::fromLocalFile(QDir::cleanPath(QDir(relativeTo).absoluteFilePath(text)));
}
