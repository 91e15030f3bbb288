#pragma once

#include "platform/packs/engine/OnDemandResourceErrors.h"
#include "platform/packs/engine/PackFetchSettings.h"

#include <QByteArray>
#include <QHttp2Configuration>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <optional>

// What the manifest and file transfers of a content pack judge alike: which URLs they fetch,
// which answers and faults may pass by themselves, and how long to wait before trying again.
namespace PackNetwork {

bool isSupportedScheme(const QUrl& url);
bool isHttp(const QUrl& url);

// `<contentURL>/<segment>/<segment>…`, each segment a plain name taken literally.
QUrl resolve(const QUrl& contentURL, const QStringList& segments);

// Faults that may pass by themselves: worth another attempt after a pause.
bool isPassingStatus(int httpStatus);
bool isPassingFault(QNetworkReply::NetworkError error);

// A redirect refused for lowering security, or one too many.
bool isRedirectFault(QNetworkReply::NetworkError error);

// The error code for a reply that failed below HTTP (no status to judge it by).
OnDemandResourceErrors::Code transferErrorCode(QNetworkReply::NetworkError error);

// The pause before the given attempt after a failure (1 for the first retry): doubling each
// time, up to 2^10 times the settings' delay.
std::chrono::milliseconds retryDelay(const PackFetchSettings& settings, int attempt);

// HTTP/2 flow-control windows wide enough to keep a far link busy: Qt's defaults let a stream
// bring little more than 64 KiB a round trip, which is 6 MB/s over a 100 ms one.
QHttp2Configuration http2Configuration();

// Qt's default TLS configuration trusting the system's certificate authorities and those of the
// PEM file as well; nothing when the file holds no certificate (or cannot be read).
std::optional<QSslConfiguration> tlsTrusting(const QString& caFile);

// A Content-Range header, "bytes first-last/total" (total -1 when the server gives "*").
struct ContentRange {
    qint64 first = 0;
    qint64 last = 0;
    qint64 total = -1;
};
std::optional<ContentRange> parseContentRange(const QByteArray& header);

} // namespace PackNetwork
