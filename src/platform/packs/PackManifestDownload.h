#pragma once

#include "platform/foundation/Error.h"
#include "platform/packs/PackFetchSettings.h"
#include "platform/packs/PackStallWatch.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QNetworkAccessManager;
class QNetworkReply;

// Fetches a pack's manifest into memory, refusing one larger than a manifest can be. A missing
// manifest means the server has no such tag. Passing faults are retried like file transfers;
// a server that cannot be reached at all is not, so an installed pack serves at once offline.
class PackManifestDownload : public QObject {
    Q_OBJECT

public:
    PackManifestDownload(QNetworkAccessManager* network, QUrl url, PackFetchSettings settings,
                         QNetworkRequest::Priority priority, QObject* parent = nullptr);
    ~PackManifestDownload() override;

    void start();

Q_SIGNALS:
    void downloaded(const QByteArray& json);
    void failed(const Error& error);

private:
    void sendRequest();
    void readAvailable();
    void onReplyFinished();
    void retryLater(const Error& error);
    void fail(const Error& error);
    void releaseReply();

    QNetworkAccessManager* m_network;
    QUrl m_url;
    PackFetchSettings m_settings;
    QNetworkRequest::Priority m_priority;
    QPointer<QNetworkReply> m_reply;
    PackStallWatch m_stallWatch;
    QTimer m_retryTimer;
    QByteArray m_json;
    int m_failedAttempts = 0;
    bool m_done = false;
};
