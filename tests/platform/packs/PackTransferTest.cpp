// How a transfer counts its failed attempts: only failures in a row count against the retries
// allowed, since an attempt that took the file further than any before starts the count over,
// and bytes that only bring it back where it was do not; once they are used up it gives up, once.
// The user here takes a file whole or the rest of it, as a file download does.
#include "platform/packs/network/PackTransfer.h"

#include "platform/packs/engine/OnDemandResourceErrors.h"
#include "platform/packs/network/PackNetwork.h"
#include "support/FaultProxy.h"
#include "support/NginxServer.h"
#include "support/PackFixture.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace std::chrono_literals;
using namespace OnDemandResourceErrors;
using Fault = FaultProxy::Fault;

Q_DECLARE_METATYPE(FaultProxy::Fault)

namespace {
constexpr int transferTimeout = 30000;
const QString filePath = QStringLiteral("/Video/v1/KelChapter3.mp4");

PackTransfer::Attempts rangedAttempts(const QByteArray& body) {
    PackTransfer::Attempts attempts;
    attempts.prepare = [&body](QNetworkRequest& request) {
        if (!body.isEmpty())
            request.setRawHeader("Range", "bytes=" + QByteArray::number(body.size()) + '-');
    };
    attempts.readBufferSize = 64 << 10;
    attempts.judgeFault = [](QNetworkReply::NetworkError fault, const Error& error) {
        return PackTransfer::Verdict{PackNetwork::isPassingFault(fault), error};
    };
    attempts.reach = [&body] { return qint64(body.size()); };
    return attempts;
}
} // namespace

class PackTransferTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void failuresSinceTheFileLastGotFurtherCount_data();
    void failuresSinceTheFileLastGotFurtherCount();
    void pausedStreamIsLetGoOverHttp2Only_data();
    void pausedStreamIsLetGoOverHttp2Only();
};

void PackTransferTest::failuresSinceTheFileLastGotFurtherCount_data() {
    QTest::addColumn<QList<Fault>>("faults"); // one request each, in turn; the later ones pass
    QTest::addColumn<int>("retryLimit");
    QTest::addColumn<int>("attemptLimit");
    QTest::addColumn<qint64>("code"); // 0 when the file arrives whole
    QTest::addColumn<int>("requests");

    QTest::newRow("resets after some bytes, more than the retries allowed")
        << QList<Fault>{Fault::ResetMidBody, Fault::ResetMidBody, Fault::ResetMidBody} << 1 << 30
        << qint64(0) << 4;
    QTest::newRow("resets after some bytes, more than the attempts allowed in all")
        << QList<Fault>{Fault::ResetMidBody, Fault::ResetMidBody, Fault::ResetMidBody} << 1 << 2
        << qint64(NetworkUnavailable) << 2;
    QTest::newRow("500s in a row, one more than the retries allowed")
        << QList<Fault>{Fault::ServerError, Fault::ServerError} << 1 << 30 << qint64(ServerFailure)
        << 2;
    QTest::newRow("a reset after some bytes between 500s")
        << QList<Fault>{Fault::ServerError, Fault::ResetMidBody, Fault::ServerError,
                        Fault::ServerError}
        << 2 << 30 << qint64(ServerFailure) << 4;
    QTest::newRow("cut at the same byte every time, Range ignored")
        << QList<Fault>{Fault::CutAt64KiB, Fault::CutAt64KiB, Fault::CutAt64KiB, Fault::CutAt64KiB,
                        Fault::CutAt64KiB}
        << 2 << 30 << qint64(NetworkUnavailable) << 3;
}

