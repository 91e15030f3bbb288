#include "platform/packs/network/PackManifestDownload.h"

#include "platform/packs/engine/OnDemandResourceErrors.h"
#include "platform/packs/engine/PackLogging.h"
#include "platform/packs/engine/PackManifest.h"
#include "platform/packs/network/PackNetwork.h"

using namespace OnDemandResourceErrors;

PackManifestDownload::PackManifestDownload(PackConnections* connections, QUrl url,
                                           PackFetchSettings settings,
                                           QNetworkRequest::Priority priority, QObject* parent)
    : QObject(parent)
    , m_url(std::move(url))
    , m_transfer(connections, PackConnections::primaryLane, m_url, std::move(settings), priority,
                 attempts()) {
    connect(&m_transfer, &PackTransfer::responseStarted, this,
            &PackManifestDownload::onResponseStarted);
    connect(&m_transfer, &PackTransfer::bytesArrived, this, &PackManifestDownload::onBytesArrived);
    connect(&m_transfer, &PackTransfer::finished, this,
            [this] { Q_EMIT downloaded(m_json, m_transfer.overHttp2()); });
    connect(&m_transfer, &PackTransfer::failed, this, &PackManifestDownload::fail);
    connect(&m_transfer, &PackTransfer::encrypted, this, &PackManifestDownload::encrypted);
}

void PackManifestDownload::start() {
    m_transfer.start();
}

PackTransfer::Attempts PackManifestDownload::attempts() {
    PackTransfer::Attempts attempts;
    attempts.prepare = [this](QNetworkRequest& request) {
        // The manifest is the one file that changes: caches on the way must check with the server.
        request.setRawHeader("Cache-Control", "no-cache");
        m_json.clear();
        qCDebug(kelPacks) << "GET" << m_url.toDisplayString();
    };
    attempts.readBufferSize = PackManifest::maximumManifestSize;
    attempts.judgeFault = [this](QNetworkReply::NetworkError fault, const Error& error) {
        return judgeFault(fault, error);
    };
    return attempts;
}

PackTransfer::Verdict PackManifestDownload::judgeFault(QNetworkReply::NetworkError fault,
                                                       const Error& error) const {
    if (fault == QNetworkReply::ContentNotFoundError)
        return {false, noSuchPack()};
    // A refused connection is not passing here, unlike for a file: an installed pack serves at
    // once when the server is not there.
    return {PackNetwork::isPassingFault(fault), error};
}

Error PackManifestDownload::noSuchPack() const {
    return makeError(UnknownTag,
                     m_url.toDisplayString() + QStringLiteral(": no such pack on the server"));
}

void PackManifestDownload::onResponseStarted() {
    const int status = m_transfer.httpStatus();
    if (status == 404 || status == 410)
        fail(noSuchPack());
    else if (status != 200 && status != 0) // 0: a local file, which has no status
        m_transfer.rejectResponse();
}

void PackManifestDownload::onBytesArrived() {
    // One byte more than a manifest can be is enough to refuse it.
    m_json += m_transfer.read(PackManifest::maximumManifestSize + 1 - m_json.size());
    if (m_json.size() > PackManifest::maximumManifestSize)
        fail(makeError(InvalidManifest, m_url.toDisplayString() +
                                            QStringLiteral(": larger than a manifest can be")));
}

void PackManifestDownload::fail(const Error& error) {
    m_transfer.stop();
    Q_EMIT failed(error);
}
