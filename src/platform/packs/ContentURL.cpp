/*
 * Picks the content server's address and turns text into a URL. The first source that is given
 * wins: command line, environment, then the bundle's info dictionary. Whether the result is
 * supported is a separate test, which resolve() does not apply.
 */
#include "platform/packs/ContentURL.h"

#include "platform/foundation/Bundle.h"
#include "platform/packs/PackNetwork.h"

#include <QDir>
#include <QRegularExpression>

QUrl ContentURL::resolve(const QUrl& fromCommandLine) {
    if (!fromCommandLine.isEmpty())
        return fromCommandLine;
    const QString fromEnvironment = qEnvironmentVariable("KEL_CONTENT_URL");
    if (!fromEnvironment.isEmpty())
        return fromUserInput(fromEnvironment, QDir::currentPath());
    const Bundle& bundle = Bundle::mainBundle();
    return fromUserInput(
        bundle.objectForInfoDictionaryKey(QStringLiteral("KelContentURL")).toString(),
        bundle.bundlePath());
}

QUrl ContentURL::fromUserInput(const QString& text, const QString& relativeTo) {
    // Two letters at least: "C:/packs" is a path.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    if (scheme.match(text).hasMatch())
        return QUrl(text);
    // An absolute path ignores `relativeTo`; "../packs" against "/opt/kel" becomes "/opt/packs".
    return QUrl::fromLocalFile(QDir::cleanPath(QDir(relativeTo).absoluteFilePath(text)));
}

bool ContentURL::isSupported(const QUrl& url) {
    if (!url.isValid())
        return false;
    // A file: URL with a relative path, such as "file:packs", is refused.
    if (url.isLocalFile())
        return QDir::isAbsolutePath(url.toLocalFile());
    return PackNetwork::isHttp(url) && !url.host().isEmpty();
}
