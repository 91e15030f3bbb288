/*
 * Takes HTTP requests and holds them unanswered until answerAll gives a status and body; from then
 * on each new request is answered as soon as its header is whole. m_held maps each waiting socket
 * to the bytes received so far, and a socket leaves it when answered or disconnected.
 */
#include "support/HoldingHttpServer.h"

#include <QTcpSocket>

HoldingHttpServer::HoldingHttpServer() {
    connect(&m_server, &QTcpServer::newConnection, this, &HoldingHttpServer::accept);
}

HoldingHttpServer::~HoldingHttpServer() {
    // keys() is a copy, needed because abort can emit disconnected, whose handler removes the
    // socket from m_held.
    for (QTcpSocket* socket : m_held.keys())
        socket->abort();
}

bool HoldingHttpServer::listen() {
    return m_server.listen(QHostAddress::LocalHost);
}

QUrl HoldingHttpServer::url() const {
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(m_server.serverPort());
    return url;
}

void HoldingHttpServer::answerAll(int status, const QByteArray& body) {
    m_status = status;
    m_body = body;
    for (QTcpSocket* socket : m_held.keys()) {
        // A request with its header still incomplete stays held, and read answers it later.
        if (m_held.value(socket).contains("\r\n\r\n"))
            answer(socket);
    }
}

void HoldingHttpServer::accept() {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        m_held.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_held.remove(socket);
            socket->deleteLater();
        });
        read(socket);
    }
}

void HoldingHttpServer::read(QTcpSocket* socket) {
    if (!m_held.contains(socket))
        return;
    QByteArray& received = m_held[socket];
    const bool hadHeader = received.contains("\r\n\r\n");
    received += socket->readAll();
    // Goes on only when this piece completes the header, so a request is counted once however it
    // is split.
    if (hadHeader || !received.contains("\r\n\r\n"))
        return;
    ++m_requests;
    if (m_status)
        answer(socket);
}

void HoldingHttpServer::answer(QTcpSocket* socket) {
    // Removed before writing, so that further bytes from this client are ignored and can't bring a
    // second answer.
    m_held.remove(socket);
    socket->write("HTTP/1.1 " + QByteArray::number(*m_status) + " Answer\r\nContent-Length: " +
                  QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n" + m_body);
    socket->disconnectFromHost();
}
