#pragma once

#include "platform/foundation/Error.h"
#include "platform/packs/engine/PackFetchSettings.h"
#include "platform/packs/network/PackConnections.h"
#include "platform/packs/network/PackStallWatch.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <optional>

// One GET of a pack's manifest or of one of its files, over as many attempts as its faults allow.
// It owns the reply, the stall watch (a stall is a passing fault) and the retry timer, and counts
// the failed attempts, each pausing twice as long as the last. Only an attempt that took the
// resource further than every earlier one starts the count over: bytes alone do not, since a
// server that breaks off at the same byte each time, or a proxy that answers every Range with the
// start of the file, brings bytes for ever. Progress that keeps moving on still ends at the
// attempts allowed in all; what it brought stays on disk for the next fetch to resume. Its user
// judges each response's status and headers, reads the body as it arrives, and asks for another
// attempt when what came is not what it wants. Lives on the download thread.
class PackTransfer : public QObject {
    Q_OBJECT

public:
    // A fault below HTTP (no status to judge it by, or a body broken off), as the user takes it:
    // worth another attempt after a pause, or the error to give up with.
    struct Verdict {
        bool passing;
        Error error;
    };

    // What the user decides for every attempt.
    struct Attempts {
        // Readies each attempt's request just before it is sent: the headers that depend on the
        // attempt, and the log line that says so.
        std::function<void(QNetworkRequest& request)> prepare;
        // What Qt may hold for a reply before it stops reading the socket.
        qint64 readBufferSize = 0;
        // Whether HTTP/2 is asked for (over TLS, where the server offers it), or HTTP/1.1 alone.
        bool http2Allowed = true;
        // Whether, over HTTP/1.1, the request may wait on a connection behind another's response.
        // Qt sends it again on another connection when that one ends before its response starts.
        bool pipeliningAllowed = false;
        // `error` is what the fault comes to unless the user says otherwise.
        std::function<Verdict(QNetworkReply::NetworkError fault, const Error& error)> judgeFault;
        // How far the user has the resource, in bytes from its start. Empty: the bytes of the
        // attempt under way (a resource read whole at every attempt).
        std::function<qint64()> reach;
    };

    // Its requests go through the manager of `lane` (PackConnections), which the user has taken
    // for it, and over https with the TLS configuration of the settings' extra CA file.
    PackTransfer(PackConnections* connections, int lane, QUrl url, PackFetchSettings settings,
                 QNetworkRequest::Priority priority, Attempts attempts, QObject* parent = nullptr);
    ~PackTransfer() override;

    void start();
    // Lets the attempt go and makes another after a pause; gives up with the error once the
    // attempts allowed are used up.
    void retryLater(const Error& error);
    // The response is not one the user can take: a passing status is tried again later, any
    // other given up on.
    void rejectResponse();
    // Lets the attempt go and makes another at once (the server answered, only not with what was
    // asked); it counts as a failure all the same, so a server that never answers as asked ends.
    // Gives up with the error once the attempts allowed are used up.
    void startOver(const Error& error);
    // Leaves the body unread, and the stall watch stopped, until resume(). Over HTTP/2 Qt goes on
    // taking a stream's bytes in whether they are read or not, so the read-buffer limit does not
    // bound them there: a transfer its user can ask for again from where it is (`resumable`, a
    // server that takes Range requests) lets its stream go instead, and resume() asks again, an
    // attempt that counts as none.
    void pause(bool resumable);
    void resume();
    // Lets the attempt go and makes no other; nothing more is reported.
    void stop();

    // The response under way, from `responseStarted` on.
    int httpStatus() const;
    QVariant header(QNetworkRequest::KnownHeaders header) const;
    QByteArray rawHeader(const QByteArray& name) const;
    // Whether the latest response came over HTTP/2, one stream of a shared connection.
    bool overHttp2() const { return m_overHttp2; }
    // Up to `maxSize` bytes of the body, fewer when fewer have arrived.
    QByteArray read(qint64 maxSize);

Q_SIGNALS:
    // The attempt's new connection has made its TLS handshake; `http2`: the server took HTTP/2
    // there (ALPN). A connection Qt already had says nothing.
    void encrypted(bool http2);
    // The status and headers of the attempt's response are known (a local file has none).
    void responseStarted();
    // Bytes of the body wait to be read.
    void bytesArrived();
    // The whole body has been read; the reply is gone.
    void finished();
    // Given up: a fault that does not pass, or the attempts allowed used up.
    void failed(const Error& error);

private:
    // Where the attempt under way is.
    enum class Phase {
        None,             // no attempt under way: waiting to try again, stopped or finished
        AwaitingResponse, // sent; its response not told yet
        Receiving,        // its response told; the body arriving
        BodyComplete,     // Qt holds the rest of the body; once it is read, the transfer finishes
    };

    void sendAttempt();
    // The request of an attempt; none when the extra CA file cannot be used.
    std::optional<QNetworkRequest> makeRequest();
    // Tells the user the response has started, once an attempt; false when the user let the
    // attempt go meanwhile.
    bool announceResponse();
    void onEncrypted();
    void deliver();
    void onReplyFinished();
    void onStalled(qint64 bytes);
    // Counts the attempt just let go as failed, unless it took the resource further than any
    // before; false when no other attempt is allowed.
    bool countFailedAttempt();
    qint64 currentReach() const;
    void giveUp(const Error& error);
    void releaseReply();

    PackConnections* m_connections;
    int m_lane;
    QUrl m_url;
    PackFetchSettings m_settings;
    QNetworkRequest::Priority m_priority;
    Attempts m_attempts;

    QPointer<QNetworkReply> m_reply;
    PackStallWatch m_stallWatch;
    QTimer m_retryTimer;
    Phase m_phase = Phase::None;
    qint64 m_receivedThisAttempt = 0;
    int m_failedAttempts = 0; // in a row, since the resource last got further
    int m_attemptsMade = 0;
    qint64 m_furthest = 0; // the furthest reach any attempt left
    // The user's back-pressure, which lasts across attempts until it resumes.
    bool m_paused = false;
    bool m_overHttp2 = false;
    bool m_letGoWhilePaused = false; // the paused attempt's stream, to be asked for again
};
