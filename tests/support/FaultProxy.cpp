/*
 * Accepts HTTP clients on localhost, picks a fault for each request from the rule table and plays
 * it on the answer. FaultProxyExchange carries one connection: readRequest collects the header and
 * either answers at once or has forward fetch the upstream answer, which onUpstreamFinished spoils
 * once it has come whole. Faults that take time are left to tick, driven by the exchange's timer.
 * The proxy and its exchanges share the rules and the request log without locks, since they all
 * run on one event loop.
 */
#include "support/FaultProxy.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <optional>

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace {
constexpr qsizetype hugeHeaderBytes = 1 << 20;
constexpr qsizetype cutBodyBytes = 64 << 10;
constexpr qint64 lengthOverstatement = 1000;

// A reset, not a close: the peer sees ECONNRESET once it has read what arrived before.
void resetConnection(QTcpSocket* socket) {
    // Lingering switched on with a time of zero makes the close drop unsent data and send a reset
    // instead of the usual orderly end.
    const linger immediately{1, 0};
    ::setsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &immediately,
                 sizeof immediately);
    socket->abort();
}

// Bytes written to the socket that the peer has not yet acknowledged.
int unacknowledgedBytes(QTcpSocket* socket) {
    int pending = 0;
    // A failed query counts as nothing pending, so that tick doesn't wait for ever on it.
    if (::ioctl(static_cast<int>(socket->socketDescriptor()), SIOCOUTQ, &pending) != 0)
        return 0;
    return pending;
}

QByteArray headerValue(const QByteArray& header, const QByteArray& name) {
    for (const QByteArray& line : header.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        // The first match wins, and trimming the value also takes off the carriage return that
        // splitting at newlines leaves.
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

// The header with its Content-Length overstated.
QByteArray withLongerLength(const QByteArray& header) {
    // Splitting at newlines leaves each line its carriage return, so the replaced line needs its
    // own. A length of 5000 becomes 6000; a header without Content-Length comes back unchanged.
    QList<QByteArray> lines = header.split('\n');
    for (QByteArray& line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 &&
            line.left(colon).trimmed().compare("content-length", Qt::CaseInsensitive) == 0)
            line = "Content-Length: " +
                   QByteArray::number(line.mid(colon + 1).trimmed().toLongLong() +
                                      lengthOverstatement) +
                   '\r';
    }
    return lines.join('\n');
}

// The request's header lines for the upstream server: the connection closes after the answer,
// and the Range header is replaced (or dropped, when empty).
QByteArray upstreamRequest(const QByteArray& header, const std::optional<QByteArray>& range) {
    // Without a value in `range` the client's own Range line is kept; an empty value drops it, and
    // any other value takes its place.
    QByteArray result;
    for (const QByteArray& rawLine : header.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        // Blank lines are skipped because one in the middle would end the header early; the
        // closing one is added at the end.
        if (line.isEmpty())
            continue;
        const QByteArray name = line.left(line.indexOf(':')).toLower();
        if (name == "connection" || name == "keep-alive" || (range && name == "range"))
            continue;
        result += line + "\r\n";
    }
    if (range && !range->isEmpty())
        result += "Range: " + *range + "\r\n";
    return result + "Connection: close\r\n\r\n";
}
} // namespace

// One client connection: its request, the upstream answer if it is forwarded, and the fault
// played on the way back.
class FaultProxyExchange : public QObject {
public:
    FaultProxyExchange(FaultProxy* proxy, QTcpSocket* client)
        : QObject(proxy)
        , m_proxy(proxy)
        , m_client(client) {
        // The socket came from the server as its child; now it lives and dies with this exchange.
        client->setParent(this);
        connect(client, &QTcpSocket::readyRead, this, &FaultProxyExchange::readRequest);
        connect(client, &QTcpSocket::disconnected, this, &QObject::deleteLater);
        connect(&m_timer, &QTimer::timeout, this, &FaultProxyExchange::tick);
        // Bytes may have arrived before readyRead was connected, and no signal would come for
        // those.
        readRequest();
    }

private:
    void readRequest();
    void forward(const std::optional<QByteArray>& range);
    void onUpstreamFinished();
    void answer(const QByteArray& bytes);
    void tick();

    FaultProxy* m_proxy;
    QTcpSocket* m_client;
    // Null before forward and again after onUpstreamFinished, which uses that to ignore a second
    // call.
    QPointer<QTcpSocket> m_upstream;
    QByteArray m_request;
    QByteArray m_response;
    FaultProxy::Fault m_fault = FaultProxy::Fault::None;
    // Set once the header is whole; later bytes from the client are left unread, so a connection
    // serves one request.
    bool m_started = false;
    QTimer m_timer;
    QByteArray m_dripping; // what Drip still has to send
    int m_headerLines = 0;
};

