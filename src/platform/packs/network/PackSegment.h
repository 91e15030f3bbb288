#pragma once

#include "platform/foundation/Error.h"
#include "platform/packs/engine/PackFetchSettings.h"
#include "platform/packs/network/PackTransfer.h"

#include <QElapsedTimer>
#include <QNetworkRequest>
#include <QObject>

#include <optional>

class PackFileSink;

// One byte range of a pack file, fetched over one connection into the file's sink at its offsets:
// a large file far away comes in several at once, each on a TCP connection of its own, since each
// connection is held back by its own windows over the round trip. A range that does not start at
// the file's start, or does not end at its end, is asked for with a Range header and taken only
// from a 206 whose Content-Range names exactly those bytes; a range broken off is asked for again
// from where it got to, and its bytes are kept. A server that answers a Range request otherwise (a
// 200 with the whole file, a 206 naming other bytes, a 416) is taken as one that cannot be asked
// for ranges: the range becomes the whole file (`becameWhole`, so that the file's other ranges
// stop before the file is emptied), taken from the 200's body, or asked for again without a Range.
// A range is split when a connection is free for the rest: the range ends early, and another takes
// the rest, so that no slow connection holds the file back at its end (PackSplitPlan says where,
// from the pace each range measures). The retries are PackTransfer's, counted per range. Lives on
// the download thread; the sink must outlive it, or it must be stopped first.
class PackSegment : public QObject {
    Q_OBJECT

public:
    // Bytes [start, end) of a file of `fileSize` bytes, into the sink at their offsets. Over the
    // manager of `lane` (PackConnections), which its user has taken for it; `http2` as for
    // PackFileDownload.
    PackSegment(PackConnections* connections, int lane, bool http2, QUrl url, qint64 fileSize,
                qint64 start, qint64 end, PackFileSink* sink, PackFetchSettings settings,
                QNetworkRequest::Priority priority, QObject* parent = nullptr);
    ~PackSegment() override;

    void start();
    // The sink's queue went down: reading goes on, if it had paused.
    void resume();
    void stop();

    // The bytes of its range handed to the sink.
    qint64 received() const { return m_received; }
    qint64 end() const { return m_end; }
    int lane() const { return m_lane; }
    // The bytes of its range still to come.
    qint64 left() const { return m_end - m_start - m_received; }
    // Whether the range may be cut short for another to take its rest: the server has answered
    // Range requests as asked (or says it takes them).
    bool canSplit() const { return m_serverTakesRanges; }
    // Its pace since its current response began (up to its last byte, once it has them all);
    // none while too new to tell, its connection still in TCP's slow start.
    std::optional<double> bytesPerSecond() const;
    // How long its current request waited for its response: a round trip, or more over a new
    // connection.
    double secondsToFirstByte() const { return m_secondsToFirstByte; }
    // Cuts the range so that it keeps `keep` of the bytes it has left, and returns where the rest
    // starts, for another range to take: this one stops there, letting its response go if it
    // brings more.
    qint64 cutKeeping(qint64 keep);

Q_SIGNALS:
    // The sink took more of its bytes.
    void progressed();
    // The server cannot be asked for this range: the segment now brings the whole file, into a
    // sink it empties right after this returns.
    void becameWhole();
    // The server has shown it takes Range requests: from now on the segment can be split.
    void becameSplittable();
    // Every byte of its range is in the sink.
    void finished();
    void failed(const Error& error);

private:
    PackTransfer::Attempts attempts(bool small, bool http2);
    void prepareAttempt(QNetworkRequest& request);
    QByteArray rangeHeader() const;
    PackTransfer::Verdict judgeFault(QNetworkReply::NetworkError fault, const Error& error) const;
    void onResponseStarted();
    bool acceptStatus();
    bool isAskedRange(const QByteArray& contentRange) const;
    void onBytesArrived();
    // Hands the chunk to the sink; false when the reading should stop (the range has come, or the
    // sink asks for a pause).
    bool deliver(QByteArray chunk);
    void onBodyComplete();
    // The range becomes the whole file, from its start.
    void becomeWhole();
    bool isWholeFile() const { return m_start == 0 && m_end == m_fileSize; }

    PackFileSink* m_sink;
    QUrl m_url;
    qint64 m_fileSize;
    qint64 m_start;
    qint64 m_end;
    int m_lane;
    PackTransfer m_transfer;

    qint64 m_received = 0;   // of the range, from its start
    qint64 m_rangeStart = 0; // the file's byte the current request asked the server to start at
    qint64 m_askedEnd = 0;   // and the byte it asked to end before
    QByteArray m_askedRange; // its Range header, empty when it asked for the whole file
    qint64 m_bodyEnd = -1;   // the file's byte the current response's body ends at, when announced
    bool m_paused = false;
    QElapsedTimer m_requestClock;  // since the current request went
    QElapsedTimer m_responseClock; // since its response began
    double m_secondsToFirstByte = 0;
    qint64 m_receivedAtResponse = 0;
    double m_secondsToLastByte = 0; // of the response, to the last byte handed to the sink
    // The server answers Range requests as asked (it says so, or has done), so a paused transfer
    // can let its stream go and ask for the rest later.
    bool m_serverTakesRanges = false;
};
