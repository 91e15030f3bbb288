#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

#include <optional>

class QTcpSocket;

// An HTTP server on 127.0.0.1 that takes every request and holds it unanswered until told how to
// answer: a fetch from it stays under way for as long as a test needs, with no timing involved.
// It serves on the thread that made it, so that thread's event loop must run.
class HoldingHttpServer : public QObject {
    Q_OBJECT

public:
    HoldingHttpServer();
    ~HoldingHttpServer() override;

    bool listen();
    QUrl url() const;

    // Requests whose header has arrived, answered or not.
    int requestCount() const { return m_requests; }

    // Answers the held requests and every later one with this status and body.
    void answerAll(int status, const QByteArray& body = {});

private:
    void accept();
    void read(QTcpSocket* socket);
    void answer(QTcpSocket* socket);

    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_held;
    std::optional<int> m_status;
    QByteArray m_body;
    int m_requests = 0;
};
