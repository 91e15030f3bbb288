/*
 * Fetches a manifest with a single GET per attempt and collects the body in m_json. Each request
 * ends in onReplyFinished(), in a stall or in an oversized body, and from there in `downloaded`,
 * `failed` or a timed call back to sendRequest(). m_done is set before either signal, so one
 * download reports one outcome. Nothing is resumed between attempts: each starts again from an
 * empty buffer.
 */
#include "platform/packs/PackManifestDownload.h"

#include "platform/packs/OnDemandResourceErrors.h"
#include "platform/packs/PackLogging.h"
#include "platform/packs/PackManifest.h"
#include "platform/packs/PackNetwork.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

using namespace OnDemandResourceErrors;

PackManifestDownload::PackManifestDownload(QNetworkAccessManager* network, QUrl url,
                                           PackFetchSettings settings,
                                           QNetworkRequest::Priority priority, QObject* parent)
    : QObject(parent)
    , m_network(network)
    , m_url(std::move(url))
    , m_settings(std::move(settings))
    , m_priority(priority)
    , m_stallWatch(m_settings) {
    // A stall is treated like a passing fault and uses up one of the same retries.
    connect(&m_stallWatch, &PackStallWatch::stalled, this, [this](qint64 bytes) {
        retryLater(makeError(TransferStalled, m_url.toDisplayString() + QStringLiteral(": ") +
                                                  m_stallWatch.describeStall(bytes)));
    });
    // A repeating timer would send further requests while one is under way.
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &PackManifestDownload::sendRequest);
}

PackManifestDownload::~PackManifestDownload() {
    releaseReply();
}

void PackManifestDownload::start() {
    sendRequest();
}

void PackManifestDownload::sendRequest() {
    if (m_done)
        return;
    QNetworkRequest request = PackNetwork::makeRequest(m_url, m_settings, m_priority);
    // The manifest is the one file that changes: caches on the way must check with the server.
    request.setRawHeader("Cache-Control", "no-cache");
    // Bytes of a broken attempt must not end up in front of the new body.
    m_json.clear();
    qCDebug(lcPacks) << "GET" << m_url.toDisplayString();
    m_reply = m_network->get(request);
    m_reply->setReadBufferSize(PackManifest::maximumManifestSize);
    connect(m_reply, &QNetworkReply::readyRead, this, &PackManifestDownload::readAvailable);
    connect(m_reply, &QNetworkReply::finished, this, &PackManifestDownload::onReplyFinished);
    m_stallWatch.start();
}

void PackManifestDownload::readAvailable() {
    // Null once the reply has been released.
    if (!m_reply)
        return;
    if (PackNetwork::isHttp(m_url) && PackNetwork::httpStatus(*m_reply) != 200)
        return; // the body of an error page is not read; `finished` judges the status
    const QByteArray bytes = m_reply->readAll();
    m_stallWatch.received(bytes.size());
    m_json += bytes;
    // A body of exactly the maximum size is accepted. fail() releases the reply, so m_reply is
    // null after this.
    if (m_json.size() > PackManifest::maximumManifestSize)
        fail(makeError(InvalidManifest, m_url.toDisplayString() +
                                            QStringLiteral(": larger than a manifest can be")));
}

void PackManifestDownload::onReplyFinished() {
    if (!m_reply)
        return;
    m_stallWatch.stop();
    const int status = PackNetwork::httpStatus(*m_reply);
    const QNetworkReply::NetworkError error = m_reply->error();
    const QString where = m_url.toDisplayString();
    // Judged before the status: a refused redirect can still carry its 3xx status, which would be
    // reported below as a server failure.
    if (PackNetwork::isRedirectFault(error)) {
        fail(PackNetwork::transferError(*m_reply));
        return;
    }
    // The error code covers local files, which have no HTTP status.
    if (status == 404 || status == 410 || error == QNetworkReply::ContentNotFoundError) {
        fail(makeError(UnknownTag, where + QStringLiteral(": no such pack on the server")));
        return;
    }
    // A status of 0 means there was no HTTP answer, so the network error below decides. A 503 is
    // tried again, a 403 fails at once.
    if (status > 0 && status != 200) {
        const Error failure =
            makeError(ServerFailure, QStringLiteral("%1: HTTP status %2").arg(where).arg(status));
        if (PackNetwork::isPassingStatus(status))
            retryLater(failure);
        else
            fail(failure);
        return;
    }
    if (error != QNetworkReply::NoError) {
        const Error failure = PackNetwork::transferError(*m_reply);
        if (PackNetwork::isPassingFault(error))
            retryLater(failure);
        else
            fail(failure);
        return;
    }
    // Takes what arrived since the last readyRead. This can still push the manifest over its limit
    // and fail, hence the check that follows.
    readAvailable();
    if (m_done)
        return;
    m_done = true;
    releaseReply();
    Q_EMIT downloaded(m_json);
}

void PackManifestDownload::retryLater(const Error& error) {
    if (m_done)
        return;
    // The old reply goes first, so it can add no bytes and report no second fault during the
    // pause.
    releaseReply();
    // False when the retries are used up; the last fault is then the one reported.
    if (!PackNetwork::scheduleRetry(m_settings, m_failedAttempts, error, m_retryTimer))
        fail(error);
}

void PackManifestDownload::fail(const Error& error) {
    if (m_done)
        return;
    m_done = true;
    // Without this a pending retry would still fire after the failure.
    m_retryTimer.stop();
    releaseReply();
    Q_EMIT failed(error);
}

void PackManifestDownload::releaseReply() {
    m_stallWatch.stop();
    if (!m_reply)
        return;
    // m_reply is null before the reply is let go, so a handler reached from there would return at
    // once.
    PackNetwork::releaseReply(std::exchange(m_reply, nullptr), this);
}
