#pragma once

#include "platform/foundation/Error.h"
#include "platform/packs/PackFetchSettings.h"
#include "platform/packs/PackFileSink.h"
#include "platform/packs/PackManifest.h"
#include "platform/packs/PackTransfer.h"

#include <QNetworkRequest>
#include <QObject>

#include <memory>

class QThreadPool;

// Fetches one file of a pack into its staging path, checking its size and SHA-256 as it streams.
// A partial file already there is resumed with an HTTP Range request: its bytes are kept only on
// a 206 whose Content-Range starts where they end; a 200 starts the file over; a 416 or any other
// mismatch discards them, and counts as a failed attempt. Passing faults are retried with a
// growing pause (PackTransfer), a refused connection among them; an attempt counts as failed
// unless it brought the file further than any before. Lives on the download thread.
class PackFileDownload : public QObject {
    Q_OBJECT

public:
    // Over the manager of `lane` (PackConnections), which its user has taken for it. `http2`: its
    // requests offer HTTP/2, for a small file that may come as a stream of the server's HTTP/2
    // connection; otherwise they ask for HTTP/1.1 alone, and find the connections the lanes
    // opened ahead.
    PackFileDownload(PackConnections* connections, int lane, bool http2, QThreadPool* sinkPool,
                     QUrl url, QString stagedPath, PackManifest::File file,
                     PackFetchSettings settings, QNetworkRequest::Priority priority,
                     QObject* parent = nullptr);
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
    enum class State {
        Idle,         // not started
        Transferring, // the transfer brings the file's bytes into the sink, or waits to try again
        Verifying,    // every byte is in the sink; its SHA-256 is on its way
        Done,         // succeeded, failed or cancelled
    };

    // `small`: a file small enough to be pipelined over an HTTP/1.1 connection.
    PackTransfer::Attempts attempts(bool small, bool http2);
    void prepareAttempt(QNetworkRequest& request);
    PackTransfer::Verdict judgeFault(QNetworkReply::NetworkError fault, const Error& error) const;
    void openSink();
    void onResponseStarted();
    bool acceptStatus();
    void onBytesArrived();
    void onBodyComplete();
    void onSinkDrained();
    void onSinkFinished(const QByteArray& sha256);
    void onSinkFailed(bool outOfSpace, const QString& problem);
    void emptyFile();
    void verify();
    void fail(const Error& error);

    QThreadPool* m_sinkPool;
    QUrl m_url;
    QString m_stagedPath;
    PackManifest::File m_file;
    PackTransfer m_transfer;

    std::shared_ptr<PackFileSink> m_sink;
    State m_state = State::Idle;
    qint64 m_received = 0;   // bytes handed to the sink: the file's length once they are written
    qint64 m_rangeStart = 0; // where the current request asked the server to start
    qint64 m_bodyEnd = -1;   // the byte the current response's body ends at, when announced
    // The server answers Range requests as asked (it says so, or has done), so a paused transfer
    // can let its stream go and ask for the rest later.
    bool m_serverTakesRanges = false;
    // Bytes from before this download are part of the file: a SHA-256 that differs may be theirs,
    // so the file is then fetched whole, which clears this (hence once). A fact about the bytes,
    // not a phase: it holds whatever the download is doing.
    bool m_keptEarlierBytes = false;
};
