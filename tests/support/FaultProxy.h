#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QUrl>

class FaultProxyExchange;

// An HTTP proxy on 127.0.0.1 in front of a test server (the test nginx) that spoils chosen
// answers: each request is matched against a rule table in order, and the first rule whose path
// prefix it starts with and that has uses left gives it one fault; other requests pass through.
// Every answer closes its connection. It serves on the thread that made it, so that thread's
// event loop must run.
class FaultProxy : public QObject {
    Q_OBJECT

public:
    enum class Fault {
        None,
        ResetMidBody,      // half the body, then a TCP reset
        Drip,              // the header at once, then the body one byte a second
        ShortBody,         // half the body of the Content-Length announced, then a close
        WrongContentRange, // a 206 naming other bytes than were asked for
        WholeForRange,     // the Range header dropped on the way: a 200 with the whole file
        ServerError,       // a 500 with an empty body
        RedirectLoop,      // a 302 back to the same URL
        GarbageStatusLine, // a status line that is not HTTP, then a close
        HugeHeaders,       // 1 MiB of header lines before the real ones
        EndlessHeaders,    // a status line, then a header line every 100 ms, never a blank line
        LongerLength,      // a Content-Length 1000 bytes more than the body, which comes whole
        CutAt64KiB, // the Range header dropped, then the first 64 KiB of the body and a close
    };

    struct Rule {
        QString pathPrefix;
        Fault fault = Fault::None;
        int uses = 1; // how many matching requests get the fault; -1 for every one
    };

    // A request as it arrived, with the fault it got.
    struct Request {
        QString path;
        QByteArray range; // the Range header, empty when absent
        Fault fault = Fault::None;
    };

    explicit FaultProxy(QUrl upstream);
    ~FaultProxy() override;

    bool listen();
    QUrl url() const;

    void setRules(const QList<Rule>& rules) { m_rules = rules; }
    const QList<Request>& requests() const { return m_requests; }
    QList<Request> requestsUnder(const QString& pathPrefix) const;

    static QString faultName(Fault fault);

private:
    void accept();
    Fault faultFor(const QString& path);

    QUrl m_upstream;
    QTcpServer m_server;
    QList<Rule> m_rules;
    QList<Request> m_requests;

    friend class FaultProxyExchange;
};
