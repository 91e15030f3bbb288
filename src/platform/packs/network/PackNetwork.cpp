/*
 * Stateless rules that the transfers share, from building a pack file's URL to reading the range a
 * server says it sent. Failures are sorted by where they arose: an HTTP status is judged by one
 * function, a fault below HTTP by another, and both leave anything unlisted as final. Input that
 * cannot be used comes back as an empty optional, so callers must check before using the result.
 */
#include "platform/packs/network/PackNetwork.h"

#include <QRegularExpression>
#include <QSslCertificate>

#include <algorithm>

namespace PackNetwork {

bool isSupportedScheme(const QUrl& url) {
    return url.isLocalFile() || isHttp(url);
}

bool isHttp(const QUrl& url) {
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

// The path is taken decoded and set back decoded, so a '%', '?' or '#' in a segment is escaped as
// part of a name and cannot start a query or fragment. The content URL's own query stays.
QUrl resolve(const QUrl& contentURL, const QStringList& segments) {
    QUrl url = contentURL;
    QString path = url.path(QUrl::FullyDecoded);
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    url.setPath(path + segments.join(QLatin1Char('/')), QUrl::DecodedMode);
    url.setFragment(QString());
    return url;
}

bool isPassingStatus(int httpStatus) {
    switch (httpStatus) {
    case 408: // request timeout
    case 429: // too many requests
    case 500:
    case 502:
    case 503:
    case 504:
        return true;
    default:
        return false;
    }
}

// A refused connection is not listed, so it is final here; PackSegment's judgeFault adds it for
// files.
bool isPassingFault(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::UnknownNetworkError:
        return true;
    default:
        return false;
    }
}

bool isRedirectFault(QNetworkReply::NetworkError error) {
    return error == QNetworkReply::InsecureRedirectError ||
           error == QNetworkReply::TooManyRedirectsError;
}

OnDemandResourceErrors::Code transferErrorCode(QNetworkReply::NetworkError error) {
    if (isRedirectFault(error))
        return OnDemandResourceErrors::UnsafeRedirect;
    if (error == QNetworkReply::ProtocolUnknownError)
        return OnDemandResourceErrors::UnsupportedContentURL;
    return OnDemandResourceErrors::NetworkUnavailable;
}

std::chrono::milliseconds retryDelay(const PackFetchSettings& settings, int attempt) {
    // The attempt counts from 1, as 0 would shift by a negative amount. With a 500 ms delay,
    // attempt 1 waits 500 ms and attempt 4 waits 8 times that, 4 s; from attempt 11 on the factor
    // stays 1024.
    return settings.retryDelay * (1 << std::min(attempt - 1, 10));
}

QHttp2Configuration http2Configuration() {
    // The connection's window spans every stream in flight; each stream's lets one file alone
    // fill the link. Qt acknowledges what arrives whether or not it has been read, so these
    // bound the bytes on their way, not the memory of a reader that stops.
    constexpr unsigned streamWindow = 8u << 20;
    // Room for four streams with full 8 MiB windows.
    constexpr unsigned sessionWindow = 32u << 20;
    QHttp2Configuration configuration;
    configuration.setStreamReceiveWindowSize(streamWindow);
    configuration.setSessionReceiveWindowSize(sessionWindow);
    configuration.setServerPushEnabled(false);
    return configuration;
}

std::optional<QSslConfiguration> tlsTrusting(const QString& caFile) {
    const QList<QSslCertificate> extra = QSslCertificate::fromPath(caFile, QSsl::Pem);
    if (extra.isEmpty())
        return std::nullopt;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // The system's listed with them, so that the extra ones come in addition, whatever Qt would
    // load on demand.
    tls.setCaCertificates(QSslConfiguration::systemCaCertificates() + extra);
    return tls;
}

std::optional<ContentRange> parseContentRange(const QByteArray& header) {
    static const QRegularExpression pattern(
        QStringLiteral("^bytes (\\d{1,18})-(\\d{1,18})/(\\d{1,18}|\\*)$"));
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(header.trimmed()));
    if (!match.hasMatch())
        return std::nullopt;
    ContentRange range;
    range.first = match.captured(1).toLongLong();
    range.last = match.captured(2).toLongLong();
    range.total = match.captured(3) == QLatin1String("*") ? -1 : match.captured(3).toLongLong();
    // The last byte is inclusive: "bytes 0-99/100" passes, "bytes 0-100/100" does not. With an
    // unknown total only the order is checked.
    if (range.last < range.first || (range.total >= 0 && range.last >= range.total))
        return std::nullopt;
    return range;
}

} // namespace PackNetwork
