#pragma once

#include <QProcess>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

// A real nginx serving a folder on 127.0.0.1, started by tests/support/nginx-start (the starter
// the walk and the benchmark share), with its own temporary prefix, configuration and logs;
// stopped when the object goes. Each access-log line reads
//   METHOD URI STATUS "RANGE" BODY_BYTES
class NginxServer {
public:
    explicit NginxServer(QString documentRoot);
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    // Directives added inside the server block (locations, limit_rate, …); set before start().
    // The ports are chosen when the object is made, so directives may name them.
    void setServerDirectives(const QString& directives) { m_directives = directives; }
    // Also listens for https with a fresh self-signed certificate for 127.0.0.1.
    void enableHttps() { m_https = true; }
    // Listens for https as enableHttps() does, offering HTTP/2 there as well (ALPN).
    void enableHttp2() {
        m_https = true;
        m_http2 = true;
    }

    // Starts nginx and waits until it accepts connections; a restart keeps the ports (unless one
    // was taken meanwhile).
    bool start();
    void stop();
    bool isRunning() const { return m_process.state() == QProcess::Running; }

    QUrl url() const;
    QUrl httpsUrl() const;
    quint16 port() const { return m_port; }
    quint16 httpsPort() const { return m_httpsPort; }
    QSslCertificate certificate() const;
    QString prefix() const { return m_prefix.path(); }

    QStringList accessLog() const;
    QString errorLog() const;

private:
    bool makeCertificate();
    bool writeServerDirectives() const;
    bool startOnce();

    QString m_documentRoot;
    QString m_directives;
    bool m_https = false;
    bool m_http2 = false;
    QTemporaryDir m_prefix;
    QProcess m_process;
    quint16 m_port = 0;
    quint16 m_httpsPort = 0;
};