void PackTransferTest::failuresSinceTheFileLastGotFurtherCount() {
    QFETCH(QList<Fault>, faults);
    QFETCH(int, retryLimit);
    QFETCH(int, attemptLimit);
    QFETCH(qint64, code);
    QFETCH(int, requests);

    QTemporaryDir served;
    QVERIFY(served.isValid());
    const QByteArray contents = PackFixture::patternedBytes(150'001, 3);
    PackFixture::writeFile(served.path() + filePath, contents);
    NginxServer server(served.path());
    QVERIFY(server.start());
    FaultProxy proxy(server.url());
    QVERIFY(proxy.listen());
    QList<FaultProxy::Rule> rules;
    for (const Fault fault : faults)
        rules.append({filePath, fault, 1});
    proxy.setRules(rules);

    PackFetchSettings settings;
    settings.retryLimit = retryLimit;
    settings.attemptLimit = attemptLimit;
    settings.retryDelay = 10ms;
    PackConnections connections;
    QByteArray body;
    PackTransfer transfer(&connections, PackConnections::primaryLane,
                          proxy.url().resolved(QUrl(filePath.mid(1))), settings,
                          QNetworkRequest::NormalPriority, rangedAttempts(body));
    connect(&transfer, &PackTransfer::responseStarted, this, [&] {
        if (transfer.httpStatus() == 200)
            body.clear();
        else if (transfer.httpStatus() != 206)
            transfer.rejectResponse();
    });
    connect(&transfer, &PackTransfer::bytesArrived, this,
            [&] { body += transfer.read(contents.size()); });
    bool arrived = false;
    connect(&transfer, &PackTransfer::finished, this, [&] {
        if (body.size() < contents.size())
            transfer.retryLater(makeError(NetworkUnavailable, QStringLiteral("broke off")));
        else
            arrived = true;
    });
    QList<qint64> failures;
    connect(&transfer, &PackTransfer::failed, this,
            [&failures](const Error& error) { failures.append(error.code()); });

    transfer.start();
    QVERIFY(QTest::qWaitFor([&] { return arrived || !failures.isEmpty(); }, transferTimeout));
    QCOMPARE(proxy.requestsUnder(filePath).size(), requests);
    if (code == 0)
        QCOMPARE(body, contents);
    QCOMPARE(failures, code == 0 ? QList<qint64>() : QList<qint64>{code});
}

void PackTransferTest::pausedStreamIsLetGoOverHttp2Only_data() {
    QTest::addColumn<bool>("http2Offered");
    QTest::addColumn<bool>("resumable");
    QTest::addColumn<QStringList>("statuses"); // as nginx logs the file's requests, in order

    // Qt takes an HTTP/2 stream's bytes in whether they are read or not: a paused stream is let go
    // and the rest asked for once the user resumes.
    QTest::newRow("HTTP/2") << true << true
                            << QStringList{QStringLiteral("200"), QStringLiteral("206")};
    // One that cannot be asked for again from where it is goes on, paused.
    QTest::newRow("HTTP/2, no Range") << true << false << QStringList{QStringLiteral("200")};
    // Over HTTP/1.1 the read buffer holds the socket back: nothing is let go.
    QTest::newRow("HTTP/1.1") << false << true << QStringList{QStringLiteral("200")};
}

void PackTransferTest::pausedStreamIsLetGoOverHttp2Only() {
    QFETCH(bool, http2Offered);
    QFETCH(bool, resumable);
    QFETCH(QStringList, statuses);

    QTemporaryDir served;
    QVERIFY(served.isValid());
    const QByteArray contents = PackFixture::patternedBytes(4 << 20, 5);
    PackFixture::writeFile(served.path() + filePath, contents);
    NginxServer server(served.path());
    if (http2Offered)
        server.enableHttp2();
    else
        server.enableHttps();
    QVERIFY(server.start());

    PackFetchSettings settings;
    settings.extraCaFile = server.prefix() + QStringLiteral("/server.crt");
    PackConnections connections;
    QByteArray body;
    PackTransfer transfer(&connections, PackConnections::primaryLane,
                          server.httpsUrl().resolved(QUrl(filePath.mid(1))), settings,
                          QNetworkRequest::NormalPriority, rangedAttempts(body));
    connect(&transfer, &PackTransfer::responseStarted, this, [&] {
        if (transfer.httpStatus() == 200)
            body.clear();
    });
    // The user pauses once, after the first bytes, and resumes from the event loop.
    bool paused = false;
    connect(&transfer, &PackTransfer::bytesArrived, this, [&] {
        body += transfer.read(contents.size());
        if (paused)
            return;
        paused = true;
        transfer.pause(resumable);
        QMetaObject::invokeMethod(
            this, [&transfer] { transfer.resume(); }, Qt::QueuedConnection);
    });
    bool arrived = false;
    connect(&transfer, &PackTransfer::finished, this, [&] { arrived = true; });
    QList<qint64> failures;
    connect(&transfer, &PackTransfer::failed, this,
            [&failures](const Error& error) { failures.append(error.code()); });

    transfer.start();
    QVERIFY(QTest::qWaitFor([&] { return arrived || !failures.isEmpty(); }, transferTimeout));
    QCOMPARE(failures, QList<qint64>());
    QCOMPARE(transfer.overHttp2(), http2Offered);
    QCOMPARE(body.size(), contents.size());
    QVERIFY(body == contents);
    QStringList logged;
    QTRY_VERIFY_WITH_TIMEOUT((logged = server.accessLog()).size() >= statuses.size(),
                             transferTimeout);
    QStringList loggedStatuses;
    for (const QString& line : logged)
        loggedStatuses.append(line.section(QLatin1Char(' '), 2, 2));
    QCOMPARE(loggedStatuses, statuses);
}

QTEST_GUILESS_MAIN(PackTransferTest)
#include "PackTransferTest.moc"
