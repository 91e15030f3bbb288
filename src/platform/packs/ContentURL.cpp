#include "platform/packs/ContentURL.h"

#include "platform/foundation/Bundle.h"
#include "platform/packs/PackNetwork.h"

#include <QDir>
#include <QRegularExpression>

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
    // Two letters at least: "C:/packs" is a path.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    if (scheme.match(text).hasMatch())
        return QUrl(text);
    return QUrl::fromLocalFile(QDir::cleanPath(QDir(relativeTo).absoluteFilePath(text)));
}

bool ContentURL::isSupported(const QUrl& url) {
    if (!url.isValid())
        return false;
    if (url.isLocalFile())
        return QDir::isAbsolutePath(url.toLocalFile());
    return PackNetwork::isHttp(url) && !url.host().isEmpty();
}