void FaultProxyExchange::readRequest() {
    if (m_started)
        return;
    m_request += m_client->readAll();
    // The header may come in several pieces, so they are gathered until the blank line shows up.
    const qsizetype end = m_request.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    m_started = true;
    // Keeps the line end of the last header line but not the blank line; whatever followed the
    // header is dropped.
    const QByteArray header = m_request.left(end + 2);
    // value(1) gives an empty text when the request line has no second word, where indexing would
    // be out of range.
    const QList<QByteArray> requestLine = header.left(header.indexOf('\r')).split(' ');
    const QString path = QUrl(QString::fromLatin1(requestLine.value(1))).path();
    const QByteArray range = headerValue(header, "Range");
    // This uses up one of the rule's uses, so it must run once per request.
    m_fault = m_proxy->faultFor(path);
    m_proxy->m_requests.append({path, range, m_fault});
    m_request = header;

    using Fault = FaultProxy::Fault;
    switch (m_fault) {
    case Fault::ServerError:
        answer("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n"
               "Connection: close\r\n\r\n");
        return;
    case Fault::RedirectLoop:
        answer(
            "HTTP/1.1 302 Found\r\nLocation: " + m_proxy->url().resolved(QUrl(path)).toEncoded() +
            "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return;
    case Fault::GarbageStatusLine:
        answer("\x01\x02 no status \xff here\r\nContent-Length: 4\r\n\r\njunk");
        return;
    case Fault::EndlessHeaders:
        // The connection stays open, and tick adds a header line every 100 ms until the client
        // leaves.
        m_client->write("HTTP/1.1 200 OK\r\n");
        m_timer.start(100);
        return;
    case Fault::WholeForRange:
    case Fault::CutAt64KiB:
        // An empty value, unlike std::nullopt, makes upstreamRequest drop the Range line.
        forward(QByteArray());
        return;
    // The upstream server makes the wrong answer itself: a request for "bytes=500-" is forwarded
    // as "bytes=0-", and one without a range as "bytes=1-".
    case Fault::WrongContentRange:
        // Other bytes than asked: the start when a later part was asked for, else the second byte.
        forward(range.isEmpty() || range.startsWith("bytes=0-") ? QByteArray("bytes=1-")
                                                                : QByteArray("bytes=0-"));
        return;
    // The other faults need the real answer first and are played in onUpstreamFinished.
    default:
        forward(std::nullopt);
        return;
    }
}

void FaultProxyExchange::forward(const std::optional<QByteArray>& range) {
    m_upstream = new QTcpSocket(this);
    const QByteArray request = upstreamRequest(m_request, range);
    connect(m_upstream, &QTcpSocket::connected, this,
            [this, request] { m_upstream->write(request); });
    connect(m_upstream, &QTcpSocket::readyRead, this,
            [this] { m_response += m_upstream->readAll(); });
    connect(m_upstream, &QTcpSocket::disconnected, this, &FaultProxyExchange::onUpstreamFinished);
    // A refused connection never emits disconnected, so it has to end here, and the empty response
    // then becomes a 502. An error while still connected, such as the server closing, is followed
    // by disconnected, which ends the exchange instead.
    connect(m_upstream, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        if (m_upstream->state() != QAbstractSocket::ConnectedState)
            onUpstreamFinished();
    });
    m_upstream->connectToHost(m_proxy->m_upstream.host(),
                              static_cast<quint16>(m_proxy->m_upstream.port()));
}

