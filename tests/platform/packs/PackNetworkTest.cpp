/*
 * Checks PackNetwork's static helpers one rule at a time: building a file's URL, telling passing
 * failures from lasting ones, reading a Content-Range header, spacing retries and trusting extra
 * certificate authorities. Apart from the last, the tests are tables: a _data slot fills the rows
 * and its twin runs once for each, comparing the helpers' results with the row's. Those need no
 * connection. The certificate test starts a server for the certificate that comes with it, and
 * shares no state with the tables.
 */
#include "platform/packs/network/PackNetwork.h"

#include "support/NginxServer.h"

#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QtTest>

using namespace OnDemandResourceErrors;

// addColumn and QFETCH pass values by their meta-type, so the enumeration has to be declared
// before the Code column uses it. The macro must stand outside any namespace.
Q_DECLARE_METATYPE(OnDemandResourceErrors::Code)

class PackNetworkTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test finds a table by name, the slot's own plus _data, and fills it before the slot runs.
    // Renaming one of a pair without the other leaves QFETCH without its columns, and the test
    // fails.
    void resolveTakesNamesLiterally_data();
    void resolveTakesNamesLiterally();
    void passingStatuses_data();
    void passingStatuses();
    void faultsBelowHttp_data();
    void faultsBelowHttp();
    void contentRange_data();
    void contentRange();
    void retryDelayDoublesUpToItsCap_data();
    void retryDelayDoublesUpToItsCap();
    void extraCertificateAuthoritiesComeWithTheSystems();
};

// Rows vary either the folder's URL, which is already escaped, or the names below it, which are
// raw text still to be escaped.
void PackNetworkTest::resolveTakesNamesLiterally_data() {
    QTest::addColumn<QString>("contentURL");
    QTest::addColumn<QStringList>("segments");
    QTest::addColumn<QString>("resolved"); // fully encoded

    const QStringList manifest{QStringLiteral("Video"), QStringLiteral("manifest.json")};
    QTest::newRow("folder without a trailing slash")
        << QStringLiteral("http://127.0.0.1:8080/packs") << manifest
        << QStringLiteral("http://127.0.0.1:8080/packs/Video/manifest.json");
    QTest::newRow("folder with a trailing slash")
        << QStringLiteral("http://127.0.0.1:8080/packs/") << manifest
        << QStringLiteral("http://127.0.0.1:8080/packs/Video/manifest.json");
    // With no path in the URL, the slash between the host and the first segment has to be added,
    // or the name would run into the host.
    QTest::newRow("server root without a path")
        << QStringLiteral("https://cdn.example.org") << manifest
        << QStringLiteral("https://cdn.example.org/Video/manifest.json");
    QTest::newRow("fragment dropped")
        << QStringLiteral("https://cdn.example.org/kel#latest") << manifest
        << QStringLiteral("https://cdn.example.org/kel/Video/manifest.json");
    QTest::newRow("file URL") << QStringLiteral("file:///srv/packs") << manifest
                              << QStringLiteral("file:///srv/packs/Video/manifest.json");
    QTest::newRow("escaped folder kept escaped")
        << QStringLiteral("http://127.0.0.1/my%20packs") << manifest
        << QStringLiteral("http://127.0.0.1/my%20packs/Video/manifest.json");
    QTest::newRow("space, hash and question mark escaped")
        << QStringLiteral("http://127.0.0.1/packs")
        << QStringList{QStringLiteral("Video"), QStringLiteral("v1"),
                       QStringLiteral("Chapter #1?.mp4")}
        << QStringLiteral("http://127.0.0.1/packs/Video/v1/Chapter%20%231%3F.mp4");
    // The name holds a percent sign of its own, so 100%20.mp4 becomes 100%2520.mp4. Taken as
    // already escaped, it would ask for a file with a space in its name.
    QTest::newRow("percent sign taken literally")
        << QStringLiteral("http://127.0.0.1/packs")
        << QStringList{QStringLiteral("Video"), QStringLiteral("v1"), QStringLiteral("100%20.mp4")}
        << QStringLiteral("http://127.0.0.1/packs/Video/v1/100%2520.mp4");
    // The letter travels as its two UTF-8 bytes, C3 and A4, each percent-encoded.
    QTest::newRow("letters beyond ASCII")
        << QStringLiteral("http://127.0.0.1/packs")
        << QStringList{QStringLiteral("Video"), QStringLiteral("v1"),
                       QStringLiteral("Kapitel-ä.mp4")}
        << QStringLiteral("http://127.0.0.1/packs/Video/v1/Kapitel-%C3%A4.mp4");
}

