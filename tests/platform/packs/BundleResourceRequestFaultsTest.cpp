// Content-pack fetches through a proxy that spoils answers in the ways networks, proxies and
// broken servers do. Each row names a fault, what Kel does about it, and the outcome; every row
// also runs as an update over an installed version: the installed version serves at once, the
// update is fetched behind it and serves from the next request on, or, when it cannot be had, the
// installed version keeps serving. In no case may a version that is not whole be served.
#include "platform/packs/BundleResourceRequest.h"

#include "platform/packs/PackWorker.h"
#include "platform/packs/engine/OnDemandResourceErrors.h"
#include "platform/packs/engine/PackManifest.h"
#include "support/FaultProxy.h"
#include "support/LogRecorder.h"
#include "support/NginxServer.h"
#include "support/PackFixture.h"
#include "support/ProgressRecorder.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>

using namespace std::chrono_literals;
using namespace OnDemandResourceErrors;
using Fault = FaultProxy::Fault;

Q_DECLARE_METATYPE(FaultProxy::Fault)

namespace {
constexpr int fetchTimeout = 60000;
const QString tag = QStringLiteral("Video");
const QString faultyFile = QStringLiteral("KelChapter3.mp4");
const QString manifestTarget = QStringLiteral("manifest");
constexpr qint64 partialBytes = 60'000;

PackFixture::Files filesOfVersion(int seed) {
    return {
        {QStringLiteral("KelChapter2.mp4"), PackFixture::patternedBytes(200'000, seed)},
        {faultyFile, PackFixture::patternedBytes(150'001, seed + 1)},
        {QStringLiteral("KelChapter4.mp4"), PackFixture::patternedBytes(99'999, seed + 2)},
    };
}

struct Outcome {
    bool ended = false;
    std::optional<qint64> code;
    QString description;
};

Outcome fetch(const PackFetchSettings& settings, std::shared_ptr<BundleResourceRequest>* request,
              const std::shared_ptr<ProgressRecorder>& recorder = nullptr) {
    *request = BundleResourceRequest::initWithTags({tag}, settings);
    (*request)->setLoadingPriority(BundleResourceRequest::LoadingPriorityUrgent);
    if (recorder)
        (*request)->progress()->addObserver(recorder, QStringLiteral("fractionCompleted"),
                                            KeyValueObservingOptionNew, nullptr);
    auto outcome = std::make_shared<Outcome>();
    auto mutex = std::make_shared<QMutex>();
    (*request)->beginAccessingResourcesWithCompletionHandler(
        [outcome, mutex](const std::optional<Error>& error) {
            QMutexLocker lock(mutex.get());
            outcome->ended = true;
            if (error) {
                outcome->code = error->code();
                outcome->description = error->localizedDescription();
            }
        });
    const bool ended = QTest::qWaitFor(
        [&] {
            QMutexLocker lock(mutex.get());
            return outcome->ended;
        },
        fetchTimeout);
    QMutexLocker lock(mutex.get());
    outcome->ended = ended;
    return *outcome;
}

QString describe(const QList<FaultProxy::Request>& requests) {
    QStringList lines;
    for (const FaultProxy::Request& request : requests)
        lines.append(request.path + QStringLiteral(" range=") + QString::fromLatin1(request.range) +
                     QStringLiteral(" fault=") + FaultProxy::faultName(request.fault));
    return lines.join(QStringLiteral("; "));
}

// "bytes=first-last" (last -1 when open), or none for another Range header or none at all.
std::optional<std::pair<qint64, qint64>> askedRange(const QByteArray& header) {
    static const QRegularExpression pattern(QStringLiteral("^bytes=(\\d+)-(\\d*)$"));
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(header));
    if (!match.hasMatch())
        return std::nullopt;
    return std::pair{match.captured(1).toLongLong(),
                     match.captured(2).isEmpty() ? -1 : match.captured(2).toLongLong()};
}

// Whether the requests for the faulty target show Kel reacting as the row says.
bool showsReaction(const QList<FaultProxy::Request>& requests, const QString& reaction) {
    if (requests.isEmpty() || requests.first().fault == Fault::None)
        return false;
    const QList<FaultProxy::Request> later = requests.mid(1);
    const auto any = [&later](auto predicate) {
        return std::any_of(later.begin(), later.end(), predicate);
    };
    if (reaction == QLatin1String("resumes"))
        return any([](const FaultProxy::Request& r) {
            return r.range.startsWith("bytes=") && !r.range.startsWith("bytes=0-");
        });
    if (reaction == QLatin1String("starts over"))
        return !requests.first().range.isEmpty() &&
               any([](const FaultProxy::Request& r) { return r.range.isEmpty(); });
    if (reaction == QLatin1String("takes the whole file"))
        return !requests.first().range.isEmpty() && later.isEmpty();
    if (reaction == QLatin1String("reads it"))
        return later.isEmpty();
    if (reaction == QLatin1String("resumes its range")) {
        const auto broken = askedRange(requests.first().range);
        return broken && any([&broken](const FaultProxy::Request& r) {
                   const auto range = askedRange(r.range);
                   return range && range->first > broken->first && range->second == broken->second;
               });
    }
    if (reaction == QLatin1String("comes whole"))
        return std::all_of(requests.begin(), requests.end(),
                           [](const FaultProxy::Request& r) { return askedRange(r.range); });
    if (reaction == QLatin1String("retries"))
        return any([](const FaultProxy::Request& r) { return r.fault == Fault::None; });
    return reaction == QLatin1String("fails");
}
} // namespace

class BundleResourceRequestFaultsTest : public QObject {
    Q_OBJECT

private:
    QString packsDirectory() const { return m_home->cachePath() + QStringLiteral("/Kel/packs"); }
    QString tagDirectory() const { return packsDirectory() + QLatin1Char('/') + tag; }
    QString served() const { return m_served->path(); }
    PackFetchSettings settingsFor(const QUrl& url, bool faultIsAStall) const;
    void seedPartial(const PackManifest& manifest, const QByteArray& contents);
    void verifyServes(const BundleResourceRequest& request, const PackManifest& manifest);
    void verifyOnlyWholeVersions(const QList<PackManifest>& published);

    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<QTemporaryDir> m_served;

private Q_SLOTS:
    void init();
    void cleanup();

    void faultsOnTheWay_data();
    void faultsOnTheWay();
    void faultsOnOneRange_data();
    void faultsOnOneRange();
};

PackFetchSettings BundleResourceRequestFaultsTest::settingsFor(const QUrl& url,
                                                               bool faultIsAStall) const {
    PackFetchSettings settings;
    settings.contentURL = url;
    settings.cacheDirectory = PackFetchSettings::standardCacheDirectory();
    // A stall is ended by the stall watch alone, so its rows need a short one, yet longer than the
    // drip's pause between bytes, so that the drip alone never looks like a stall. Every other row
    // keeps the watch out of its way: how long Qt's network thread serves nothing depends on the
    // machine (it reads a header one byte per system call, so 1 MiB of headers holds up every
    // transfer for over a second on some), and a stall taken there would change the reaction.
    settings.stallTimeout = faultIsAStall ? 1500ms : std::chrono::milliseconds(2 * fetchTimeout);
    settings.retryDelay = 50ms;
    return settings;
}

void BundleResourceRequestFaultsTest::seedPartial(const PackManifest& manifest,
                                                  const QByteArray& contents) {
    PackFixture::writeFile(tagDirectory() + QStringLiteral("/.staging/") + manifest.version +
                               QLatin1Char('/') + faultyFile,
                           contents.left(partialBytes));
}

void BundleResourceRequestFaultsTest::verifyServes(const BundleResourceRequest& request,
                                                   const PackManifest& manifest) {
    for (const PackManifest::File& file : manifest.files) {
        const QFileInfo name(file.name);
        const auto path = request.bundle().pathForResource(name.completeBaseName(), name.suffix());
        QVERIFY2(path, qPrintable(file.name + QStringLiteral(" is not served")));
        QCOMPARE(QFileInfo(*path).absolutePath(),
                 tagDirectory() + QLatin1Char('/') + manifest.version);
        QCOMPARE(PackFixture::sha256OfFile(*path), file.sha256);
    }
}

// Every version folder in the cache is one that was published, and whole.
void BundleResourceRequestFaultsTest::verifyOnlyWholeVersions(
    const QList<PackManifest>& published) {
    const QStringList versions =
        QDir(tagDirectory()).entryList(QDir::Dirs | QDir::NoDotAndDotDot); // dot folders aside
    for (const QString& version : versions) {
        const auto manifest =
            std::find_if(published.begin(), published.end(),
                         [&](const PackManifest& m) { return m.version == version; });
        QVERIFY2(manifest != published.end(), qPrintable(version + QStringLiteral(" is unknown")));
        for (const PackManifest::File& file : manifest->files)
            QVERIFY2(PackFixture::sha256OfFile(tagDirectory() + QLatin1Char('/') + version +
                                               QLatin1Char('/') + file.name) == file.sha256,
                     qPrintable(version + QLatin1Char('/') + file.name +
                                QStringLiteral(" is not whole")));
    }
}

void BundleResourceRequestFaultsTest::init() {
    m_home = std::make_unique<TemporaryHome>();
    m_served = std::make_unique<QTemporaryDir>();
    QVERIFY(m_served->isValid());
}

void BundleResourceRequestFaultsTest::cleanup() {
    PackWorker::shared().stop(); // before the cache goes
    m_served.reset();
    m_home.reset();
}

void BundleResourceRequestFaultsTest::faultsOnTheWay_data() {
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("target"); // the file that gets the fault, or the manifest
    QTest::addColumn<int>("uses");       // how many requests get it; -1 every one
    QTest::addColumn<bool>("ranged");    // a partial file is waiting, so the request has a Range
    QTest::addColumn<QString>("reaction");
    QTest::addColumn<std::optional<qint64>>("code"); // the outcome with nothing installed before
    QTest::addColumn<bool>("updateInstalls"); // over an installed version: the update, or the old
                                              // keeps serving
    QTest::addColumn<bool>("stall"); // the fault is a stall, which only the stall watch ends

    const std::optional<qint64> ok;
    QTest::newRow("reset mid-body") << Fault::ResetMidBody << faultyFile << 1 << false
                                    << QStringLiteral("resumes") << ok << true << false;
    QTest::newRow("drip of a byte a second") << Fault::Drip << faultyFile << 1 << false
                                             << QStringLiteral("resumes") << ok << true << true;
    QTest::newRow("manifest dripping") << Fault::Drip << manifestTarget << 1 << false
                                       << QStringLiteral("retries") << ok << true << true;
    QTest::newRow("body shorter than its Content-Length")
        << Fault::ShortBody << faultyFile << 1 << false << QStringLiteral("resumes") << ok << true
        << false;
    QTest::newRow("206 naming other bytes") << Fault::WrongContentRange << faultyFile << 1 << true
                                            << QStringLiteral("starts over") << ok << true << false;
    QTest::newRow("200 for a Range")
        << Fault::WholeForRange << faultyFile << 1 << true << QStringLiteral("takes the whole file")
        << ok << true << false;
    QTest::newRow("500s, then success") << Fault::ServerError << faultyFile << 2 << false
                                        << QStringLiteral("retries") << ok << true << false;
    QTest::newRow("500s on every attempt")
        << Fault::ServerError << faultyFile << -1 << false << QStringLiteral("fails")
        << std::optional<qint64>(ServerFailure) << false << false;
    // Every attempt brings bytes, yet none the whole file: the attempts are still bounded.
    QTest::newRow("Content-Length 1000 more than the body, on every attempt")
        << Fault::LongerLength << faultyFile << -1 << false << QStringLiteral("fails")
        << std::optional<qint64>(ServerFailure) << false << false;
    QTest::newRow("cut at 64 KiB, Range ignored, on every attempt")
        << Fault::CutAt64KiB << faultyFile << -1 << false << QStringLiteral("fails")
        << std::optional<qint64>(NetworkUnavailable) << false << false;
    QTest::newRow("redirect loop")
        << Fault::RedirectLoop << faultyFile << -1 << false << QStringLiteral("fails")
        << std::optional<qint64>(UnsafeRedirect) << false << false;
    QTest::newRow("garbage status line") << Fault::GarbageStatusLine << faultyFile << 1 << false
                                         << QStringLiteral("retries") << ok << true << false;
    QTest::newRow("1 MiB of headers") << Fault::HugeHeaders << faultyFile << 1 << false
                                      << QStringLiteral("reads it") << ok << true << false;
    QTest::newRow("headers that never end") << Fault::EndlessHeaders << faultyFile << 1 << false
                                            << QStringLiteral("retries") << ok << true << true;
    QTest::newRow("manifest headers that never end")
        << Fault::EndlessHeaders << manifestTarget << 1 << false << QStringLiteral("retries") << ok
        << true << true;
}

void BundleResourceRequestFaultsTest::faultsOnTheWay() {
    QFETCH(Fault, fault);
    QFETCH(QString, target);
    QFETCH(int, uses);
    QFETCH(bool, ranged);
    QFETCH(QString, reaction);
    QFETCH(std::optional<qint64>, code);
    QFETCH(bool, updateInstalls);
    QFETCH(bool, stall);

    NginxServer server(served());
    QVERIFY(server.start());
    FaultProxy proxy(server.url());
    QVERIFY(proxy.listen());
    const PackFetchSettings settings = settingsFor(proxy.url(), stall);
    const auto targetPath = [&](const QString& version) {
        return target == manifestTarget
                   ? QStringLiteral("/Video/manifest.json")
                   : QStringLiteral("/Video/") + version + QLatin1Char('/') + target;
    };
    std::shared_ptr<BundleResourceRequest> request;

    // With nothing installed: Kel's reaction and the outcome.
    const PackFixture::Files first = filesOfVersion(10);
    const PackManifest v1 = PackFixture::publish(served(), tag, QStringLiteral("v1"), first);
    if (ranged)
        seedPartial(v1, first[1].second);
    proxy.setRules({{targetPath(v1.version), fault, uses}});
    const Outcome fresh = fetch(settings, &request);
    QVERIFY2(fresh.ended, "the fetch did not end");
    QVERIFY2(fresh.code == code,
             qPrintable(
                 QStringLiteral("code %1: %2").arg(fresh.code.value_or(0)).arg(fresh.description)));
    const QList<FaultProxy::Request> seen = proxy.requestsUnder(targetPath(v1.version));
    QVERIFY2(showsReaction(seen, reaction), qPrintable(describe(seen)));
    if (!code)
        verifyServes(*request, v1);
    else
        QVERIFY(!request->bundle().pathForResource(QStringLiteral("KelChapter2"),
                                                   QStringLiteral("mp4")));
    verifyOnlyWholeVersions({v1});

    // Over an installed version: the same fault on the way to the next one.
    if (code) {
        proxy.setRules({});
        QVERIFY(!fetch(settings, &request).code);
    }
    const PackFixture::Files second = filesOfVersion(20);
    const PackManifest v2 = PackFixture::publish(served(), tag, QStringLiteral("v2"), second);
    if (ranged)
        seedPartial(v2, second[1].second);
    proxy.setRules({{targetPath(v2.version), fault, uses}});
    LogRecorder log("kel.packs");
    const Outcome atOnce = fetch(settings, &request);
    QVERIFY2(atOnce.ended, "the installed version was not served");
    QVERIFY2(!atOnce.code, qPrintable(atOnce.description));
    verifyServes(*request, v1);
    const QString updateEnd =
        updateInstalls ? QStringLiteral("^installed version \"v2\" of the \"Video\" pack$")
                       : QStringLiteral("^serving the installed version v1 of the Video");
    QTRY_COMPARE_WITH_TIMEOUT(log.count(QRegularExpression(updateEnd)), 1, fetchTimeout);
    verifyServes(*request, v1); // nothing changed under it
    verifyOnlyWholeVersions({v1, v2});

    std::shared_ptr<BundleResourceRequest> next;
    const Outcome after = fetch(settings, &next);
    QVERIFY2(after.ended && !after.code, qPrintable(after.description));
    verifyServes(*next, updateInstalls ? v2 : v1);
    request.reset();
    const QStringList one{updateInstalls ? v2.version : v1.version};
    QTRY_COMPARE(QDir(tagDirectory()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), one);
    verifyOnlyWholeVersions({v1, v2});
}

void BundleResourceRequestFaultsTest::faultsOnOneRange_data() {
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<int>("uses"); // how many requests for the file get it; -1 every one
    QTest::addColumn<QString>("reaction");
    QTest::addColumn<std::optional<qint64>>("code");
    QTest::addColumn<bool>("stall"); // the fault is a stall, which only the stall watch ends

    const std::optional<qint64> ok;
    QTest::newRow("a range reset mid-body")
        << Fault::ResetMidBody << 1 << QStringLiteral("resumes its range") << ok << false;
    QTest::newRow("a range dripping")
        << Fault::Drip << 1 << QStringLiteral("resumes its range") << ok << true;
    QTest::newRow("a range shorter than its Content-Length")
        << Fault::ShortBody << 1 << QStringLiteral("resumes its range") << ok << false;
    QTest::newRow("200 for a Range")
        << Fault::WholeForRange << 1 << QStringLiteral("comes whole") << ok << false;
    QTest::newRow("200 for every Range")
        << Fault::WholeForRange << -1 << QStringLiteral("comes whole") << ok << false;
    QTest::newRow("206 naming other bytes")
        << Fault::WrongContentRange << 1 << QStringLiteral("starts over") << ok << false;
    QTest::newRow("206 naming other bytes on every attempt")
        << Fault::WrongContentRange << -1 << QStringLiteral("fails")
        << std::optional<qint64>(ServerFailure) << false;
    QTest::newRow("500s, then success")
        << Fault::ServerError << 2 << QStringLiteral("retries") << ok << false;
}

// Every file large enough to come in byte ranges at once, the faulty one in three: a fault on one
// range is mended there, or has the file come whole; nothing is ever written at other bytes than
// came, and what stays staged after a failure is a prefix of the file, to resume from.
void BundleResourceRequestFaultsTest::faultsOnOneRange() {
    QFETCH(Fault, fault);
    QFETCH(int, uses);
    QFETCH(QString, reaction);
    QFETCH(std::optional<qint64>, code);
    QFETCH(bool, stall);

    NginxServer server(served());
    QVERIFY(server.start());
    FaultProxy proxy(server.url());
    QVERIFY(proxy.listen());
    PackFetchSettings settings = settingsFor(proxy.url(), stall);
    settings.largestSmallFile = 64 << 10;
    settings.segmentsPerFile = 3;
    settings.smallestSegment = 50'000;
    const PackFixture::Files files = filesOfVersion(30);
    const PackManifest v1 = PackFixture::publish(served(), tag, QStringLiteral("v1"), files);
    const QString path = QStringLiteral("/Video/v1/") + faultyFile;
    proxy.setRules({{path, fault, uses}});
    auto recorder = std::make_shared<ProgressRecorder>();
    std::shared_ptr<BundleResourceRequest> request;

    const Outcome outcome = fetch(settings, &request, recorder);
    QVERIFY2(outcome.ended, "the fetch did not end");
    QVERIFY2(
        outcome.code == code,
        qPrintable(
            QStringLiteral("code %1: %2").arg(outcome.code.value_or(0)).arg(outcome.description)));
    const QList<FaultProxy::Request> seen = proxy.requestsUnder(path);
    QVERIFY2(showsReaction(seen, reaction), qPrintable(describe(seen)));
    const qsizetype ranges = std::count_if(seen.begin(), seen.end(), [](const auto& r) {
        const auto range = askedRange(r.range);
        return range && range->second >= 0;
    });
    QVERIFY2(ranges >= 2, qPrintable(describe(seen)));
    const std::vector<double> fractions = recorder->fractions();
    QVERIFY2(std::is_sorted(fractions.begin(), fractions.end()), "progress went back");
    if (!code) {
        verifyServes(*request, v1);
        QCOMPARE(fractions.back(), 1.0);
    }
    verifyOnlyWholeVersions({v1});
    const QString staged = tagDirectory() + QStringLiteral("/.staging/v1/") + faultyFile;
    if (QFileInfo::exists(staged)) {
        QFile file(staged);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray prefix = file.readAll();
        QVERIFY2(prefix == files[1].second.left(prefix.size()),
                 "the staged file is not a prefix of the file");
    }
}

QTEST_GUILESS_MAIN(BundleResourceRequestFaultsTest)
#include "BundleResourceRequestFaultsTest.moc"