// The upstream answer is whole (its server closed the connection): play the fault on it.
void FaultProxyExchange::onUpstreamFinished() {
    if (!m_upstream)
        return;
    m_response += m_upstream->readAll();
    // Disconnected first, so that no later signal of this socket comes back here; deleteLater
    // because this runs inside one of its signals.
    m_upstream->disconnect(this);
    m_upstream->deleteLater();
    m_upstream = nullptr;
    // When no blank line is found, indexOf gives -1 and the sum is 3, hence the test for less than
    // 4.
    const qsizetype headerEnd = m_response.indexOf("\r\n\r\n") + 4;
    if (headerEnd < 4) {
        answer("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return;
    }
    const QByteArray header = m_response.left(headerEnd);
    const QByteArray body = m_response.mid(headerEnd);

    using Fault = FaultProxy::Fault;
    switch (m_fault) {
    case Fault::ResetMidBody:
        // The header still announces the whole length, so the client knows that half is missing.
        m_client->write(header + body.left(body.size() / 2));
        m_timer.start(10); // resets once the peer has the half
        return;
    case Fault::Drip:
        m_client->write(header);
        m_dripping = body;
        m_timer.start(1000);
        return;
    case Fault::ShortBody:
        answer(header + body.left(body.size() / 2));
        return;
    case Fault::LongerLength:
        answer(withLongerLength(header) + body);
        return;
    // The header goes out as it came: a body of 100000 bytes is announced in full but stops after
    // 65536, while one of 64 KiB or less comes whole.
    case Fault::CutAt64KiB:
        answer(header + body.left(cutBodyBytes));
        return;
    case Fault::HugeHeaders: {
        const qsizetype statusEnd = header.indexOf("\r\n") + 2;
        QByteArray filler;
        // The loop can pass the target by almost one filler line, about 117 bytes, and the 128
        // extra leave room for it.
        filler.reserve(hugeHeaderBytes + 128);
        for (int line = 0; filler.size() < hugeHeaderBytes; ++line)
            filler += "X-Filler-" + QByteArray::number(line) + ": " + QByteArray(100, 'f') + "\r\n";
        // The filler goes after the status line, which has to stay first for the answer to be
        // HTTP.
        answer(header.left(statusEnd) + filler + header.mid(statusEnd) + body);
        return;
    }
    // No fault, or one already brought about by the changed Range header: the answer goes back
    // untouched.
    default:
        answer(m_response);
        return;
    }
}

void FaultProxyExchange::answer(const QByteArray& bytes) {
    m_client->write(bytes);
    // Qt sends what is still buffered before it closes; the disconnected signal then deletes this
    // exchange.
    m_client->disconnectFromHost();
}

void FaultProxyExchange::tick() {
    using Fault = FaultProxy::Fault;
    if (m_client->state() != QAbstractSocket::ConnectedState) {
        m_timer.stop();
        return;
    }
    if (m_fault == Fault::ResetMidBody) {
        // Both counts must reach zero: the first covers Qt's buffer, the second the kernel's.
        // Resetting earlier would throw away part of the half that the client should get.
        if (m_client->bytesToWrite() == 0 && unacknowledgedBytes(m_client) == 0) {
            m_timer.stop();
            resetConnection(m_client);
        }
        return;
    }
    if (m_fault == Fault::EndlessHeaders) {
        m_client->write("X-Still-Coming-" + QByteArray::number(++m_headerLines) + ": yes\r\n");
        return;
    }
    // The close comes one tick after the last byte: a body of 3 bytes is sent at 1, 2 and 3
    // seconds and the connection closes at 4.
    if (m_dripping.isEmpty()) {
        m_timer.stop();
        m_client->disconnectFromHost();
        return;
    }
    m_client->write(m_dripping.left(1));
    m_dripping.remove(0, 1);
}

// Forwarding uses just the host and port of this URL. The port must be written out, as QUrl gives
// -1 for one that is left implicit.
FaultProxy::FaultProxy(QUrl upstream)
    : m_upstream(std::move(upstream)) {
    connect(&m_server, &QTcpServer::newConnection, this, &FaultProxy::accept);
}

FaultProxy::~FaultProxy() {
    m_server.close();
    // The exchanges are children: they and their sockets go with the proxy.
}

bool FaultProxy::listen() {
    // With no port named, the system picks a free one, so url() is useful only after this has
    // succeeded.
    return m_server.listen(QHostAddress::LocalHost);
}

QUrl FaultProxy::url() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort()));
}

QList<FaultProxy::Request> FaultProxy::requestsUnder(const QString& pathPrefix) const {
    QList<Request> found;
    for (const Request& request : m_requests) {
        if (request.path.startsWith(pathPrefix))
            found.append(request);
    }
    return found;
}

void FaultProxy::accept() {
    // One signal may stand for several waiting connections, so all are taken. Each exchange
    // belongs to the proxy and deletes itself when its client disconnects.
    while (QTcpSocket* client = m_server.nextPendingConnection())
        new FaultProxyExchange(this, client);
}

// Counts down in the rule table itself. With a Drip rule of one use followed by a ServerError rule
// of -1 on the same prefix, the first request drips and all later ones get a 500.
FaultProxy::Fault FaultProxy::faultFor(const QString& path) {
    for (Rule& rule : m_rules) {
        if (rule.uses == 0 || !path.startsWith(rule.pathPrefix))
            continue;
        if (rule.uses > 0)
            --rule.uses;
        return rule.fault;
    }
    return Fault::None;
}

QString FaultProxy::faultName(Fault fault) {
    switch (fault) {
    case Fault::None:
        return QStringLiteral("none");
    case Fault::ResetMidBody:
        return QStringLiteral("reset mid-body");
    case Fault::Drip:
        return QStringLiteral("drip");
    case Fault::ShortBody:
        return QStringLiteral("short body");
    case Fault::WrongContentRange:
        return QStringLiteral("wrong Content-Range");
    case Fault::WholeForRange:
        return QStringLiteral("200 for a Range");
    case Fault::ServerError:
        return QStringLiteral("500");
    case Fault::RedirectLoop:
        return QStringLiteral("redirect loop");
    case Fault::GarbageStatusLine:
        return QStringLiteral("garbage status line");
    case Fault::HugeHeaders:
        return QStringLiteral("1 MiB of headers");
    case Fault::EndlessHeaders:
        return QStringLiteral("endless headers");
    case Fault::LongerLength:
        return QStringLiteral("Content-Length 1000 more");
    case Fault::CutAt64KiB:
        return QStringLiteral("cut at 64 KiB");
    }
    return {};
}
