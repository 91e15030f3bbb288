/*
 * Holds the rules that the pack downloads share: how URLs and requests are built, which faults are
 * worth another attempt, and how a reply is read and let go. The functions keep no state of their
 * own; scheduleRetry() works on the counter and timer its caller passes in. A download typically
 * sends what makeRequest() built, sorts a failure with the isPassing functions, and lets
 * scheduleRetry() set the pause.
 */
#include "platform/packs/PackNetwork.h"

#include "platform/packs/OnDemandResourceErrors.h"
#include "platform/packs/PackLogging.h"

#include <QRegularExpression>

#include <algorithm>

namespace PackNetwork {

bool isSupportedScheme(const QUrl& url) {
    return url.isLocalFile() || isHttp(url);
}

bool isHttp(const QUrl& url) {
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

// Works on the decoded path, so a segment is a literal name: "/packs" with "v1" and "a b%.bin"
// gives "/packs/v1/a b%.bin", and the space and percent sign are encoded by QUrl. A query in the
// content URL is kept, a fragment is dropped.
QUrl resolve(const QUrl& contentURL, const QStringList& segments) {
    QUrl url = contentURL;
    QString path = url.path(QUrl::FullyDecoded);
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    url.setPath(path + segments.join(QLatin1Char('/')), QUrl::DecodedMode);
    url.setFragment(QString());
    return url;
}

QNetworkRequest makeRequest(const QUrl& url, const PackFetchSettings& settings,
                            QNetworkRequest::Priority priority) {
    QNetworkRequest request(url);
    // Left to itself, Qt asks for compressed bodies and unpacks them, and the byte counts would no
    // longer match Content-Length or a range.
    request.setRawHeader("Accept-Encoding", "identity");
    // Redirects are followed, but not from https to http; that ends in InsecureRedirectError.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(settings.maximumRedirects);
    // HTTP/1.1 over a few connections: the read-buffer limit that bounds a transfer's memory
    // holds there, and big files gain nothing from multiplexing.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setPriority(priority);
    return request;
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

// A refused connection and an unknown host are not listed, so the manifest download fails on them
// at once. PackFileDownload adds the refused connection for itself.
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

Error transferError(const QNetworkReply& reply) {
    using namespace OnDemandResourceErrors;
    const QString description =
        reply.url().toDisplayString() + QStringLiteral(": ") + reply.errorString();
    // The two redirect errors are the ones isRedirectFault() names; the lists must stay in step.
    switch (reply.error()) {
    case QNetworkReply::InsecureRedirectError:
    case QNetworkReply::TooManyRedirectsError:
        return makeError(UnsafeRedirect, description);
    case QNetworkReply::ProtocolUnknownError:
        return makeError(UnsupportedContentURL, description);
    default:
        return makeError(NetworkUnavailable, description);
    }
}

// Attempts count from 1; a 0 would shift by a negative amount. With a base of 1 s the pauses are
// 1, 2, 4 s and so on, and from attempt 11 they stay at 1024 s, which also keeps the shift within
// an int.
std::chrono::milliseconds retryDelay(const PackFetchSettings& settings, int attempt) {
    return settings.retryDelay * (1 << std::min(attempt - 1, 10));
}

int httpStatus(const QNetworkReply& reply) {
    // 0 when the reply has no status, as for a local file or before the headers arrive.
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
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
    // The last byte is inclusive: "400-999/1000" is valid, "400-1000/1000" is not.
    if (range.last < range.first || (range.total >= 0 && range.last >= range.total))
        return std::nullopt;
    return range;
}

bool scheduleRetry(const PackFetchSettings& settings, int& failedAttempts, const Error& error,
                   QTimer& retryTimer) {
    // With a limit of 3 there are at most three retries, so four requests in all. The counter is
    // the caller's and is raised here.
    if (failedAttempts >= settings.retryLimit)
        return false;
    ++failedAttempts;
    const std::chrono::milliseconds delay = retryDelay(settings, failedAttempts);
    qCInfo(lcPacks).noquote() << error.localizedDescription() << "- trying again in"
                              << delay.count() << "ms";
    retryTimer.start(delay);
    return true;
}

void releaseReply(QNetworkReply* reply, const QObject* receiver) {
    // Comes before abort(), which emits `finished` at once and would call back into the receiver.
    reply->disconnect(receiver);
    // A reply that failed, or answered with an error status, is ending by itself (its error may
    // still be on its way); aborting it would report a second error.
    if (reply->isRunning() && reply->error() == QNetworkReply::NoError && httpStatus(*reply) < 400)
        reply->abort();
    // Deletion is deferred because the caller may be inside one of the reply's own signals.
    reply->deleteLater();
}

} // namespace PackNetwork