void PackNetworkTest::resolveTakesNamesLiterally() {
    QFETCH(QString, contentURL);
    QFETCH(QStringList, segments);
    QFETCH(QString, resolved);
    const QUrl url = PackNetwork::resolve(QUrl(contentURL), segments);
    // Compared fully encoded, since a more readable form could hide whether a character was
    // escaped.
    QCOMPARE(url.toString(QUrl::FullyEncoded), resolved);
    // fileName() decodes by default, so this is the way back: Chapter%20%231%3F.mp4 must give
    // Chapter #1?.mp4. An unescaped hash or question mark would have cut the name short.
    QCOMPARE(url.fileName(), segments.last());
}

// The 5xx statuses cannot be treated as a block: 500, 502, 503 and 504 pass, while 501 and 505 do
// not. Among the rows below 500, only 408 and 429 pass.
void PackNetworkTest::passingStatuses_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("passing");
    QTest::newRow("200 OK") << 200 << false;
    QTest::newRow("206 partial") << 206 << false;
    QTest::newRow("404 not found") << 404 << false;
    QTest::newRow("408 request timeout") << 408 << true;
    QTest::newRow("416 range not satisfiable") << 416 << false;
    QTest::newRow("429 too many requests") << 429 << true;
    QTest::newRow("500 internal error") << 500 << true;
    QTest::newRow("501 not implemented") << 501 << false;
    QTest::newRow("502 bad gateway") << 502 << true;
    QTest::newRow("503 unavailable") << 503 << true;
    QTest::newRow("504 gateway timeout") << 504 << true;
    QTest::newRow("505 version not supported") << 505 << false;
}

void PackNetworkTest::passingStatuses() {
    QFETCH(int, status);
    QFETCH(bool, passing);
    QCOMPARE(PackNetwork::isPassingStatus(status), passing);
}

// Each fault goes to three functions, so a row fixes how their answers agree. In these rows a
// redirect fault is not a passing one, and redirect faults alone give UnsafeRedirect.
void PackNetworkTest::faultsBelowHttp_data() {
    QTest::addColumn<QNetworkReply::NetworkError>("fault");
    QTest::addColumn<bool>("passing");
    QTest::addColumn<bool>("redirect");
    QTest::addColumn<Code>("code");
    QTest::newRow("connection reset")
        << QNetworkReply::RemoteHostClosedError << true << false << NetworkUnavailable;
    QTest::newRow("timeout") << QNetworkReply::TimeoutError << true << false << NetworkUnavailable;
    QTest::newRow("network briefly down")
        << QNetworkReply::TemporaryNetworkFailureError << true << false << NetworkUnavailable;
    QTest::newRow("proxy closed") << QNetworkReply::ProxyConnectionClosedError << true << false
                                  << NetworkUnavailable;
    QTest::newRow("unknown network fault")
        << QNetworkReply::UnknownNetworkError << true << false << NetworkUnavailable;
    // This fault and the three after it share NetworkUnavailable with the passing ones above, so
    // the error code alone does not tell whether another attempt is worth making.
    QTest::newRow("connection refused")
        << QNetworkReply::ConnectionRefusedError << false << false << NetworkUnavailable;
    QTest::newRow("host not found")
        << QNetworkReply::HostNotFoundError << false << false << NetworkUnavailable;
    QTest::newRow("TLS handshake failed")
        << QNetworkReply::SslHandshakeFailedError << false << false << NetworkUnavailable;
    QTest::newRow("operation canceled")
        << QNetworkReply::OperationCanceledError << false << false << NetworkUnavailable;
    QTest::newRow("redirect to plain http")
        << QNetworkReply::InsecureRedirectError << false << true << UnsafeRedirect;
    QTest::newRow("too many redirects")
        << QNetworkReply::TooManyRedirectsError << false << true << UnsafeRedirect;
    // Here the URL's scheme is at fault, so the error blames the content URL and not the network.
    QTest::newRow("unknown protocol")
        << QNetworkReply::ProtocolUnknownError << false << false << UnsupportedContentURL;
}

