#pragma once

#include "platform/foundation/Error.h"
#include "platform/packs/PackFetchSettings.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <optional>

// What the manifest and file transfers of a content pack share: how requests are made, and how
// their answers and faults are read.
namespace PackNetwork {

bool isSupportedScheme(const QUrl& url);
bool isHttp(const QUrl& url);

// `<contentURL>/<segment>/<segment>…`, each segment a plain name taken literally.
QUrl resolve(const QUrl& contentURL, const QStringList& segments);

// Identity encoding (so sizes and Range offsets are the file's own bytes), no redirect that
// lowers security, at most a few redirects, HTTP/1.1.
QNetworkRequest makeRequest(const QUrl& url, const PackFetchSettings& settings,
                            QNetworkRequest::Priority priority);

// Faults that may pass by themselves: worth another attempt after a pause.
bool isPassingStatus(int httpStatus);
bool isPassingFault(QNetworkReply::NetworkError error);

// A redirect refused for lowering security, or one too many.
bool isRedirectFault(QNetworkReply::NetworkError error);

// The error for a reply that failed below HTTP (no status to judge it by).
Error transferError(const QNetworkReply& reply);

std::chrono::milliseconds retryDelay(const PackFetchSettings& settings, int attempt);

// Starts the retry timer for one more attempt after the error, counting it; false when the
// attempts allowed are used up.
bool scheduleRetry(const PackFetchSettings& settings, int& failedAttempts, const Error& error,
                   QTimer& retryTimer);

int httpStatus(const QNetworkReply& reply);

// Lets a transfer's reply go: the receiver hears no more of it, a reply still answering well is
// aborted, and it is deleted later.
void releaseReply(QNetworkReply* reply, const QObject* receiver);

// A Content-Range header, "bytes first-last/total" (total -1 when the server gives "*").
struct ContentRange {
    qint64 first = 0;
    qint64 last = 0;
    qint64 total = -1;
};
std::optional<ContentRange> parseContentRange(const QByteArray& header);

} // namespace PackNetwork
