/*
 * Runs pack fetches end to end: PackFixture publishes a version into a served folder, an nginx, a
 * holding server or a plain local folder offers it, and a BundleResourceRequest fetches it into a
 * cache under a temporary home. The outcome arrives on another thread and is kept in a Completion,
 * which the test polls while its event loop runs. The tests then look at the served files, the
 * folders in the cache, the server's access log and Kel's own log. A request may complete with an
 * installed version while an update still runs behind it, so the state after an update is polled
 * for, and cleanup stops the worker before the folders go.
 */
#include "platform/packs/BundleResourceRequest.h"

#include "platform/packs/PackWorker.h"
#include "platform/packs/engine/OnDemandResourceErrors.h"
#include "platform/packs/engine/PackManifest.h"
#include "platform/packs/engine/PackStore.h"
#include "support/FileSystemEvents.h"
#include "support/HoldingHttpServer.h"
#include "support/LogRecorder.h"
#include "support/NginxServer.h"
#include "support/PackFixture.h"
#include "support/ProgressRecorder.h"
#include "support/ScreenStandIn.h"
#include "support/TestSupport.h"

#include <QDirIterator>
#include <QLockFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QStorageInfo>
#include <QtTest>

#include <sys/mount.h>
#include <unistd.h>

using namespace std::chrono_literals;
using namespace OnDemandResourceErrors;

namespace {
// Milliseconds. The waits return as soon as their condition holds, so this ceiling costs time just
// when something fails; it is generous so that a slow machine does not fail a test.
constexpr int fetchTimeout = 60000;

// What a request's completion reported, from whichever thread it came.
class Completion {
public:
    // The calls are counted, not merely flagged, so that a handler called twice shows up. The
    // thread is taken here because record() runs on whichever thread calls the handler, and the
    // tests compare it with their own.
    void record(const std::optional<Error>& error) {
        QMutexLocker lock(&m_mutex);
        ++m_calls;
        m_error = error;
        m_thread = QThread::currentThread();
    }
    int calls() const {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }
    // No value means either that the fetch succeeded or that the handler has not been called yet.
    // Wait for calls() to rise above 0 before reading success into it.
    std::optional<qint64> code() const {
        QMutexLocker lock(&m_mutex);
        return m_error ? std::optional<qint64>(m_error->code()) : std::nullopt;
    }
    QString description() const {
        QMutexLocker lock(&m_mutex);
        return m_error ? m_error->localizedDescription() : QString();
    }
    QThread* thread() const {
        QMutexLocker lock(&m_mutex);
        return m_thread;
    }

private:
    // Mutable, so that the const getters can lock it: they run on the test's thread while record()
    // may be writing on another.
    mutable QMutex m_mutex;
    int m_calls = 0;
    std::optional<Error> m_error;
    QThread* m_thread = nullptr;
};

// The handler holds a second reference to the Completion, so a late call still finds it alive even
// when the test has dropped its own. That reference is also what waitUntilLetGo watches: the count
// falls from 2 to 1 once the request has destroyed the handler.
std::shared_ptr<Completion> begin(const std::shared_ptr<BundleResourceRequest>& request) {
    auto completion = std::make_shared<Completion>();
    request->beginAccessingResourcesWithCompletionHandler(
        [completion](const std::optional<Error>& error) { completion->record(error); });
    return completion;
}

// True as soon as the handler has been called, whether with an error or without, so a test that
// needs success must look at code() as well. qWaitFor keeps processing events, so work posted to
// the main thread goes on during the wait. The statements that pass *begin(...) are sound because
// the temporary lives to the end of the full expression.
bool waitFor(const Completion& completion) {
    return QTest::qWaitFor([&] { return completion.calls() > 0; }, fetchTimeout);
}

// The request lets a completion go once it has called it, and one let go can be called no more:
// the test's own hold on what it records is then the last.
bool waitUntilLetGo(const std::shared_ptr<Completion>& completion) {
    // This works just as long as the test itself has a single shared_ptr to the Completion; a
    // second copy in the test would hold the count at 2 and the wait would time out.
    return QTest::qWaitFor([&] { return completion.use_count() == 1; }, fetchTimeout);
}

// GET lines of the access log whose path starts with the prefix.
QStringList requestsUnder(const NginxServer& server, const QString& prefix) {
    // The prefix is escaped so that the dot in manifest.json matches a dot alone. The length of
    // the prefix decides what is counted: "/Video/" takes in the manifest and the files,
    // "/Video/v1/" the files of that version.
    return server.accessLog().filter(
        QRegularExpression(QStringLiteral("^GET ") + QRegularExpression::escape(prefix)));
}

// The statuses nginx logged for GETs under the prefix, in order.
QStringList statusesUnder(const NginxServer& server, const QString& prefix) {
    // The status is the third field between spaces, index 2. From a line such as GET
    // /Video/v1/KelChapter2.mp4 206 "bytes=120000-" 180000 the list gets 206. A path with a space
    // in it would shift the fields.
    QStringList statuses;
    for (const QString& line : requestsUnder(server, prefix))
        statuses.append(line.section(QLatin1Char(' '), 2, 2));
    return statuses;
}

std::optional<QString> pathInBundle(const BundleResourceRequest& request, const QString& file) {
    // The name is cut at its last dot, since the bundle is asked for name and extension apart:
    // KelChapter2.mp4 becomes KelChapter2 and mp4. The result is empty when the bundle has no such
    // file.
    const QFileInfo info(file);
    return request.bundle().pathForResource(info.completeBaseName(), info.suffix());
}

// Equal neighbours are allowed, a step back is not. The last value must be exactly 1.0, and an
// observer that recorded nothing counts as a failure.
bool isMonotoneToOne(const std::vector<double>& fractions) {
    if (fractions.empty() || fractions.back() != 1.0)
        return false;
    return std::is_sorted(fractions.begin(), fractions.end());
}

// Makes the file look last changed a minute ago.
void redate(const QString& path, qint64 secondsFromNow) {
    // The offset is signed: -60 dates the file a minute back, 7200 two hours ahead. The file has
    // to be open for its time to be set. A QVERIFY that fails in here leaves this helper alone;
    // the calling test runs on, already marked as failed.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(secondsFromNow),
                             QFileDevice::FileModificationTime));
}

void backdateByAMinute(const QString& path) {
    redate(path, -60);
}

// Every file of a folder, below it, relative to it.
QStringList filesBelow(const QString& directory) {
    QStringList files;
    // Hidden entries are included, so a forgotten lock or a partial file under .staging is listed
    // too. Linked folders are not entered, since FollowSymlinks is not asked for. A folder that
    // does not exist gives an empty list, and the order of the entries is not fixed.
    QDirIterator it(directory, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(directory).relativeFilePath(it.next()));
    return files;
}