void PackNetworkTest::faultsBelowHttp() {
    QFETCH(QNetworkReply::NetworkError, fault);
    QFETCH(bool, passing);
    QFETCH(bool, redirect);
    QFETCH(Code, code);
    QCOMPARE(PackNetwork::isPassingFault(fault), passing);
    QCOMPARE(PackNetwork::isRedirectFault(fault), redirect);
    QCOMPARE(PackNetwork::transferErrorCode(fault), code);
}

// Both ends of a range are inclusive and count from zero: the last byte of a 100-byte file is 99,
// so last must stay below total.
void PackNetworkTest::contentRange_data() {
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("last");
    QTest::addColumn<qint64>("total");

    // The LL suffixes are needed: Qt Test wants each value to have exactly its column's type, and
    // qint64 is long long.
    QTest::newRow("whole file") << QByteArray("bytes 0-99/100") << true << 0LL << 99LL << 100LL;
    QTest::newRow("the rest of a file")
        << QByteArray("bytes 60000-150000/150001") << true << 60000LL << 150000LL << 150001LL;
    QTest::newRow("one byte") << QByteArray("bytes 7-7/8") << true << 7LL << 7LL << 8LL;
    // An asterisk means that the sender does not know the total. It comes back as -1, so a caller
    // has to check total before using it as a size.
    QTest::newRow("total unknown")
        << QByteArray("bytes 100-199/*") << true << 100LL << 199LL << -1LL;
    QTest::newRow("spaces and line end around it")
        << QByteArray("  bytes 0-99/100\r\n") << true << 0LL << 99LL << 100LL;
    // Eighteen digits are the most accepted. Every such number fits qint64, whose largest value
    // has nineteen, so the limit on digits is enough to rule out overflow.
    QTest::newRow("18-digit numbers")
        << QByteArray("bytes 0-999999999999999998/999999999999999999") << true << 0LL
        << 999'999'999'999'999'998LL << 999'999'999'999'999'999LL;

    // The three numbers of an invalid row are fillers: the test returns before it would compare
    // them.
    const auto invalid = [](const char* name, const char* header) {
        QTest::newRow(name) << QByteArray(header) << false << 0LL << 0LL << 0LL;
    };
    invalid("last before first", "bytes 10-9/100");
    invalid("last at the total", "bytes 0-100/100");
    invalid("last past the total", "bytes 50-200/100");
    // This number would fit qint64 and is refused for its length alone, unlike the one two rows
    // down, which would not fit.
    invalid("19-digit last", "bytes 0-1000000000000000000/*");
    invalid("19-digit total", "bytes 0-1/1000000000000000000");
    invalid("19-digit number beyond qint64", "bytes 0-1/9999999999999999999");
    invalid("empty", "");
    invalid("no unit", "0-99/100");
    invalid("other unit", "items 0-99/100");
    invalid("request syntax", "bytes=0-99/100");
    invalid("no total", "bytes 0-99");
    invalid("open end", "bytes 0-/100");
    // HTTP servers send this form with status 416. It names no range, so there is nothing to
    // return.
    invalid("unsatisfied range form", "bytes */100");
    invalid("negative first", "bytes -1-99/100");
    invalid("spaces inside", "bytes 0 - 99/100");
    invalid("two spaces after the unit", "bytes  0-99/100");
    invalid("sign", "bytes +0-99/100");
    invalid("several ranges", "bytes 0-9/100, 20-29/100");
    invalid("trailing garbage", "bytes 0-99/100x");
    invalid("hexadecimal", "bytes 0x0-0x63/100");
}

