#pragma once

#include "platform/foundation/Error.h"
#include "platform/packs/PackFetchSettings.h"
#include "platform/packs/PackFileSink.h"
#include "platform/packs/PackManifest.h"
#include "platform/packs/PackStallWatch.h"

#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QThreadPool;

// Fetches one file of a pack into its staging path, checking its size and SHA-256 as it streams.
// A partial file already there is resumed with an HTTP Range request: its bytes are kept only on
// a 206 whose Content-Range starts where they end; a 200 starts the file over; a 416 or any other
// mismatch discards them. Passing faults are retried with a growing pause, and a transfer that
// stalls (PackStallWatch) counts as one. Lives on the download thread.
class PackFileDownload : public QObject {
    Q_OBJECT

public:
    PackFileDownload(QNetworkAccessManager* network, QThreadPool* sinkPool, QUrl url,
                     QString stagedPath, PackManifest::File file, PackFetchSettings settings,
                     QNetworkRequest::Priority priority, QObject* parent = nullptr);
    ~PackFileDownload() override;

    void start();
    // Stops at once; what is on disk stays as a partial file.
    void cancel();

Q_SIGNALS:
    // The bytes of this file received so far, on disk or on their way there.
    void progressed(qint64 bytes);
    void succeeded();
    void failed(const Error& error);

private:
    void openSink();
    void sendRequest();
    bool acceptStatus();
    bool judgeStatus();
    void readAvailable();
    void onReplyFinished();
    void onStalled(qint64 bytes);
    void onSinkDrained();
    void onSinkFinished(const QByteArray& sha256);
    void onSinkFailed(bool outOfSpace, const QString& problem);
    void startOver();
    void retryLater(const Error& error);
    void fail(const Error& error);
    void releaseReply();

    QNetworkAccessManager* m_network;
    QThreadPool* m_sinkPool;
    QUrl m_url;
    QString m_stagedPath;
    PackManifest::File m_file;
    PackFetchSettings m_settings;
    QNetworkRequest::Priority m_priority;

    std::shared_ptr<PackFileSink> m_sink;
    QPointer<QNetworkReply> m_reply;
    PackStallWatch m_stallWatch;
    QTimer m_retryTimer;
    qint64 m_received = 0;   // bytes handed to the sink: the file's length once they are written
    qint64 m_rangeStart = 0; // where the current request asked the server to start
    qint64 m_receivedThisAttempt = 0;
    qint64 m_bodyEnd = -1; // the byte the current response's body ends at, when announced
    int m_failedAttempts = 0;
    bool m_statusAccepted = false;
    bool m_replyFinished = false;
    bool m_paused = false;
    bool m_keptEarlierBytes = false; // bytes from before this download are part of the file
    bool m_startedOver = false;
    bool m_done = false;
};
