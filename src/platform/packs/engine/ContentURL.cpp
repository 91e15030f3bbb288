/*
 * Picks the URL content comes from: the command line's, else the environment's, else the bundle's
 * own entry. The last two are text, read as a URL when they start with a scheme and as a file path
 * otherwise. resolve() doesn't check its answer with isSupported(); that is left to callers.
 */
#include "platform/packs/engine/ContentURL.h"

#include "platform/foundation/Bundle.h"

#include <QDir>

#include <algorithm>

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

namespace {
bool isAsciiLetter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// A URL's scheme and its colon; two letters at least, since "C:/packs" is a path.
bool startsWithScheme(const QString& text) {
    const qsizetype colon = text.indexOf(u':');
    // No colon gives -1 and fails here too; "https:" has its colon at 5 and goes on.
    if (colon < 2 || !isAsciiLetter(text[0]))
        return false;
    return std::all_of(text.begin() + 1, text.begin() + colon, [](QChar c) {
        return isAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u'+' || c == u'.' || c == u'-';
    });
}
} // namespace

QUrl ContentURL::fromUserInput(const QString& text, const QString& relativeTo) {
    if (startsWithScheme(text))
        return QUrl(text);
    // An absolute path ignores relativeTo; "../packs" against "/opt/kel" becomes "/opt/packs".
    return QUrl::fromLocalFile(QDir::cleanPath(QDir(relativeTo).absoluteFilePath(text)));
}

bool ContentURL::isSupported(const QUrl& url) {
    if (!url.isValid())
        return false;
    // "file:packs" is refused here, since its path is relative.
    if (url.isLocalFile())
        return QDir::isAbsolutePath(url.toLocalFile());
    const bool http =
        url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
    return http && !url.host().isEmpty();
}
