#include "support/NginxServer.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileSystemWatcher>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {
const QString nginxBinary = QStringLiteral("/usr/sbin/nginx");
// Shared with the fetch benchmark.
const QString configurationTemplate =
    QStringLiteral(KEL_TEST_SOURCE_DIR "/tests/support/nginx.conf.in");

quint16 freePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

bool accepts(quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(200);
}

QString readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
} // namespace

NginxServer::NginxServer(QString documentRoot)
    : m_documentRoot(QDir(documentRoot).absolutePath())
    , m_port(freePort())
    , m_httpsPort(freePort()) {
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A test that crashes takes its server with it.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

NginxServer::~NginxServer() {
    stop();
}

QUrl NginxServer::url() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_port));
}

QUrl NginxServer::httpsUrl() const {
    return QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(m_httpsPort));
}

QSslCertificate NginxServer::certificate() const {
    const QList<QSslCertificate> certificates =
        QSslCertificate::fromPath(m_prefix.filePath(QStringLiteral("server.crt")));
    return certificates.isEmpty() ? QSslCertificate() : certificates.first();
}

QStringList NginxServer::accessLog() const {
    return readFile(m_prefix.filePath(QStringLiteral("access.log")))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString NginxServer::errorLog() const {
    return readFile(m_prefix.filePath(QStringLiteral("error.log")));
}

bool NginxServer::makeCertificate() {
    if (QFile::exists(m_prefix.filePath(QStringLiteral("server.crt"))))
        return true;
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                   QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
                   QStringLiteral("-keyout"), m_prefix.filePath(QStringLiteral("server.key")),
                   QStringLiteral("-out"), m_prefix.filePath(QStringLiteral("server.crt"))});
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
        qWarning("openssl could not make a certificate: %s", openssl.readAll().constData());
        return false;
    }
    return true;
}

bool NginxServer::writeConfiguration() const {
    const QString prefix = m_prefix.path();
    QString server = m_directives;
    if (m_https)
        server.prepend(QStringLiteral("        listen 127.0.0.1:%1 ssl%3;\n"
                                      "        ssl_certificate %2/server.crt;\n"
                                      "        ssl_certificate_key %2/server.key;\n")
                           .arg(m_httpsPort)
                           .arg(prefix, m_http2 ? QStringLiteral(" http2") : QString()));
    QString configuration = readFile(configurationTemplate);
    if (configuration.isEmpty()) {
        qWarning("cannot read %s", qPrintable(configurationTemplate));
        return false;
    }
    configuration
        .replace(QStringLiteral("@USER@"),
                 geteuid() == 0 ? QStringLiteral("user root root;") : QString())
        .replace(QStringLiteral("@WORKERS@"), QStringLiteral("1"))
        .replace(QStringLiteral("@PREFIX@"), prefix)
        .replace(QStringLiteral("@PORT@"), QString::number(m_port))
        .replace(QStringLiteral("@ROOT@"), m_documentRoot)
        .replace(QStringLiteral("@SERVER@"), server);
    QDir().mkpath(prefix + QStringLiteral("/temp"));
    QFile file(prefix + QStringLiteral("/nginx.conf"));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(configuration.toUtf8()) > 0;
}

bool NginxServer::start() {
    if (!m_prefix.isValid() || (m_https && !makeCertificate()))
        return false;
    // A port found free can be taken before nginx binds it: pick another and try again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (attempt > 0) {
            m_port = freePort();
            m_httpsPort = freePort();
        }
        if (startOnce())
            return true;
    }
    qWarning("nginx did not start: %s", qPrintable(errorLog()));
    return false;
}

bool NginxServer::startOnce() {
    if (!writeConfiguration())
        return false;
    // nginx writes its pid file once its sockets listen, and removes it when it stops; one left
    // by an nginx that was killed would say so too early.
    const QString pidFile = m_prefix.filePath(QStringLiteral("nginx.pid"));
    QFile::remove(pidFile);
    QFileSystemWatcher prefix({m_prefix.path()});
    m_process.start(nginxBinary,
                    {QStringLiteral("-p"), m_prefix.path(), QStringLiteral("-c"),
                     m_prefix.filePath(QStringLiteral("nginx.conf")), QStringLiteral("-e"),
                     m_prefix.filePath(QStringLiteral("error.log"))});
    if (!m_process.waitForStarted(10000))
        return false;
    QEventLoop listening;
    QObject::connect(&prefix, &QFileSystemWatcher::directoryChanged, &listening, [&] {
        if (QFile::exists(pidFile))
            listening.quit();
    });
    // A port taken meanwhile: nginx gives up and exits.
    QObject::connect(&m_process, &QProcess::finished, &listening, &QEventLoop::quit);
    QTimer::singleShot(10000, &listening, &QEventLoop::quit);
    if (!QFile::exists(pidFile) && isRunning())
        listening.exec();
    if (QFile::exists(pidFile) && isRunning() && accepts(m_port) &&
        (!m_https || accepts(m_httpsPort)))
        return true;
    stop();
    return false;
}

void NginxServer::stop() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate(); // SIGTERM: nginx's fast shutdown, which drops open connections
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}