// Tests pick these by position, [0] for KelChapter2.mp4 and [1] for KelChapter3.mp4, and overwrite
// the served file of that name, so the order must stay. The size 150'001 is also used as a
// threshold in the certificate test.
const PackFixture::Files threeFiles = {
    {QStringLiteral("KelChapter2.mp4"), PackFixture::patternedBytes(200'000, 2)},
    {QStringLiteral("KelChapter3.mp4"), PackFixture::patternedBytes(150'001, 3)},
    {QStringLiteral("KelChapter4.mp4"), PackFixture::patternedBytes(99'999, 4)},
};

// The next version: other contents, of the same names.
PackFixture::Files newerFiles() {
    // Each file grows by one byte and gets a seed of its own: 200'001 bytes with seed 20, 150'002
    // with 21 and 100'000 with 22. Sizes and digests both differ from v1, so a file of one version
    // can't pass for the other's.
    PackFixture::Files files = threeFiles;
    for (int i = 0; i < files.size(); ++i)
        files[i].second = PackFixture::patternedBytes(files[i].second.size() + 1, 20 + i);
    return files;
}
} // namespace

class BundleResourceRequestTest : public QObject {
    Q_OBJECT

public:
    // Public, because Q_DECLARE_METATYPE names it from outside the class.
    enum class Server { Nginx, NginxWithoutPack, Stopped, Hanging };

private:
    PackFetchSettings settingsFor(const QUrl& contentURL) const;
    // For the test nginx: over https, which it offers with HTTP/2, trusting its certificate.
    PackFetchSettings settingsFor(const NginxServer& server, bool https) const;
    std::shared_ptr<BundleResourceRequest> makeRequest(const QString& tag, const QUrl& url) const;
    QString packsDirectory() const { return m_home->cachePath() + QStringLiteral("/Kel/packs"); }
    QString served() const { return m_served->path(); }
    void verifyServes(const BundleResourceRequest& request, const PackManifest& manifest);
    void verifyInstalled(const BundleResourceRequest& request, const PackManifest& manifest);
    void verifyNothingInstalled(const QString& tag);
    QStringList versionFolders() const;
    QStringList dotFolders() const;

    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<QTemporaryDir> m_served;

private Q_SLOTS:
    // Qt Test runs init and cleanup around each row of a test, not once for the whole function, so
    // each row starts with an empty cache and an empty served folder.
    void init();
    void cleanup();

    void requestsThatCannotBeFetchedEndAtOnce_data();
    void requestsThatCannotBeFetchedEndAtOnce();
    void fullFetchInstallsVerifiedFiles();
    void installedVersionFetchesNoFiles();
    void serverDown_data();
    void serverDown();
    void installedVersionServesAtOnce_data();
    void installedVersionServesAtOnce();
    void aRemovalWhileTheUpdateAsksStaysDone_data();
    void aRemovalWhileTheUpdateAsksStaysDone();
    void unknownTagGives4994();
    void damagedFileOnServerInstallsNothing_data();
    void damagedFileOnServerInstallsNothing();
    void interruptedTransferResumesWithRange_data();
    void interruptedTransferResumesWithRange();
    void largeFileComesInRangesAtOnce_data();
    void largeFileComesInRangesAtOnce();
    void smallFilesQueuedOnConnectionsSurviveARestart();
    void partialFileFollowsTheRangeRules_data();
    void partialFileFollowsTheRangeRules();
    void hostileManifestWritesNothing_data();
    void hostileManifestWritesNothing();
    void linksInTheStagingFolderAreNeverFollowed_data();
    void linksInTheStagingFolderAreNeverFollowed();
    void twoRequestsAtOnceShareOneInstall();
    void anotherProcessInstallingIsWaitedFor();
    void aLockHeldLongerThanThePatienceEndsTheWait();
    void lockLeftEmptyByAKilledProcessIsCleared_data();
    void lockLeftEmptyByAKilledProcessIsCleared();
    void beginningAgainJoinsTheFirstCall();
    void completionsAreLetGoOnTheMainThread_data();
    void completionsAreLetGoOnTheMainThread();
    void freeSpaceShortGives4992();
    void diskFillingDuringTheFetchGives4992();
    void unknownFreeSpaceFetchesAnyway_data();
    void unknownFreeSpaceFetchesAnyway();
    void newerVersionThatFailsLeavesTheInstalledOneServing_data();
    void newerVersionThatFailsLeavesTheInstalledOneServing();
    void httpsAndRedirects_data();
    void httpsAndRedirects();
    void extraCertificateAuthoritiesAreTrusted_data();
    void extraCertificateAuthoritiesAreTrusted();
    void lanesOpenedAheadThatDieBeforeUseStillServe_data();
    void lanesOpenedAheadThatDieBeforeUseStillServe();
    void stalledTransferFails();
    void samplePacksInstallIntact_data();
    void samplePacksInstallIntact();
    void quittingMidFetchLetsTheRequestGo();
};

PackFetchSettings BundleResourceRequestTest::settingsFor(const QUrl& contentURL) const {
    PackFetchSettings settings;
    settings.contentURL = contentURL;
    settings.cacheDirectory = PackFetchSettings::standardCacheDirectory();
    // Ten seconds without bytes is long enough for the throttled servers here, and the short retry
    // delay keeps the tests that fail and retry quick. Tests about stalls or restarts set their
    // own values over these.
    settings.stallTimeout = 10s;
    settings.retryDelay = 50ms;
    return settings;
}

PackFetchSettings BundleResourceRequestTest::settingsFor(const NginxServer& server,
                                                         bool https) const {
    PackFetchSettings settings = settingsFor(https ? server.httpsUrl() : server.url());
    // The server's certificate is signed by no system authority, so an https fetch needs it named
    // here. Without it the fetch ends with NetworkUnavailable, as a row of
    // extraCertificateAuthoritiesAreTrusted shows.
    if (https)
        settings.extraCaFile = server.prefix() + QStringLiteral("/server.crt");
    return settings;
}

std::shared_ptr<BundleResourceRequest>
BundleResourceRequestTest::makeRequest(const QString& tag, const QUrl& url) const {
    auto request = BundleResourceRequest::initWithTags({tag}, settingsFor(url));
    request->setLoadingPriority(BundleResourceRequest::LoadingPriorityUrgent);
    return request;
}

// The request serves the version's files, whole, from its folder.
void BundleResourceRequestTest::verifyServes(const BundleResourceRequest& request,
                                             const PackManifest& manifest) {
    // The path is checked as well as the digest: a file with the right bytes in another version's
    // folder would fail. The slash after the version keeps v1 from matching a folder such as v10.
    // As in the other helpers, a failed check returns from here and not from the test.
    for (const PackManifest::File& file : manifest.files) {
        const auto path = pathInBundle(request, file.name);
        QVERIFY2(path, qPrintable(file.name + QStringLiteral(" is not in the bundle")));
        QVERIFY(path->startsWith(packsDirectory() + QLatin1Char('/') + manifest.tag +
                                 QLatin1Char('/') + manifest.version + QLatin1Char('/')));
        QCOMPARE(PackFixture::sha256OfFile(*path), file.sha256);
    }
}

// The same, with no fetch under way or left behind.
void BundleResourceRequestTest::verifyInstalled(const BundleResourceRequest& request,
                                                const PackManifest& manifest) {
    // Call this when no update can be staging any more. While one may still run behind a served
    // request, use verifyServes, since a staging folder is then to be expected.
    verifyServes(request, manifest);
    const QString tagDirectory = packsDirectory() + QLatin1Char('/') + manifest.tag;
    QVERIFY2(!QFileInfo::exists(tagDirectory + QStringLiteral("/.staging")),
             "the staging folder is left behind");
}

void BundleResourceRequestTest::verifyNothingInstalled(const QString& tag) {
    // The first check lists plain folders, which leaves out names with a leading dot; the second
    // goes through hidden entries too and wants no file at all, so a lock or a partial file left
    // in the tag folder fails it. Empty folders are allowed, and so is a tag folder that was never
    // made.
    const QDir tagDirectory(packsDirectory() + QLatin1Char('/') + tag);
    QCOMPARE(tagDirectory.entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
    QVERIFY2(filesBelow(tagDirectory.path()).isEmpty(),
             qPrintable(filesBelow(tagDirectory.path()).join(QLatin1Char(' '))));
}

// Without QDir::Hidden, names with a leading dot are skipped, so .staging and the like never count
// as versions.
QStringList BundleResourceRequestTest::versionFolders() const {
    return QDir(packsDirectory() + QStringLiteral("/Video"))
        .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

// The staging and trash folders of the Video tag.
QStringList BundleResourceRequestTest::dotFolders() const {
    return QDir(packsDirectory() + QStringLiteral("/Video"))
        .entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)
        .filter(QRegularExpression(QStringLiteral("^\\.")));
}

void BundleResourceRequestTest::init() {
    // The cache and the served folder are new for each row, so a pack installed by one test is
    // never found by the next.
    m_home = std::make_unique<TemporaryHome>();
    m_served = std::make_unique<QTemporaryDir>();
    QVERIFY(m_served->isValid());
}

void BundleResourceRequestTest::cleanup() {
    // Updates still running behind served requests go before their cache does.
    PackWorker::shared().stop();
    m_served.reset();
    m_home.reset();
}

void BundleResourceRequestTest::requestsThatCannotBeFetchedEndAtOnce_data() {
    QTest::addColumn<QSet<QString>>("tags");
    QTest::addColumn<QUrl>("contentURL");
    QTest::addColumn<qint64>("code");
    // No server is needed: these requests must end before anything is fetched, and the local
    // folder does not exist.
    const QUrl local = QUrl::fromLocalFile(QStringLiteral("/nonexistent"));
    QTest::newRow("no tag") << QSet<QString>{} << local << qint64(UnknownTag);
    QTest::newRow("two tags") << QSet<QString>{QStringLiteral("Video"), QStringLiteral("Audio")}
                              << local << qint64(UnknownTag);
    QTest::newRow("tag climbing out")
        << QSet<QString>{QStringLiteral("../Video")} << local << qint64(UnknownTag);
    QTest::newRow("hidden tag") << QSet<QString>{QStringLiteral(".staging")} << local
                                << qint64(UnknownTag);
    QTest::newRow("ftp server") << QSet<QString>{QStringLiteral("Video")}
                                << QUrl(QStringLiteral("ftp://127.0.0.1/packs"))
                                << qint64(UnsupportedContentURL);
    QTest::newRow("missing local folder")
        << QSet<QString>{QStringLiteral("Video")} << local << qint64(UnknownTag);
}

void BundleResourceRequestTest::requestsThatCannotBeFetchedEndAtOnce() {
    QFETCH(QSet<QString>, tags);
    QFETCH(QUrl, contentURL);
    QFETCH(qint64, code);
    auto request = BundleResourceRequest::initWithTags(tags, settingsFor(contentURL));
    const auto completion = begin(request);
    QVERIFY(waitFor(*completion));
    QCOMPARE(completion->code(), std::optional<qint64>(code));
    // The handler must be called on another thread even when the request fails at once, so callers
    // see the same behaviour in both cases. The cache folder must not have been created either: a
    // refused request leaves no trace on the disk.
    QVERIFY(completion->thread() != QThread::currentThread());
    QVERIFY(!QFileInfo::exists(m_home->cachePath()));
}

void BundleResourceRequestTest::fullFetchInstallsVerifiedFiles() {
    const PackManifest manifest =
        PackFixture::publish(served(), QStringLiteral("Video"), QStringLiteral("v1"), threeFiles);
    NginxServer server(served());
    QVERIFY(server.start());
    auto request = makeRequest(QStringLiteral("Video"), server.url());
    auto recorder = std::make_shared<ProgressRecorder>();
    // The Initial option reports the present value on registration, which is why the first
    // fraction recorded is 0.0. It has to be added before begin, or early steps would be missing
    // from the list.
    request->progress()->addObserver(recorder, QStringLiteral("fractionCompleted"),
                                     KeyValueObservingOptionNew | KeyValueObservingOptionInitial,
                                     nullptr);
    // Each call must return the same progress object, since an observer is attached to one and the
    // value is read from another call later.
    QCOMPARE(request->progress(), request->progress());
    QVERIFY(!pathInBundle(*request, QStringLiteral("KelChapter2.mp4")));

    const auto completion = begin(request);
    QVERIFY(!pathInBundle(*request, QStringLiteral("KelChapter2.mp4")));
    QVERIFY(waitFor(*completion));
    QCOMPARE(completion->code(), std::nullopt);
    QVERIFY2(completion->thread() != QThread::currentThread(), "completion on the main thread");
    verifyInstalled(*request, manifest);
    QVERIFY(!pathInBundle(*request, QStringLiteral("KelChapter1.mp4")));

    // A second call to the handler could still come after the first. Once the request has let the
    // handler go none can, so the count of 1 is final from here on.
    QVERIFY(waitUntilLetGo(completion));
    QCOMPARE(completion->calls(), 1);
    const std::vector<double> fractions = recorder->fractions();
    QCOMPARE(fractions.front(), 0.0);
    QVERIFY2(isMonotoneToOne(fractions), "progress went back or did not end at 1.0");
    QCOMPARE(request->progress()->fractionCompleted(), 1.0);
    QVERIFY(QFileInfo::exists(packsDirectory() + QStringLiteral("/Video/.installed.json")));
    // nginx writes its log line when a request has ended, which can be after the client has its
    // bytes, so the log is polled here and in the tests below.
    QTRY_COMPARE_WITH_TIMEOUT(requestsUnder(server, QStringLiteral("/Video/v1/")).size(), 3,
                              fetchTimeout);
}

void BundleResourceRequestTest::installedVersionFetchesNoFiles() {
    const PackManifest manifest =
        PackFixture::publish(served(), QStringLiteral("Video"), QStringLiteral("v1"), threeFiles);
    NginxServer server(served());
    QVERIFY(server.start());
    QVERIFY(waitFor(*begin(makeRequest(QStringLiteral("Video"), server.url()))));
    // Four requests: the manifest and the three files. Waiting for them here keeps late log lines
    // of the first fetch out of the counts below.
    QTRY_COMPARE_WITH_TIMEOUT(requestsUnder(server, QStringLiteral("/Video/")).size(), 4,
                              fetchTimeout);

    auto again = makeRequest(QStringLiteral("Video"), server.url());
    const auto completion = begin(again);
    QVERIFY(waitFor(*completion));
    QCOMPARE(completion->code(), std::nullopt);
    verifyInstalled(*again, manifest);
    QCOMPARE(again->progress()->fractionCompleted(), 1.0);
    // The second request is served from the disk, yet the update behind it asks for the manifest
    // once more, which makes two. The manifest still names v1, so the count of file requests stays
    // at the three of the first fetch.
    QTRY_COMPARE_WITH_TIMEOUT(requestsUnder(server, QStringLiteral("/Video/manifest.json")).size(),
                              2, fetchTimeout);
    QCOMPARE(requestsUnder(server, QStringLiteral("/Video/v1/")).size(), 3);
}

void BundleResourceRequestTest::serverDown_data() {
    QTest::addColumn<bool>("installedBefore");
    QTest::addColumn<std::optional<qint64>>("code");
    QTest::newRow("installed version serves") << true << std::optional<qint64>();
    QTest::newRow("nothing installed") << false << std::optional<qint64>(NetworkUnavailable);
}

void BundleResourceRequestTest::serverDown() {
    QFETCH(bool, installedBefore);
    QFETCH(std::optional<qint64>, code);
    const PackManifest manifest =
        PackFixture::publish(served(), QStringLiteral("Video"), QStringLiteral("v1"), threeFiles);
    NginxServer server(served());
    QVERIFY(server.start());
    // The install has to happen while the server is still up. waitFor accepts a failed fetch too;
    // that the install worked is proved further down, by the files served with the server gone.
    if (installedBefore)
        QVERIFY(waitFor(*begin(makeRequest(QStringLiteral("Video"), server.url()))));
    server.stop();

    auto request = makeRequest(QStringLiteral("Video"), server.url());
    const auto completion = begin(request);
    QVERIFY(waitFor(*completion));
    QCOMPARE(completion->code(), code);
    if (installedBefore)
        verifyInstalled(*request, manifest);
    else
        QVERIFY(!pathInBundle(*request, QStringLiteral("KelChapter2.mp4")));
}

// Lets the enum be stored in a QVariant, which is how a column of a data table is carried from the
// _data function to QFETCH.
Q_DECLARE_METATYPE(BundleResourceRequestTest::Server)

void BundleResourceRequestTest::installedVersionServesAtOnce_data() {
    QTest::addColumn<Server>("server");
    QTest::addColumn<QByteArray>("v2ServedAs"); // what the server has for v2's KelChapter3.mp4
    QTest::addColumn<QString>("updateEnds");    // the log line that ends the update behind it
    QTest::addColumn<QString>("next");          // the version the next request serves
    const QByteArray whole = newerFiles()[1].second;
    QByteArray damaged = whole;
    // One flipped bit leaves the size as it was, so just the digest can tell this file from the
    // whole one.
    damaged[7] = static_cast<char>(damaged[7] ^ 0x10);
    // The patterns are matched against Kel's log to learn that the update has ended. Each kept-on
    // row adds the reason to the common beginning, so an update that fails for another reason does
    // not pass.
    const QString installed = QStringLiteral("^installed version \"v2\" of the \"Video\" pack$");
    const QString keptOn = QStringLiteral("^serving the installed version v1 of the Video pack, "
                                          "since fetching the current one failed: ");
    QTest::newRow("v2 published: installs behind, serves next")
        << Server::Nginx << whole << installed << QStringLiteral("v2");
    QTest::newRow("v2 damaged on the server: v1 keeps serving")
        << Server::Nginx << damaged << keptOn + QStringLiteral(".*SHA-256 differs")
        << QStringLiteral("v1");
    QTest::newRow("no such pack any more (404): v1 keeps serving")
        << Server::NginxWithoutPack << whole << keptOn + QStringLiteral(".*no such pack")
        << QStringLiteral("v1");
    QTest::newRow("server stopped: v1 keeps serving")
        << Server::Stopped << whole << keptOn + QStringLiteral(".*Connection refused")
        << QStringLiteral("v1");
    // The update never ends: the requests are served all the same.
    QTest::newRow("server hanging: v1 serves with no wait")
        << Server::Hanging << whole << QString() << QStringLiteral("v1");
}

// With v1 installed, a request completes at once with v1, before the server has answered
// anything; the update runs behind it, installs whole or not at all, leaves v1 alone while a
// request holds it, serves from the next request on, and removes v1 once v1 is let go.
void BundleResourceRequestTest::installedVersionServesAtOnce() {
    QFETCH(Server, server);
    QFETCH(QByteArray, v2ServedAs);
    QFETCH(QString, updateEnds);
    QFETCH(QString, next);
    const PackManifest v1 =
        PackFixture::publish(served(), QStringLiteral("Video"), QStringLiteral("v1"), threeFiles);
    NginxServer nginx(served());
    QVERIFY(nginx.start());
    QVERIFY(waitFor(*begin(makeRequest(QStringLiteral("Video"), nginx.url()))));
    QTRY_COMPARE_WITH_TIMEOUT(versionFolders(), QStringList{QStringLiteral("v1")}, fetchTimeout);
    const PackManifest v2 =
        PackFixture::publish(served(), QStringLiteral("Video"), QStringLiteral("v2"), newerFiles());
    // The file is overwritten after publishing, so the manifest keeps the digest of the whole file
    // whatever is served in its place. In the rows with undamaged contents this writes the same
    // bytes again.
    PackFixture::writeFile(served() + QStringLiteral("/Video/v2/KelChapter3.mp4"), v2ServedAs);
    if (server == Server::NginxWithoutPack)
        QVERIFY(QFile::remove(served() + QStringLiteral("/Video/manifest.json")));
    if (server == Server::Stopped)
        nginx.stop();
    // It listens in each row but is used by the hanging one alone. Its request count is thus a
    // check on the other rows too, where it must stay at 0.
    HoldingHttpServer hanging;
    QVERIFY(hanging.listen());
    PackFetchSettings settings =
        settingsFor(server == Server::Hanging ? hanging.url() : nginx.url());
    settings.stallTimeout = 10min; // the hanging server is never given up on here

    // Created before the request begins, so that no line of the update is missed. The install of
    // v1 lies before it, so its log line can't be counted here.
    LogRecorder log("kel.packs");
    auto first = BundleResourceRequest::initWithTags({QStringLiteral("Video")}, settings);
    const auto firstCompletion = begin(first);
    // The hanging server answers nothing until told, and is never told: no wait for the network.
    QVERIFY(waitFor(*firstCompletion));
    QCOMPARE(firstCompletion->code(), std::nullopt);
    // Only the served files are checked at this point: the update may already be staging v2, and
    // verifyInstalled would object to its folder.
    verifyServes(*first, v1);
    QCOMPARE(first->progress()->fractionCompleted(), 1.0);
    if (server == Server::Hanging)
        QTRY_COMPARE_WITH_TIMEOUT(hanging.requestCount(), 1,
                                  fetchTimeout); // the update asks behind the request
    else
        QTRY_COMPARE_WITH_TIMEOUT(log.count(QRegularExpression(updateEnds)), 1, fetchTimeout);
    // Whatever the update did, the request still has v1, whole.
    verifyInstalled(*first, v1);

    // The second request decides which version it serves when it begins, after the update has
    // ended. In the hanging row the first update is still waiting for its manifest, and the count
    // below stays at 1: the second request sends no question of its own to the server.
    auto second = BundleResourceRequest::initWithTags({QStringLiteral("Video")}, settings);
    const auto secondCompletion = begin(second);
    QVERIFY(waitFor(*secondCompletion));
    QCOMPARE(secondCompletion->code(), std::nullopt);
    verifyServes(*second, next == v2.version ? v2 : v1);
    QCOMPARE(hanging.requestCount(), server == Server::Hanging ? 1 : 0);

    // One version on the disk once no request holds the other.
    first.reset();
    QTRY_COMPARE_WITH_TIMEOUT(versionFolders(), QStringList{next}, fetchTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(dotFolders(), QStringList(), fetchTimeout);
    verifyServes(*second, next == v2.version ? v2 : v1);
}

void BundleResourceRequestTest::aRemovalWhileTheUpdateAsksStaysDone_data() {
    QTest::addColumn<bool>("v2Published"); // otherwise the manifest still names v1
    QTest::addColumn<bool>("v1Held");      // a request still holds v1 through the removal
    QTest::newRow("v2 published") << true << false;
    QTest::newRow("v1 current and held by a request") << false << true;
}

// The family removes the pack while the update behind a served request still waits for its
// manifest: when the manifest comes, no request wants the pack any more, and the update fetches
// nothing and installs nothing, not even the version a request still holds.
void BundleResourceRequestTest::aRemovalWhileTheUpdateAsksStaysDone() {
    QFETCH(bool, v2Published);
    QFETCH(bool, v1Held);
    PackFixture::publish(served(), QStringLiteral("Video"), QStringLiteral("v1"), threeFiles);
    {
        // The scope ends nginx as soon as v1 is installed. From here on the holding server alone
        // is asked, so nothing can be fetched behind the test's back.
        NginxServer nginx(served());
        QVERIFY(nginx.start());
        QVERIFY(waitFor(*begin(makeRequest(QStringLiteral("Video"), nginx.url()))));
    }
    if (v2Published)
        PackFixture::publish(served(), QStringLiteral("Video"), QStringLiteral("v2"), newerFiles());
    HoldingHttpServer hanging;
    QVERIFY(hanging.listen());
    const PackFetchSettings settings = settingsFor(hanging.url());
    auto request = BundleResourceRequest::initWithTags({QStringLiteral("Video")}, settings);
    QVERIFY(waitFor(*begin(request)));
    // The removal has to fall between the update's question and its answer. Once the server has
    // counted the request the update is waiting, and it stays so until answerAll is called.
    QTRY_COMPARE_WITH_TIMEOUT(hanging.requestCount(), 1,
                              fetchTimeout); // the update asks for the manifest
    if (!v1Held)
        request.reset();

    std::optional<PackStore::Removal> removal;
    // Set last in the callback and read first by the test: being atomic, it makes the removal
    // written before it visible to this thread. The callback refers to these locals, so the test
    // may not go on until the flag is set.
    std::atomic<bool> removed = false;
    PackWorker::shared().remove(QStringLiteral("Video"), settings,
                                [&](const std::optional<PackStore::Removal>& result) {
                                    removal = result;
                                    removed = true;
                                });
    QTRY_VERIFY_WITH_TIMEOUT(removed, fetchTimeout);
    QVERIFY2(removal, "the removal was refused");
    // Bytes are reported as held just in the row where the request is still alive; in the other it
    // was reset above and v1 could go at once.
    QCOMPARE(removal->bytesHeld > 0, v1Held);

    LogRecorder log("kel.packs");
    QFile manifest(served() + QStringLiteral("/Video/manifest.json"));
    QVERIFY(manifest.open(QIODevice::ReadOnly));
    // The answer is the manifest as it now stands on the disk, v2's in the first row and v1's in
    // the second. In both the update must notice the removal and ask for no file, so the request
    // count stays at 1.
    hanging.answerAll(200, manifest.readAll());
    QTRY_COMPARE_WITH_TIMEOUT(
        log.count(QRegularExpression(QStringLiteral(
            "^the Video pack was removed while its update was looked for; nothing is fetched$"))),
        1, fetchTimeout);
    QCOMPARE(hanging.requestCount(), 1);
    // A store made anew on the same folder must find no installed manifest, even while v1's files
    // are still held on the disk by a request.
    const PackStore store(packsDirectory(), QStringLiteral("Video"));
    QVERIFY2(!store.installedManifest(), "the removed pack is taken for installed again");
    // Gives up the last hold in the row that kept one, after which v1's folder can go. In the
    // other row the pointer is empty already and this does nothing.
    request.reset();
    QTRY_COMPARE_WITH_TIMEOUT(versionFolders(), QStringList(), fetchTimeout);
}

void BundleResourceRequestTest::unknownTagGives4994() {
    PackFixture::publish(served(), QStringLiteral("Video"), QStringLiteral("v1"), threeFiles);
    NginxServer server(served());
    QVERIFY(server.start());
    // Only Video is published, so nginx answers 404 for Audio's manifest. The packs folder must
    // not even be created for a tag that does not exist.
    auto request = makeRequest(QStringLiteral("Audio"), server.url());
    const auto completion = begin(request);
    QVERIFY(waitFor(*completion));
    QCOMPARE(completion->code(), std::optional<qint64>(UnknownTag));
    QVERIFY(!QFileInfo::exists(packsDirectory()));
}

void BundleResourceRequestTest::damagedFileOnServerInstallsNothing_data() {
    QTest::addColumn<QByteArray>("servedInstead");
    QByteArray flipped = threeFiles[1].second;
    // The middle byte, 150'001 / 2 = 75'000, gets one bit flipped while the length stays. The two
    // rows after it change the length instead, by eight bytes more and by one byte less.
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x40);
    QTest::newRow("one byte changed") << flipped;
    QTest::newRow("longer") << threeFiles[1].second + QByteArrayLiteral("trailing");
    QTest::newRow("shorter") << threeFiles[1].second.left(threeFiles[1].second.size() - 1);
}

void BundleResourceRequestTest::damagedFileOnServerInstallsNothing() {
    QFETCH(QByteArray, servedInstead);
    PackFixture::publish(served(), QStringLiteral("Video"), QStringLiteral("v1"), threeFiles);
    // Written after publishing, so the manifest still describes the right file. The two other
    // files are whole, yet the test expects neither of them to be served: a pack is installed
    // complete or not at all.
    PackFixture::writeFile(served() + QStringLiteral("/Video/v1/KelChapter3.mp4"), servedInstead);
    NginxServer server(served());
    QVERIFY(server.start());
    auto request = makeRequest(QStringLiteral("Video"), server.url());
    const auto completion = begin(request);
    QVERIFY(waitFor(*completion));
    QCOMPARE(completion->code(), std::optional<qint64>(IntegrityFailure));
    QVERIFY(!pathInBundle(*request, QStringLiteral("KelChapter2.mp4")));
    verifyNothingInstalled(QStringLiteral("Video"));
}

void BundleResourceRequestTest::interruptedTransferResumesWithRange_data() {
    QTest::addColumn<bool>("http2");
    QTest::newRow("HTTP/1.1") << false;
    QTest::newRow("HTTP/2") << true;
}

void BundleResourceRequestTest::interruptedTransferResumesWithRange() {
    QFETCH(bool, http2);
    const PackFixture::Files files = {
        {QStringLiteral("Long.mp4"), PackFixture::patternedBytes(1 << 20, 7)}};
    const PackManifest manifest =
        PackFixture::publish(served(), QStringLiteral("Video"), QStringLiteral("v1"), files);
    NginxServer server(served());
    // At 256 KiB a second the file of 1 MiB takes about four seconds, which leaves time to stop
    // the server in the middle of it.
    server.setServerDirectives(QStringLiteral("location /Video/v1/ { limit_rate 256k; }"));
    if (http2)
        server.enableHttp2();
    QVERIFY(server.start());
    PackFetchSettings settings = settingsFor(server, http2);
    // Several attempts, 100 ms apart, so that the ones refused while nginx restarts do not use up
    // the limit.
    settings.retryLimit = 6;
    settings.retryDelay = 100ms;
    settings.stallTimeout = 2s;
    auto request = BundleResourceRequest::initWithTags({QStringLiteral("Video")}, settings);
    auto recorder = std::make_shared<ProgressRecorder>();
    request->progress()->addObserver(recorder, QStringLiteral("fractionCompleted"),
                                     KeyValueObservingOptionNew | KeyValueObservingOptionInitial,
                                     nullptr);
    const auto completion = begin(request);
    // A fifth of the file has come by now, so there is something to resume from; the check on the
    // first byte of the resumed range below relies on this mark. The handler must not have been
    // called yet, or the restart would interrupt nothing.
    QTRY_VERIFY_WITH_TIMEOUT(request->progress()->fractionCompleted() >= 0.2, fetchTimeout);
    QCOMPARE(completion->calls(), 0);
    server.stop();
    QVERIFY(server.start());

    QVERIFY(waitFor(*completion));
    QCOMPARE(completion->code(), std::nullopt);
    verifyInstalled(*request, manifest);
    QVERIFY2(isMonotoneToOne(recorder->fractions()), "progress went back or did not end at 1.0");
    // nginx does not log the transfer its shutdown cut short; the resumed one comes last.
    QTRY_VERIFY_WITH_TIMEOUT(!requestsUnder(server, QStringLiteral("/Video/v1/")).isEmpty(),
                             fetchTimeout);
    const QString resumed = requestsUnder(server, QStringLiteral("/Video/v1/")).last();
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral(" 206 \"bytes=(\\d+)-\" (\\d+)$")).match(resumed);
    QVERIFY2(match.hasMatch(), qPrintable(resumed));
    // The resumed range must start no earlier than the fifth seen before the restart, at byte
    // 209'715, and bring exactly the rest. Resumed at byte 300'000, for example, nginx must have
    // sent 1'048'576 - 300'000 = 748'576 bytes.
    const qint64 from = match.captured(1).toLongLong();
    QVERIFY(from >= (1 << 20) / 5);
    QCOMPARE(match.captured(2).toLongLong(), (1 << 20) - from);
}

void BundleResourceRequestTest::largeFileComesInRangesAtOnce_data() {
    QTest::addColumn<bool>("http2"); // the server offers HTTP/2; large files still come over 1.1
    QTest::newRow("HTTP/1.1") << false;
    QTest::newRow("HTTP/2 offered") << true;
}

// A large file comes in two ranges at once, the second of which the server sends slowly: once the
// first has come, its lane takes over half of what the slow one has left, and so on, until the
// file is whole; each byte is written once, where it belongs.
void BundleResourceRequestTest::largeFileComesInRangesAtOnce() {
    QFETCH(bool, http2);
    constexpr qint64 size = 2 << 20;
    const PackFixture::Files files = {
        {QStringLiteral("Long.mp4"), PackFixture::patternedBytes(size, 11)}};
    const PackManifest manifest =
        PackFixture::publish(served(), QStringLiteral("Video"), QStringLiteral("v1"), files);
    NginxServer server(served());
    // Only the request for exactly the second half is slowed. At 64 KiB a second its 1 MiB would
    // take 16 seconds; a range that starts elsewhere comes at full speed, so taking over parts of
    // the slow half pays.
    server.setServerDirectives(QStringLiteral(
        "location /Video/v1/ { if ($http_range = \"bytes=1048576-\") { set $limit_rate 64k; } }"));
    if (http2)
        server.enableHttp2();
    QVERIFY(server.start());
    PackFetchSettings settings = settingsFor(server, http2);
    // The file of 2 MiB is far above 64 KiB and so counts as large. Two segments make 1 MiB each,
    // above the 256 KiB minimum, and the slow one may be split further as long as the parts keep
    // to smallestSplit.
    settings.largestSmallFile = 64 << 10;
    settings.segmentsPerFile = 2;
    settings.smallestSegment = 256 << 10;
    settings.smallestSplit = 64 << 10;
    auto request = BundleResourceRequest::initWithTags({QStringLiteral("Video")}, settings);
    auto recorder = std::make_shared<ProgressRecorder>();
    request->progress()->addObserver(recorder, QStringLiteral("fractionCompleted"),
                                     KeyValueObservingOptionNew | KeyValueObservingOptionInitial,
                                     nullptr);
    const auto completion = begin(request);
    QVERIFY(waitFor(*completion));
    QCOMPARE(completion->code(), std::nullopt);
    verifyInstalled(*request, manifest);
    QVERIFY2(isMonotoneToOne(recorder->fractions()), "progress went back or did not end at 1.0");
    // Three requests at least: the two halves and one part split off the slow half. The number
    // beyond that depends on timing, so it is left open.
    QTRY_VERIFY2_WITH_TIMEOUT(requestsUnder(server, QStringLiteral("/Video/v1/")).size() >= 3,
                              qPrintable(server.accessLog().join(QStringLiteral("; "))),
                              fetchTimeout);
    const QStringList requests = requestsUnder(server, QStringLiteral("/Video/v1/"));
    const auto asked = [&](const QRegularExpression& pattern) {
        return std::any_of(requests.begin(), requests.end(),
                           [&](const QString& line) { return pattern.match(line).hasMatch(); });
    };
    const QString all = requests.join(QStringLiteral("; "));
    QVERIFY2(asked(QRegularExpression(QStringLiteral(" 206 \"bytes=0-1048575\" 1048576$"))),
             qPrintable(all));
    // For the slow half it is enough that it was asked for. How many bytes nginx logs for it
    // depends on when its remainder was taken over, so neither status nor size is fixed here.
    QVERIFY2(asked(QRegularExpression(QStringLiteral(" \"bytes=1048576-\" "))), qPrintable(all));
    // A later part of the slow range, asked for on the lane the first range gave back.
    const QRegularExpression splitOff(QStringLiteral(" 206 \"bytes=(\\d+)-\\d*\" "));
    // The comparison is strict, so the slow half itself, which starts at exactly 1'048'576, does
    // not count as a part split off.
    QVERIFY2(std::any_of(requests.begin(), requests.end(),
                         [&](const QString& line) {
                             const QRegularExpressionMatch match = splitOff.match(line);
                             return match.hasMatch() && match.captured(1).toLongLong() > (1 << 20);
                         }),
             qPrintable(all));
}

// Many small files over HTTP/1.1 come many at once, some waiting on a connection behind another's
// response: a server restart cuts them all, those in flight and those queued behind, and every
// one is asked for again until the pack is whole.
void BundleResourceRequestTest::smallFilesQueuedOnConnectionsSurviveARestart() {
    PackFixture::Files files;
    // Sizes from 40'000 to 40'063 bytes with a seed each, so no two files are alike and a response
    // matched to the wrong file would fail its digest. At 32 KiB a second each takes more than a
    // second, so many are under way when the server stops.
    for (int index = 0; index < 64; ++index)
        files.push_back({QStringLiteral("Part%1.mp3").arg(index),
                         PackFixture::patternedBytes(40'000 + index, index)});
    const PackManifest manifest =
        PackFixture::publish(served(), QStringLiteral("Video"), QStringLiteral("v1"), files);
    NginxServer server(served());
    server.setServerDirectives(QStringLiteral("location /Video/v1/ { limit_rate 32k; }"));
    QVERIFY(server.start());
    PackFetchSettings settings = settingsFor(server.url());
    settings.retryLimit = 6;
    settings.retryDelay = 100ms;
    auto request = BundleResourceRequest::initWithTags({QStringLiteral("Video")}, settings);
    const auto completion = begin(request);
    // At a fifth of about 2.5 MB some files are likely to have come while others are in flight or
    // still waiting, which is the mixture the restart should hit.
    QTRY_VERIFY_WITH_TIMEOUT(request->progress()->fractionCompleted() >= 0.2, fetchTimeout);
    QCOMPARE(completion->calls(), 0);
    server.stop();
    QVERIFY(server.start());

    QVERIFY(waitFor(*completion));
    QVERIFY2(completion->code() == std::nullopt, qPrintable(completion->description()));
    verifyInstalled(*request, manifest);
}

void BundleResourceRequestTest::partialFileFollowsTheRangeRules_data() {
    QTest::addColumn<bool>("damagedPartial");
    QTest::addColumn<QString>("directives");
    QTest::addColumn<QStringList>("statuses");
    // Each row lists the statuses of the file's requests in order. The partial holds 120'000 of
    // 300'000 bytes; when it is intact and the server honours the range, one 206 with the other
    // 180'000 completes the file.
    QTest::newRow("206 from the partial's end: appended")
        << false << QString() << QStringList{QStringLiteral("206")};
    // The damage can't be seen until the digest of the completed file is wrong. By then the range
    // has been used, so a second request without one fetches the whole file.
    QTest::newRow("damaged partial: appended, then fetched whole")
        << true << QString() << QStringList{QStringLiteral("206"), QStringLiteral("200")};
    QTest::newRow("200: the file starts over")
        << false << QStringLiteral("location /Video/ { max_ranges 0; }")
        << QStringList{QStringLiteral("200")};
    // nginx refuses just the requests that carry a Range. The second one carries none, since the
    // partial is gone, and gets a 200.
    QTest::newRow("416: the partial is discarded")
        << false << QStringLiteral("location /Video/ { if ($http_range) { return 416; } }")
        << QStringList{QStringLiteral("416"), QStringLiteral("200")};
    // The proxy asks its origin for the whole file whatever the client asked: the 206 that
    // comes back starts at byte 0, not where the partial file ends.
    QTest::newRow("206 from elsewhere: the partial is discarded")
        << false
        << QStringLiteral("location /Video/v1/ { proxy_set_header Range \"bytes=0-\"; "
                          "proxy_pass http://127.0.0.1:$server_port/origin$uri; }\n"
                          "location /origin/ { alias %1/; }")
        << QStringList{QStringLiteral("206"), QStringLiteral("206")};
}

void BundleResourceRequestTest::partialFileFollowsTheRangeRules() {
    QFETCH(bool, damagedPartial);
    QFETCH(QString, directives);
    QFETCH(QStringList, statuses);
    const QByteArray contents = PackFixture::patternedBytes(300'000, 9);
    const PackManifest manifest =
        PackFixture::publish(served(), QStringLiteral("Video"), QStringLiteral("v1"),
                             {{QStringLiteral("KelChapter2.mp4"), contents}});
    // The first 120'000 bytes are placed where an interrupted fetch of v1 would have left them,
    // before any request is made.
    QByteArray partial = contents.left(120'000);
    if (damagedPartial)
        partial[500] = static_cast<char>(partial[500] ^ 1);
    PackFixture::writeFile(packsDirectory() + QStringLiteral("/Video/.staging/v1/KelChapter2.mp4"),
                           partial);

    NginxServer server(served());
    // Just the proxy row has a placeholder, for the folder its origin location serves from.
    // QString::arg warns when a string has none, so the other rows are passed on as they are.
    server.setServerDirectives(directives.contains(QStringLiteral("%1")) ? directives.arg(served())
                                                                         : directives);
    QVERIFY(server.start());
    auto request = makeRequest(QStringLiteral("Video"), server.url());
    auto recorder = std::make_shared<ProgressRecorder>();
    request->progress()->addObserver(recorder, QStringLiteral("fractionCompleted"),
                                     KeyValueObservingOptionNew, nullptr);
    const auto completion = begin(request);
    QVERIFY(waitFor(*completion));
    QCOMPARE(completion->code(), std::nullopt);
    verifyInstalled(*request, manifest);
    // Progress starts at the share already on disk and never goes back, even when it is thrown
    // away.
    const std::vector<double> fractions = recorder->fractions();
    // The first value reported must already contain the partial: 120'000 / 300'000 = 0.4. The
    // observer is added without the Initial option, so no 0.0 from before the fetch comes first.
    QVERIFY(!fractions.empty() && fractions.front() >= 0.4);
    QVERIFY(isMonotoneToOne(fractions));
    QTRY_COMPARE_WITH_TIMEOUT(statusesUnder(server, QStringLiteral("/Video/v1/")), statuses,
                              fetchTimeout);
    // Whatever the server does with it, the first request must ask for the range that starts where
    // the partial ends.
    QVERIFY(requestsUnder(server, QStringLiteral("/Video/v1/"))
                .first()
                .contains(QStringLiteral("\"bytes=120000-\"")));
}

void BundleResourceRequestTest::hostileManifestWritesNothing_data() {
    QTest::addColumn<QByteArray>("manifest");
    // A well-formed digest, so that in the rows on names and sizes nothing but the named field is
    // wrong. The letter g in the last row is no hexadecimal digit.
    const QByteArray sha = QByteArray(64, 'a');
    const auto withFile = [&sha](const QByteArray& name, const QByteArray& size,
                                 const QByteArray& digest) {
        return "{\"format\":1,\"tag\":\"Video\",\"version\":\"v1\",\"files\":[{\"name\":\"" + name +
               "\",\"size\":" + size + ",\"sha256\":\"" + (digest.isNull() ? sha : digest) +
               "\"}]}";
    };
    QTest::newRow("not JSON") << QByteArrayLiteral("{\"format\":1,");
    QTest::newRow("name climbing out") << withFile("../../escape.mp4", "10", {});
    QTest::newRow("name with a separator") << withFile("sub/KelChapter2.mp4", "10", {});
    QTest::newRow("version climbing out")
        << QByteArray("{\"format\":1,\"tag\":\"Video\",\"version\":\"..\",\"files\":[]}");
    QTest::newRow("negative size") << withFile("KelChapter2.mp4", "-1", {});
    QTest::newRow("absurd size") << withFile("KelChapter2.mp4", "1e300", {});
    QTest::newRow("bad sha256") << withFile("KelChapter2.mp4", "10", QByteArray(64, 'g'));
}

void BundleResourceRequestTest::hostileManifestWritesNothing() {
    QFETCH(QByteArray, manifest);
    PackFixture::writeManifest(served(), QStringLiteral("Video"), manifest);
    PackFixture::writeFile(served() + QStringLiteral("/Video/v1/KelChapter2.mp4"),
                           QByteArray(10, 'x'));
    NginxServer server(served());
    QVERIFY(server.start());
    auto request = makeRequest(QStringLiteral("Video"), server.url());
    const auto completion = begin(request);
    QVERIFY(waitFor(*completion));
    QCOMPARE(completion->code(), std::optional<qint64>(InvalidManifest));
    // The manifest has to be refused before the cache is touched. The file it names is really
    // there on the server, and the count of one request shows that it was never asked for.
    QVERIFY2(!QFileInfo::exists(m_home->cachePath()), "something was written to the cache");
    QVERIFY(!QFileInfo::exists(m_home->path() + QStringLiteral("/escape.mp4")));
    QTRY_COMPARE_WITH_TIMEOUT(requestsUnder(server, QStringLiteral("/Video/")).size(), 1,
                              fetchTimeout);
}

// Someone who can write to the cache plants a link where Kel stages a file or a folder: Kel
// removes the link and fetches anew, never writing, truncating or deleting through it.
void BundleResourceRequestTest::linksInTheStagingFolderAreNeverFollowed_data() {
    QTest::addColumn<QString>("link");   // relative to the tag folder
    QTest::addColumn<QString>("target"); // relative to a folder outside the cache
    QTest::newRow("a staged file")
        << QStringLiteral(".staging/v1/KelChapter2.mp4") << QStringLiteral("v1/KelChapter2.mp4");
    QTest::newRow("the version's staging folder")
        << QStringLiteral(".staging/v1") << QStringLiteral("v1");
    // Here the link lies in the staging folder of a version that is not being fetched. Clearing it
    // away must remove the link and leave the folder it points to.
    QTest::newRow("another version's staging folder")
        << QStringLiteral(".staging/v0") << QStringLiteral("v1");
    QTest::newRow("the staging folder") << QStringLiteral(".staging") << QString();
}

void BundleResourceRequestTest::linksInTheStagingFolderAreNeverFollowed() {
    QFETCH(QString, link);
    QFETCH(QString, target);
    const PackManifest manifest =
        PackFixture::publish(served(), QStringLiteral("Video"), QStringLiteral("v1"), threeFiles);
    NginxServer server(served());
    QVERIFY(server.start());
    QTemporaryDir outside;
    QVERIFY(outside.isValid());
    const QByteArray precious("a file of the family's, outside the cache");
    // The outside file has the same name as a staged one, so writing through a link at any of the
    // three folder levels would land on it.
    PackFixture::writeFile(outside.filePath(QStringLiteral("v1/KelChapter2.mp4")), precious);
    const QString linkPath = packsDirectory() + QStringLiteral("/Video/") + link;
    // Just the parent is created: the last part of the path has to be free for the link.
    QVERIFY(QDir().mkpath(QFileInfo(linkPath).path()));
    QVERIFY(QFile::link(QDir::cleanPath(outside.filePath(target)), linkPath));

    auto request = makeRequest(QStringLiteral("Video"), server.url());
    const auto completion = begin(request);
    QVERIFY(waitFor(*completion));
    QCOMPARE(completion->code(), std::nullopt);
    // The outside folder must still hold this one file with its old contents. An extra file would
    // mean that Kel wrote through the link, a missing one that it deleted through it.
    QCOMPARE(filesBelow(outside.path()), QStringList{QStringLiteral("v1/KelChapter2.mp4")});
    QCOMPARE(PackFixture::sha256OfFile(outside.filePath(QStringLiteral("v1/KelChapter2.mp4"))),
             PackFixture::sha256(precious));
    verifyInstalled(*request, manifest);
    const QString installed = packsDirectory() + QStringLiteral("/Video/v1");
    QVERIFY(!QFileInfo(installed).isSymLink());
    // The digests checked above would also match if an installed name were a link to a good file,
    // so each entry is looked at itself.
    for (const PackManifest::File& file : manifest.files) {
        const QFileInfo info(installed + QLatin1Char('/') + file.name);
        QVERIFY2(info.isFile() && !info.isSymLink(),
                 qPrintable(file.name + QStringLiteral(" is not a file")));
    }
}

void BundleResourceRequestTest::twoRequestsAtOnceShareOneInstall() {
    const PackManifest manifest =
        PackFixture::publish(served(), QStringLiteral("Video"), QStringLiteral("v1"), threeFiles);
    NginxServer server(served());
    // At 1 MiB a second the largest file takes about a fifth of a second, so the second request
    // begins while the first one's fetch is still running.
    server.setServerDirectives(QStringLiteral("location /Video/v1/ { limit_rate 1m; }"));
    QVERIFY(server.start());
    auto first = makeRequest(QStringLiteral("Video"), server.url());
    auto second = makeRequest(QStringLiteral("Video"), server.url());
    const auto firstCompletion = begin(first);
    const auto secondCompletion = begin(second);
    QVERIFY(waitFor(*firstCompletion));
    QVERIFY(waitFor(*secondCompletion));
    QCOMPARE(firstCompletion->code(), std::nullopt);
    QCOMPARE(secondCompletion->code(), std::nullopt);
    verifyInstalled(*first, manifest);
    verifyInstalled(*second, manifest);
    QCOMPARE(second->progress()->fractionCompleted(), 1.0);
    QCOMPARE(QDir(packsDirectory() + QStringLiteral("/Video"))
                 .entryList(QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("v1")});
    // Three and not six: the second request must not fetch the files again.
    QTRY_COMPARE_WITH_TIMEOUT(requestsUnder(server, QStringLiteral("/Video/v1/")).size(), 3,
                              fetchTimeout);
}

void BundleResourceRequestTest::anotherProcessInstallingIsWaitedFor() {
    const PackManifest manifest =
        PackFixture::publish(served(), QStringLiteral("Video"), QStringLiteral("v1"), threeFiles);
    NginxServer server(served());
    QVERIFY(server.start());
    QVERIFY(QDir().mkpath(packsDirectory() + QStringLiteral("/Video")));
    const QString lockPath = packsDirectory() + QStringLiteral("/Video/.lock");
    // The test plays the other process: it takes the same lock file through a QLockFile of its
    // own, before the request begins.
    QLockFile otherProcess(lockPath);
    QVERIFY(otherProcess.tryLock(0));
    // Installing for a while already: a lock is not abandoned for its age while its owner lives.
    backdateByAMinute(lockPath);
    FileSystemEvents readsOfTheLock(lockPath, IN_OPEN | IN_CLOSE);
    QVERIFY(readsOfTheLock.isWatching());

    auto request = makeRequest(QStringLiteral("Video"), server.url());
    const auto completion = begin(request);
    // Each look at the lock reads it once or twice, an open and a close each: by the tenth event
    // the fetch has found it held twice at least, and is looking again.
    QTRY_VERIFY_WITH_TIMEOUT(readsOfTheLock.seen() >= 10 || completion->calls() > 0, fetchTimeout);
    // The wait above also ends when the completion is called, so that a fetch that ignores the
    // lock fails here at once and not after the full timeout.
    QCOMPARE(completion->calls(), 0);
    // The manifest may be read without the lock; the files may not. After the unlock the same
    // request must go on by itself and install the version.
    QTRY_COMPARE_WITH_TIMEOUT(requestsUnder(server, QStringLiteral("/Video/manifest.json")).size(),
                              1, fetchTimeout);
    QCOMPARE(requestsUnder(server, QStringLiteral("/Video/v1/")).size(), 0);

    otherProcess.unlock();
    QVERIFY(waitFor(*completion));
    QCOMPARE(completion->code(), std::nullopt);
    verifyInstalled(*request, manifest);
}

// A process stopped while it holds the lock (SIGSTOP) lives, so its lock is never abandoned: the
// wait for it is bounded all the same, and the request ends with an error it can try again after.
void BundleResourceRequestTest::aLockHeldLongerThanThePatienceEndsTheWait() {
    PackFixture::publish(served(), QStringLiteral("Video"), QStringLiteral("v1"), threeFiles);
    NginxServer server(served());
    QVERIFY(server.start());
    QVERIFY(QDir().mkpath(packsDirectory() + QStringLiteral("/Video")));
    QLockFile otherProcess(packsDirectory() + QStringLiteral("/Video/.lock"));
    QVERIFY(otherProcess.tryLock(0));

    PackFetchSettings settings = settingsFor(server.url());
    // Far below the fetch timeout, so the wait ends by this limit while the lock is still held.
    settings.lockPatience = 300ms;
    auto request = BundleResourceRequest::initWithTags({QStringLiteral("Video")}, settings);
    LogRecorder log("kel.packs");
    const auto completion = begin(request);
    QVERIFY(waitFor(*completion));
    QCOMPARE(completion->code(), std::optional<qint64>(CacheBusy));
    // One line, although the lock is looked at again and again during the wait.
    QCOMPARE(log.count(QRegularExpression(QStringLiteral("^waiting for another process"))), 1);
    QCOMPARE(
        log.count(QRegularExpression(QStringLiteral("^fetching the Video pack failed: .*lock"))),
        1);
    QCOMPARE(versionFolders(), QStringList());
    QCOMPARE(requestsUnder(server, QStringLiteral("/Video/v1/")).size(), 0);
    QVERIFY(otherProcess.isLocked());
}

void BundleResourceRequestTest::lockLeftEmptyByAKilledProcessIsCleared_data() {
    QTest::addColumn<qint64>("secondsFromNow");
    QTest::newRow("a minute ago") << qint64(-60);
    QTest::newRow("just now") << qint64(0);
    // A file from the future has a negative age, so a rule that clears empty locks just when they
    // are old enough would wait for two hours here.
    QTest::newRow("two hours ahead, the clock set back since") << qint64(2 * 3600);
}

// A process killed between creating the lock file and writing its id into it.
void BundleResourceRequestTest::lockLeftEmptyByAKilledProcessIsCleared() {
    QFETCH(qint64, secondsFromNow);
    const PackManifest manifest =
        PackFixture::publish(served(), QStringLiteral("Video"), QStringLiteral("v1"), threeFiles);
    const QString lockPath = packsDirectory() + QStringLiteral("/Video/.lock");
    // An empty lock file names no owner, so nobody can be asked whether it still lives.
    PackFixture::writeFile(lockPath, QByteArray());
    redate(lockPath, secondsFromNow);

    // Besides keeping the warning out of the output, this makes the test fail if the message never
    // comes, so it also proves that the lock was removed on purpose.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("removed the abandoned lock .*")));
    auto request = makeRequest(QStringLiteral("Video"), QUrl::fromLocalFile(served()));
    const auto completion = begin(request);
    QVERIFY(waitFor(*completion));
    QCOMPARE(completion->code(), std::nullopt);
    verifyInstalled(*request, manifest);
}

void BundleResourceRequestTest::beginningAgainJoinsTheFirstCall() {
    const PackManifest manifest =
        PackFixture::publish(served(), QStringLiteral("Video"), QStringLiteral("v1"), threeFiles);
    auto request = makeRequest(QStringLiteral("Video"), QUrl::fromLocalFile(served()));
    // Two calls at the beginning of the same request, and a third once it has completed. Each
    // handler must be called, and each just once.
    const auto first = begin(request);
    const auto second = begin(request);
    QVERIFY(waitFor(*first));
    QVERIFY(waitFor(*second));
    const auto late = begin(request);
    QVERIFY(waitFor(*late));
    QVERIFY(waitUntilLetGo(first));
    QVERIFY(waitUntilLetGo(second));
    QVERIFY(waitUntilLetGo(late));
    QCOMPARE(first->calls(), 1);
    QCOMPARE(second->calls(), 1);
    QCOMPARE(late->calls(), 1);
    QCOMPARE(late->code(), std::nullopt);
    verifyInstalled(*request, manifest);
}

void BundleResourceRequestTest::completionsAreLetGoOnTheMainThread_data() {
    QTest::addColumn<bool>("alreadyCompleted");
    QTest::newRow("called when the fetch ends") << false;
    QTest::newRow("called on a request already completed") << true;
}

void BundleResourceRequestTest::completionsAreLetGoOnTheMainThread() {
    QFETCH(bool, alreadyCompleted);
    PackFixture::publish(served(), QStringLiteral("Video"), QStringLiteral("v1"), threeFiles);
    auto request = makeRequest(QStringLiteral("Video"), QUrl::fromLocalFile(served()));
    if (alreadyCompleted)
        QVERIFY(waitFor(*begin(request)));
    // The completion is the screen's only hold, and it is called on the download thread.
    auto [screen, destroyedOn] = ScreenStandIn::make();
    const auto completion = std::make_shared<Completion>();
    request->beginAccessingResourcesWithCompletionHandler(
        [completion, screen = std::move(screen)](const std::optional<Error>& error) {
            completion->record(error);
        });
    QVERIFY(waitFor(*completion));
    QVERIFY(completion->thread() != QThread::currentThread());
    // Null until the screen is destroyed. The wait processes events, which the main thread needs
    // in order to run the release posted to it.
    QTRY_VERIFY_WITH_TIMEOUT(destroyedOn->load() != nullptr, fetchTimeout);
    QCOMPARE(destroyedOn->load(), QThread::currentThread());
}

void BundleResourceRequestTest::freeSpaceShortGives4992() {
    // The folder has to exist for QStorageInfo to find the disk it lies on.
    QVERIFY(QDir().mkpath(m_home->cachePath()));
    const qint64 free = QStorageInfo(m_home->cachePath()).bytesAvailable();
    // One GiB above what is free, so that space given back by other programs while the test runs
    // does not make the pack fit.
    const qint64 declared = free + (qint64(1) << 30);
    if (declared > PackManifest::maximumPackSize)
        QSKIP("this disk has more free space than a pack can be large");
    PackManifest manifest;
    manifest.tag = QStringLiteral("Video");
    manifest.version = QStringLiteral("v1");
    manifest.files = {{QStringLiteral("Huge.mp4"), declared, QByteArray(64, 'a')}};
    PackFixture::writeManifest(served(), QStringLiteral("Video"), manifest.toJson());
    NginxServer server(served());
    QVERIFY(server.start());

    auto request = makeRequest(QStringLiteral("Video"), server.url());
    const auto completion = begin(request);
    QVERIFY(waitFor(*completion));
    QCOMPARE(completion->code(), std::optional<qint64>(OutOfSpace));
    verifyNothingInstalled(QStringLiteral("Video"));
    // The manifest alone was asked for: the lack of space is found before any file is fetched.
    QTRY_COMPARE_WITH_TIMEOUT(requestsUnder(server, QStringLiteral("/Video/")).size(), 1,
                              fetchTimeout);
}

void BundleResourceRequestTest::diskFillingDuringTheFetchGives4992() {
    if (geteuid() != 0)
        QSKIP("mounting a small file system as the cache needs root");
    // 3 MiB fit on the 4 MiB file system, so the check before the fetch passes and the shortage
    // arises while the file comes in.
    const PackFixture::Files files = {
        {QStringLiteral("Long.mp4"), PackFixture::patternedBytes(3 << 20, 11)}};
    PackFixture::publish(served(), QStringLiteral("Video"), QStringLiteral("v1"), files);
    QVERIFY(QDir().mkpath(packsDirectory()));
    const QByteArray mountPoint = QFile::encodeName(packsDirectory());
    if (::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=4m") != 0)
        QSKIP("cannot mount a tmpfs here");
    // MNT_DETACH takes the mount away even while files on it are open. The guard runs when the
    // test returns, also from a failed check, and so before cleanup removes the folder.
    const auto unmount = qScopeGuard([&] { ::umount2(mountPoint.constData(), MNT_DETACH); });

    NginxServer server(served());
    server.setServerDirectives(QStringLiteral("location /Video/v1/ { limit_rate 1m; }"));
    QVERIFY(server.start());
    auto request = makeRequest(QStringLiteral("Video"), server.url());
    const auto completion = begin(request);
    // The fetch must be past its check of the free space and writing before the disk is filled. At
    // 1 MiB a second about three seconds remain for that.
    QTRY_VERIFY_WITH_TIMEOUT(request->progress()->fractionCompleted() > 0.05, fetchTimeout);
    {
        // Another program takes what is left of the disk.
        QFile filler(packsDirectory() + QStringLiteral("/filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        // Blocks of 64 KiB are written until one no longer goes in whole, which is when the disk
        // is full.
        const QByteArray block(64 << 10, 'f');
        while (filler.write(block) == block.size()) {
        }
    }
    QVERIFY(waitFor(*completion));
    QCOMPARE(completion->code(), std::optional<qint64>(OutOfSpace));
    QVERIFY(!pathInBundle(*request, QStringLiteral("Long.mp4")));
    verifyNothingInstalled(QStringLiteral("Video"));
}

void BundleResourceRequestTest::unknownFreeSpaceFetchesAnyway_data() {
    QTest::addColumn<bool>("smallDisk");
    QTest::addColumn<std::optional<qint64>>("code");
    QTest::newRow("room on the disk") << false << std::optional<qint64>();
    QTest::newRow("disk too small: full during the fetch")
        << true << std::optional<qint64>(OutOfSpace);
}

void BundleResourceRequestTest::unknownFreeSpaceFetchesAnyway() {
    QFETCH(bool, smallDisk);
    QFETCH(std::optional<qint64>, code);
    const PackFixture::Files files = {
        {QStringLiteral("Long.mp4"), PackFixture::patternedBytes(6 << 20, 12)}};
    const PackManifest manifest =
        PackFixture::publish(served(), QStringLiteral("Video"), QStringLiteral("v1"), files);
    QVERIFY(QDir().mkpath(packsDirectory()));
    const QByteArray mountPoint = QFile::encodeName(packsDirectory());
    // The guard is set up before the mount is tried, so it needs to know whether there is anything
    // to unmount: QSKIP and failed checks return from here too.
    bool mounted = false;
    const auto unmount = qScopeGuard([&] {
        if (mounted)
            ::umount2(mountPoint.constData(), MNT_DETACH);
    });
    if (smallDisk) {
        if (geteuid() != 0)
            QSKIP("mounting a small file system as the cache needs root");
        // The file of 6 MiB can't fit into 4 MiB. With the free space unknown, this is noticed by
        // a write that fails, and it must end with the same code as a shortage known beforehand.
        mounted = ::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=4m") == 0;
        if (!mounted)
            QSKIP("cannot mount a tmpfs here");
    }
    NginxServer server(served());
    QVERIFY(server.start());
    PackFetchSettings settings = settingsFor(server.url());
    // A file system that cannot tell its free space.
    settings.freeSpace = [](const QString&) { return std::optional<qint64>(); };
    QTest::ignoreMessage(QtInfoMsg,
                         QRegularExpression(QStringLiteral("free space for the Video pack cannot "
                                                           "be known; fetching it all the same")));
    auto request = BundleResourceRequest::initWithTags({QStringLiteral("Video")}, settings);
    const auto completion = begin(request);
    QVERIFY(waitFor(*completion));
    QVERIFY2(completion->code() == code, qPrintable(completion->description()));
    if (code) {
        QVERIFY(!pathInBundle(*request, QStringLiteral("Long.mp4")));
        verifyNothingInstalled(QStringLiteral("Video"));
    } else {
        verifyInstalled(*request, manifest);
    }
}

void BundleResourceRequestTest::newerVersionThatFailsLeavesTheInstalledOneServing_data() {
    QTest::addColumn<bool>("damagedFile");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no room for it: 4992") << false << QStringLiteral("more bytes; 1000 are free");
    QTest::newRow("a damaged file") << true << QStringLiteral("SHA-256 differs from the manifest");
}

void BundleResourceRequestTest::newerVersionThatFailsLeavesTheInstalledOneServing() {
    QFETCH(bool, damagedFile);
    QFETCH(QString, reason);
    const PackManifest installed =
        PackFixture::publish(served(), QStringLiteral("Video"), QStringLiteral("v1"), threeFiles);
    NginxServer server(served());
    QVERIFY(server.start());
    QVERIFY(waitFor(*begin(makeRequest(QStringLiteral("Video"), server.url()))));

    PackFixture::Files newer = threeFiles;
    // Just KelChapter2.mp4 differs in v2, with 210'000 bytes in place of 200'000, so that is the
    // file to damage in the second row.
    newer[0].second = PackFixture::patternedBytes(210'000, 5);
    PackFixture::publish(served(), QStringLiteral("Video"), QStringLiteral("v2"), newer);
    PackFetchSettings settings = settingsFor(server.url());
    if (damagedFile) {
        QByteArray damaged = newer[0].second;
        damaged[1000] = static_cast<char>(damaged[1000] ^ 0x01);
        PackFixture::writeFile(served() + QStringLiteral("/Video/v2/KelChapter2.mp4"), damaged);
    } else {
        // The pack is told that 1000 bytes are free, far fewer than v2 needs; the log line must
        // name this figure as the reason.
        settings.freeSpace = [](const QString&) { return std::optional<qint64>(1000); };
    }
    // Not a warning: the child still gets the chapters, and the reason is told at info level.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("pack failed")));
    // The test fails if this line never comes, so the reason given in the row is checked here,
    // while the recorder below is used to learn when the update has ended.
    QTest::ignoreMessage(
        QtInfoMsg, QRegularExpression(QStringLiteral("^serving the installed version v1 of the "
                                                     "Video pack, since fetching the current "
                                                     "one failed: .*") +
                                      QRegularExpression::escape(reason)));
    LogRecorder log("kel.packs");
    auto request = BundleResourceRequest::initWithTags({QStringLiteral("Video")}, settings);
    const auto completion = begin(request);
    QVERIFY(waitFor(*completion));
    QVERIFY2(!completion->code(), qPrintable(completion->description()));
    verifyServes(*request, installed);
    // The update behind it fails, and says why.
    QTRY_COMPARE_WITH_TIMEOUT(
        log.count(QRegularExpression(QStringLiteral("^serving the installed version v1"))), 1,
        fetchTimeout);
    // Checked again now that the update is over: v1 still serves, and neither a folder of v2 nor a
    // staging or trash folder is left.
    verifyInstalled(*request, installed);
    QCOMPARE(versionFolders(), QStringList{QStringLiteral("v1")});
    QCOMPARE(dotFolders(), QStringList());
}

void BundleResourceRequestTest::httpsAndRedirects_data() {
    QTest::addColumn<QString>("tag");
    QTest::addColumn<bool>("overHttps");
    QTest::addColumn<std::optional<qint64>>("code");
    QTest::newRow("https") << QStringLiteral("Video") << true << std::optional<qint64>();
    QTest::newRow("one redirect within http")
        << QStringLiteral("Moved") << false << std::optional<qint64>();
    QTest::newRow("https redirected to http")
        << QStringLiteral("Insecure") << true << std::optional<qint64>(UnsafeRedirect);
    QTest::newRow("endless redirects")
        << QStringLiteral("Loop") << false << std::optional<qint64>(UnsafeRedirect);
}

void BundleResourceRequestTest::httpsAndRedirects() {
    QFETCH(QString, tag);
    QFETCH(bool, overHttps);
    QFETCH(std::optional<qint64>, code);
    PackFixture::publish(served(), QStringLiteral("Video"), QStringLiteral("v1"), threeFiles);
    // Moved is published below another folder, so its own address has nothing but the redirect.
    // Insecure is published in full: its fetch must fail for the step from https to http and not
    // for missing files.
    PackFixture::publish(served() + QStringLiteral("/elsewhere"), QStringLiteral("Moved"),
                         QStringLiteral("v1"), threeFiles);
    PackFixture::publish(served(), QStringLiteral("Insecure"), QStringLiteral("v1"), threeFiles);
    NginxServer server(served());
    server.enableHttps();
    // The placeholder takes the plain http port, so Insecure leads to the same server without
    // encryption. Loop sends its manifest's address back to itself.
    server.setServerDirectives(
        QStringLiteral("location /Moved/ { rewrite ^/Moved/(.*)$ /elsewhere/Moved/$1 redirect; }\n"
                       "location /Insecure/ { return 302 http://127.0.0.1:%1$request_uri; }\n"
                       "location /Loop/ { return 302 /Loop/manifest.json; }")
            .arg(server.port()));
    QVERIFY(server.start());
    QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
    // The default configuration is shared by the whole process. If it were not put back, later
    // tests would trust this certificate, and the row that expects an unsigned one to be refused
    // could pass the fetch.
    const QSslConfiguration saved = trusting;
    trusting.addCaCertificate(server.certificate());
    QSslConfiguration::setDefaultConfiguration(trusting);
    const auto restore = qScopeGuard([&] { QSslConfiguration::setDefaultConfiguration(saved); });

    auto request = makeRequest(tag, overHttps ? server.httpsUrl() : server.url());
    const auto completion = begin(request);
    QVERIFY(waitFor(*completion));
    QVERIFY2(completion->code() == code, qPrintable(completion->description()));
    QCOMPARE(pathInBundle(*request, QStringLiteral("KelChapter4.mp4")).has_value(), !code);
    // Both refused redirects are met at the manifest, before anything is written, so the cache
    // folder must not exist.
    if (code)
        QVERIFY(!QFileInfo::exists(m_home->cachePath()));
}

void BundleResourceRequestTest::extraCertificateAuthoritiesAreTrusted_data() {
    QTest::addColumn<QString>("caFile"); // in nginx's prefix; empty: none
    QTest::addColumn<bool>("http2Offered");
    QTest::addColumn<qint64>("largestSmallFile");
    QTest::addColumn<std::optional<qint64>>("code");
    // The default threshold, for the rows in which the split between small and large files plays
    // no part.
    const qint64 all = PackFetchSettings().largestSmallFile;
    QTest::newRow("the server's own, over HTTP/2")
        << QStringLiteral("server.crt") << true << all << std::optional<qint64>();
    // With the threshold at 150'001 bytes just KelChapter2.mp4, with its 200'000, lies above it;
    // the two others are small files, KelChapter3.mp4 by being exactly at the limit.
    QTest::newRow("the server's own, the largest file over HTTP/1.1 beside HTTP/2")
        << QStringLiteral("server.crt") << true << qint64(150'001) << std::optional<qint64>();
    QTest::newRow("the server's own, over HTTP/1.1")
        << QStringLiteral("server.crt") << false << all << std::optional<qint64>();
    QTest::newRow("none: a certificate no system authority signed")
        << QString() << true << all << std::optional<qint64>(NetworkUnavailable);
    // nginx.conf exists but holds no certificate. It must add no trust, and the fetch ends as it
    // does with no file named.
    QTest::newRow("a file that holds no certificate")
        << QStringLiteral("nginx.conf") << true << all << std::optional<qint64>(NetworkUnavailable);
    QTest::newRow("a file that is not there") << QStringLiteral("missing.pem") << true << all
                                              << std::optional<qint64>(NetworkUnavailable);
}

void BundleResourceRequestTest::extraCertificateAuthoritiesAreTrusted() {
    QFETCH(QString, caFile);
    QFETCH(bool, http2Offered);
    QFETCH(qint64, largestSmallFile);
    QFETCH(std::optional<qint64>, code);
    const PackManifest manifest =
        PackFixture::publish(served(), QStringLiteral("Video"), QStringLiteral("v1"), threeFiles);
    NginxServer server(served());
    if (http2Offered)
        server.enableHttp2();
    else
        server.enableHttps();
    QVERIFY(server.start());

    PackFetchSettings settings = settingsFor(server.httpsUrl());
    if (!caFile.isEmpty())
        settings.extraCaFile = server.prefix() + QLatin1Char('/') + caFile;
    settings.largestSmallFile = largestSmallFile;
    auto request = BundleResourceRequest::initWithTags({QStringLiteral("Video")}, settings);
    const auto completion = begin(request);
    QVERIFY(waitFor(*completion));
    QVERIFY2(completion->code() == code, qPrintable(completion->description()));
    if (code)
        verifyNothingInstalled(QStringLiteral("Video"));
    else
        verifyInstalled(*request, manifest);
}

void BundleResourceRequestTest::lanesOpenedAheadThatDieBeforeUseStillServe_data() {
    QTest::addColumn<bool>("installedBefore");
    // Nothing installed: someone waits, and the lanes open while the manifest trickles in.
    QTest::newRow("nothing installed") << false;
    // The installed version serves at once; the fetch behind it most often finds it current.
    QTest::newRow("a version installed") << true;
}

// The server speaks HTTP/1.1 alone and drops a connection that sends no request for 300 ms, while
// the manifest takes seconds: every connection the lanes opened ahead is gone before the files
// ask, and they come all the same, over connections of their own.
void BundleResourceRequestTest::lanesOpenedAheadThatDieBeforeUseStillServe() {
    QFETCH(bool, installedBefore);
    const QString tag = QStringLiteral("Video");
    PackFixture::publish(served(), tag, QStringLiteral("v1"), threeFiles);
    NginxServer server(served());
    server.enableHttps();
    // At 150 bytes a second the manifest takes seconds, while nginx drops a silent connection
    // after 300 ms. Connections opened when the manifest is asked for are therefore gone when the
    // files are due.
    server.setServerDirectives(
        QStringLiteral("client_header_timeout 300ms;\n"
                       "location = /Video/manifest.json { limit_rate 150; }"));
    QVERIFY(server.start());
    PackFetchSettings settings = settingsFor(server.httpsUrl());
    settings.extraCaFile = server.prefix() + QStringLiteral("/server.crt");
    if (installedBefore) {
        auto first = BundleResourceRequest::initWithTags({tag}, settings);
        const auto completion = begin(first);
        QVERIFY(waitFor(*completion));
        QVERIFY(!completion->code());
        // Its connections go with the server, so that the next manifest makes a new one.
        server.stop();
        QVERIFY(server.start());
    }
    const PackManifest manifest =
        PackFixture::publish(served(), tag, QStringLiteral("v2"), threeFiles);
    // Taken after the first install, so that drops from that fetch are not counted for the one
    // under test.
    const qsizetype dropsBefore = server.errorLog().count(QStringLiteral("client timed out"));

    auto request = BundleResourceRequest::initWithTags({tag}, settings);
    const auto completion = begin(request);
    QVERIFY(waitFor(*completion));
    QVERIFY2(!completion->code(), qPrintable(completion->description()));
    if (installedBefore) {
        // Served the installed version at once; the fetch behind it installs v2 without
        // connections ahead.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(packsDirectory() + QStringLiteral("/Video/v2")),
                                 20'000);
        // With a version installed nobody is waiting, so no connection may have been opened ahead,
        // and nginx had none to drop.
        QCOMPARE(server.errorLog().count(QStringLiteral("client timed out")), dropsBefore);
        // The request holds the version it was served, so the check against v2's manifest below
        // would not apply to it.
        return;
    }
    verifyInstalled(*request, manifest);
    // Shows that the case really arose: if no lane had been opened ahead and dropped, a successful
    // install would prove nothing here.
    QVERIFY2(server.errorLog().count(QStringLiteral("client timed out")) > dropsBefore,
             qPrintable(server.errorLog()));
}

void BundleResourceRequestTest::stalledTransferFails() {
    PackFixture::publish(served(), QStringLiteral("Video"), QStringLiteral("v1"), threeFiles);
    NginxServer server(served());
    // One byte a second leaves pauses far longer than the 300 ms of the stall timeout, so each
    // attempt is ended by it, and a retry limit of 1 keeps the test short.
    server.setServerDirectives(QStringLiteral("location /Video/v1/ { limit_rate 1; }"));
    QVERIFY(server.start());
    PackFetchSettings settings = settingsFor(server.url());
    settings.stallTimeout = 300ms;
    settings.retryLimit = 1;
    auto request = BundleResourceRequest::initWithTags({QStringLiteral("Video")}, settings);
    const auto completion = begin(request);
    QVERIFY(waitFor(*completion));
    QCOMPARE(completion->code(), std::optional<qint64>(TransferStalled));
    QVERIFY(!pathInBundle(*request, QStringLiteral("KelChapter2.mp4")));
    // Just the plain folders are looked at, since a failed transfer may leave its partial file in
    // staging to resume from.
    QCOMPARE(QDir(packsDirectory() + QStringLiteral("/Video"))
                 .entryList(QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList());
}

void BundleResourceRequestTest::samplePacksInstallIntact_data() {
    QTest::addColumn<QString>("tag");
    QTest::addColumn<bool>("fromNginx");
    QTest::addColumn<QStringList>("expected");
    const QStringList chapters{QStringLiteral("KelChapter2.mp4"), QStringLiteral("KelChapter3.mp4"),
                               QStringLiteral("KelChapter4.mp4")};
    const QStringList songs{QStringLiteral("Shake-the-Sky-Part-1.mp3"),
                            QStringLiteral("Wandering-With-Tumbleby.mp3"),
                            QStringLiteral("The-Song-of-the-Thistle-Gloop.mp3"),
                            QStringLiteral("Otter-Parade.mp3"),
                            QStringLiteral("Drifting-on-Moonlight.mp3"),
                            QStringLiteral("Keeper-of-Lanterns-Part-1.mp3"),
                            QStringLiteral("Stars-Over-Harbour.mp3"),
                            QStringLiteral("Blue-Morning.mp3")};
    QTest::newRow("Video, built-in content URL") << QStringLiteral("Video") << false << chapters;
    QTest::newRow("Video, from nginx") << QStringLiteral("Video") << true << chapters;
    QTest::newRow("Audio, built-in content URL") << QStringLiteral("Audio") << false << songs;
    QTest::newRow("Audio, from nginx") << QStringLiteral("Audio") << true << songs;
}

void BundleResourceRequestTest::samplePacksInstallIntact() {
    QFETCH(QString, tag);
    QFETCH(bool, fromNginx);
    QFETCH(QStringList, expected);
    loadBuildMainBundle();
    const QString samplePacks = QStringLiteral(KEL_TEST_BUNDLE_DIR "/packs");
    QFile manifestFile(samplePacks + QLatin1Char('/') + tag + QStringLiteral("/manifest.json"));
    QVERIFY(manifestFile.open(QIODevice::ReadOnly));
    // The parser returns either a manifest or something else in its place, so the alternative is
    // checked before std::get, which would throw on the wrong one.
    const auto parsed = PackManifest::fromJson(manifestFile.readAll(), tag);
    QVERIFY(std::holds_alternative<PackManifest>(parsed));
    const PackManifest manifest = std::get<PackManifest>(parsed);

    NginxServer server(samplePacks);
    std::shared_ptr<BundleResourceRequest> request;
    if (fromNginx) {
        QVERIFY(server.start());
        request = makeRequest(tag, server.url());
    } else {
        // A value inherited from the environment would take the place of the built-in address this
        // row is about.
        qunsetenv("KEL_CONTENT_URL");
        request = BundleResourceRequest::initWithTags({tag});
    }
    const auto completion = begin(request);
    QVERIFY(waitFor(*completion));
    QVERIFY2(!completion->code(), qPrintable(completion->description()));
    verifyInstalled(*request, manifest);
    // The loop above goes by the manifest and can't notice a file missing from it. This one goes
    // by the names the row expects.
    for (const QString& file : expected)
        QVERIFY2(pathInBundle(*request, file), qPrintable(file));
}

void BundleResourceRequestTest::quittingMidFetchLetsTheRequestGo() {
    PackFixture::publish(served(), QStringLiteral("Video"), QStringLiteral("v1"), threeFiles);
    NginxServer server(served());
    server.setServerDirectives(QStringLiteral("location /Video/v1/ { limit_rate 1; }"));
    QVERIFY(server.start());
    auto request = makeRequest(QStringLiteral("Video"), server.url());
    // Watches the request without keeping it alive.
    const std::weak_ptr<BundleResourceRequest> alive = request;
    // A completion that holds its request and a screen, as the resource manager's does.
    auto [screen, destroyedOn] = ScreenStandIn::make();
    // The handler holds the request and the request holds the handler, so the two keep each other
    // alive until the handler is let go. The test's own reference is dropped right after, which
    // leaves that cycle as the thing to break.
    request->beginAccessingResourcesWithCompletionHandler(
        [request, screen = std::move(screen)](const std::optional<Error>&) {});
    request.reset();
    // The staged file shows that the transfer has begun, and at one byte a second it can't end
    // before the worker is stopped.
    QTRY_VERIFY_WITH_TIMEOUT(
        QFileInfo::exists(packsDirectory() + QStringLiteral("/Video/.staging/v1/KelChapter2.mp4")),
        fetchTimeout);
    QVERIFY(!alive.expired());
    PackWorker::shared().stop();
    // No polling here: by the time stop() returns, the handler has been let go and the request
    // with it. The screen must have been destroyed on this thread, not on the download thread.
    QVERIFY2(alive.expired(), "the request outlived the download thread");
    QCOMPARE(destroyedOn->load(), QThread::currentThread());
}

// Without a GUI, so the tests run where there is no display; the event loop they wait in is that
// of a QCoreApplication.
QTEST_GUILESS_MAIN(BundleResourceRequestTest)
#include "BundleResourceRequestTest.moc"