void PackNetworkTest::contentRange() {
    QFETCH(QByteArray, header);
    QFETCH(bool, valid);
    const auto range = PackNetwork::parseContentRange(header);
    QCOMPARE(range.has_value(), valid);
    // An empty optional has no fields to read, so invalid rows end here.
    if (!valid)
        return;
    // QTEST compares with the named column directly, which is why these three have no QFETCH.
    QTEST(range->first, "first");
    QTEST(range->last, "last");
    QTEST(range->total, "total");
}

// Attempts count from 1, and the delay is the base times two to the power of attempt - 1: a base
// of 50 ms at attempt 4 gives 50 * 8 = 400 ms.
void PackNetworkTest::retryDelayDoublesUpToItsCap_data() {
    QTest::addColumn<qint64>("baseMilliseconds");
    QTest::addColumn<int>("attempt");
    QTest::addColumn<qint64>("delayMilliseconds");
    QTest::newRow("first retry waits the base delay") << 1000LL << 1 << 1000LL;
    QTest::newRow("second doubles it") << 1000LL << 2 << 2000LL;
    QTest::newRow("third doubles again") << 1000LL << 3 << 4000LL;
    QTest::newRow("short base") << 50LL << 4 << 400LL;
    // 1000 * 2^10 = 1024000 ms, about 17 minutes.
    QTest::newRow("eleventh reaches the cap") << 1000LL << 11 << 1024000LL;
    QTest::newRow("twelfth stays at the cap") << 1000LL << 12 << 1024000LL;
    // Doubling 99 times would overflow qint64, so a cap applied to the finished product would come
    // too late.
    QTest::newRow("far beyond the cap") << 1000LL << 100 << 1024000LL;
}

void PackNetworkTest::retryDelayDoublesUpToItsCap() {
    QFETCH(qint64, baseMilliseconds);
    QFETCH(int, attempt);
    QFETCH(qint64, delayMilliseconds);
    PackFetchSettings settings;
    settings.retryDelay = std::chrono::milliseconds(baseMilliseconds);
    QCOMPARE(PackNetwork::retryDelay(settings, attempt).count(), delayMilliseconds);
}

// Extra authorities add to the system's and do not replace them. Otherwise, naming one would make
// servers with publicly issued certificates fail their handshakes.
void PackNetworkTest::extraCertificateAuthoritiesComeWithTheSystems() {
    QTemporaryDir served;
    QVERIFY(served.isValid());
    NginxServer server(served.path()); // for a certificate of its own
    server.enableHttps();
    QVERIFY(server.start());
    const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
    // With an empty system list the loop below would check nothing and still pass.
    QVERIFY2(!system.isEmpty(), "no system certificate authorities to keep");

    const auto tls = PackNetwork::tlsTrusting(server.prefix() + QStringLiteral("/server.crt"));
    QVERIFY(tls);
    const QList<QSslCertificate> trusted = tls->caCertificates();
    QVERIFY(trusted.contains(server.certificate()));
    for (const QSslCertificate& authority : system)
        QVERIFY(trusted.contains(authority));

    // A file that is no certificate and a file that is missing both give no configuration at all,
    // so the caller can tell the failure from a configuration with the system's authorities alone.
    QVERIFY(!PackNetwork::tlsTrusting(server.prefix() + QStringLiteral("/nginx.conf")));
    QVERIFY(!PackNetwork::tlsTrusting(server.prefix() + QStringLiteral("/missing.pem")));
}

QTEST_GUILESS_MAIN(PackNetworkTest)
#include "PackNetworkTest.moc"
