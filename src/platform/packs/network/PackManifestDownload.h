#pragma once

#include "platform/foundation/Error.h"
#include "platform/packs/engine/PackFetchSettings.h"
#include "platform/packs/network/PackTransfer.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QObject>

// Fetches a pack's manifest into memory, refusing one larger than a manifest can be. A missing
// manifest means the server has no such tag. Passing faults are retried like file transfers;
// a server that cannot be reached at all is not, so an installed pack serves at once offline.
// It comes through the first manager of the connections, as HTTP/2 streams do.
class PackManifestDownload : public QObject {
    Q_OBJECT

public:
    PackManifestDownload(PackConnections* connections, QUrl url, PackFetchSettings settings,
                         QNetworkRequest::Priority priority, QObject* parent = nullptr);

    void start();

Q_SIGNALS:
    // `overHttp2`: the server answered over HTTP/2, as it will for the pack's files.
    void downloaded(const QByteArray& json, bool overHttp2);
    // The manifest's new connection to the server has made its TLS handshake, before the
    // manifest comes; `http2`: the server took HTTP/2 (so will the files).
    void encrypted(bool http2);
    void failed(const Error& error);

private:
    PackTransfer::Attempts attempts();
    PackTransfer::Verdict judgeFault(QNetworkReply::NetworkError fault, const Error& error) const;
    Error noSuchPack() const;
    void onResponseStarted();
    void onBytesArrived();
    void fail(const Error& error);

    QUrl m_url;
    PackTransfer m_transfer;
    QByteArray m_json;
};
