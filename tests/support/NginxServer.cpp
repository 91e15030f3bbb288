/*
 * Runs nginx through a starter script as a child process, with a temporary folder for its
 * configuration, certificate and logs. start() makes the certificate if https is on, then tries
 * startOnce() up to five times; a try writes server.conf, launches the script and waits for its
 * first line. The URLs are built from the current port members, which a retry can change, so read
 * them after start().
 */
#include "support/NginxServer.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTcpServer>
#include <QTimer>

#include <csignal>
#include <sys/prctl.h>

namespace {
// The one starter of the test content server, shared with the walk and the fetch benchmark.
const QString starter = QStringLiteral(KEL_TEST_SOURCE_DIR "/tests/support/nginx-start");

// Port 0 lets the system pick a free port. The probe closes on return, so the number is free again
// but not reserved; 0 means that no port was found.
quint16 freePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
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
    // An absent or unreadable file gives an empty list, and so a null certificate.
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
    // A restart keeps the certificate already made, so a client set up to accept it goes on
    // working.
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

bool NginxServer::writeServerDirectives() const {
    QString server = m_directives;
    if (m_https)
        server.prepend(QStringLiteral("        listen 127.0.0.1:%1 ssl%3;\n"
                                      "        ssl_certificate %2/server.crt;\n"
                                      "        ssl_certificate_key %2/server.key;\n")
                           .arg(m_httpsPort)
                           .arg(m_prefix.path(), m_http2 ? QStringLiteral(" http2") : QString()));
    QFile file(m_prefix.filePath(QStringLiteral("server.conf")));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(server.toUtf8()) == server.toUtf8().size();
}

bool NginxServer::start() {
    if (!m_prefix.isValid() || (m_https && !makeCertificate()))
        return false;
    // A port found free can be taken before nginx binds it: pick another and try again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // The first try uses the ports already held, which is how a restart keeps its addresses;
        // only a failed try draws new ones.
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
    if (!writeServerDirectives())
        return false;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("NGINX_SERVER_FILE"),
                       m_prefix.filePath(QStringLiteral("server.conf")));
    m_process.setProcessEnvironment(environment);
    QStringList arguments{m_prefix.path(), m_documentRoot, QString::number(m_port)};
    if (m_https)
        arguments.append(QString::number(m_httpsPort));
    m_process.start(starter, arguments);
    if (!m_process.waitForStarted(10000))
        return false;
    // The starter says "ready" once nginx answers, or ends when it could not start.
    QEventLoop starting;
    // Both signals end the wait: output from the starter, or its exit. An event loop is used
    // rather than a blocking wait, so that the test's own objects on this thread go on working
    // meanwhile.
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &starting, &QEventLoop::quit);
    QObject::connect(&m_process, &QProcess::finished, &starting, &QEventLoop::quit);
    QTimer::singleShot(90000, &starting, &QEventLoop::quit); // a safety net only
    // A line that has already arrived might bring no further signal, so the loop is entered only
    // when there is nothing to read yet.
    if (isRunning() && !m_process.canReadLine())
        starting.exec();
    if (isRunning() && m_process.readLine().trimmed() == "ready")
        return true;
    // An early exit, a timeout or any other first line comes here. The process must have ended
    // before the next try can start the same QProcess again.
    stop();
    return false;
}

void NginxServer::stop() {
    // Makes a second call harmless, such as the destructor's after a test has stopped the server
    // itself.
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate(); // SIGTERM: nginx's fast shutdown, which drops open connections
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}
