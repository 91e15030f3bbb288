/*
 * Runs checks of an installed pack against real files and a local nginx server, to show that
 * damage is found and that only damaged files are downloaded again. Each test starts from the
 * fresh home and newly published three-file pack made by init(); most then call install(), spoil
 * one file with damage() and call check(). What was downloaded is judged by the server's access
 * log, and what is installed by the files on disk. Handlers run off the main thread, so their
 * results reach the test through mutex-guarded holders.
 */
#include "platform/packs/BundleResourceRequest.h"
#include "platform/packs/PackWorker.h"
#include "platform/packs/engine/OnDemandResourceErrors.h"
#include "platform/packs/engine/PackCheckResult.h"
#include "platform/packs/engine/PackStore.h"
#include "support/NginxServer.h"
#include "support/PackFixture.h"
#include "support/ScreenStandIn.h"
#include "support/TestSupport.h"

#include <QtTest>

using namespace std::chrono_literals;
using namespace OnDemandResourceErrors;

namespace {
// In milliseconds. It only bounds how long a failing wait lasts; a passing one ends as soon as its
// condition holds.
constexpr int checkTimeout = 60000;

const QString tag = QStringLiteral("Video");
const QString chapter2 = QStringLiteral("KelChapter2.mp4");
const QString chapter3 = QStringLiteral("KelChapter3.mp4");
const QString chapter4 = QStringLiteral("KelChapter4.mp4");

// Keep chapter 3 second: damagedFileAloneIsFetchedAgain takes its published hash from files[1] and
// expects the checked names in this order.
const PackFixture::Files threeFiles = {
    {chapter2, PackFixture::patternedBytes(200'000, 2)},
    {chapter3, PackFixture::patternedBytes(150'001, 3)},
    {chapter4, PackFixture::patternedBytes(99'999, 4)},
};

// What a check's handler was given, from whichever thread it came.
class CheckRecord {
public:
    // One lock covers the three writes, so a reader that has seen calls() above zero then finds
    // the result and thread of a finished call.
    void record(const PackCheckResult& result) {
        QMutexLocker lock(&m_mutex);
        ++m_calls;
        m_result = result;
        m_thread = QThread::currentThread();
    }
    int calls() const {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }
    PackCheckResult result() const {
        QMutexLocker lock(&m_mutex);
        return m_result;
    }
    QThread* thread() const {
        QMutexLocker lock(&m_mutex);
        return m_thread;
    }

private:
    mutable QMutex m_mutex;
    // A count, not a flag, so that a handler called twice can be told from one called once.
    int m_calls = 0;
    PackCheckResult m_result;
    QThread* m_thread = nullptr;
};

// How an installed file is damaged.
enum class Damage {
    SameSize,  // other bytes of the same size: a request still serves it
    CutShort,  // a request no longer serves the version
    Missing,   // the same
    LinkInside // a link in its place, to a file with the right bytes outside the cache
};

// Spoils one installed file in place. The QVERIFYs return from this function only, so a caller has
// to look at QTest::currentTestFailed() before it relies on the damage.
void damage(const QString& path, Damage how, const QString& outside) {
    QFile file(path);
    // Taken before the damage, as the last line compares against it.
    const qint64 size = QFileInfo(path).size();
    switch (how) {
    case Damage::SameSize:
        // ReadWrite keeps the contents, while WriteOnly alone would empty the file and change its
        // size.
        QVERIFY(file.open(QIODevice::ReadWrite));
        // For the 150,001 bytes of chapter 3 this is offset 75,000, so bytes 75,000 to 75,999
        // become zero. The smallest file, 99,999 bytes, has room for the 1,000 bytes too, so no
        // file grows.
        QVERIFY(file.seek(size / 2));
        QVERIFY(file.write(QByteArray(1000, '\0')) == 1000);
        break;
    case Damage::CutShort:
        QVERIFY(file.resize(size - 1));
        break;
    case Damage::Missing:
        QVERIFY(file.remove());
        break;
    case Damage::LinkInside:
        // Copied first, since the next step removes the only installed copy. The link then takes
        // the installed name and leads to the copy.
        QVERIFY(QFile::copy(path, outside));
        QVERIFY(file.remove());
        QVERIFY(QFile::link(outside, path));
        break;
    }
    // QFileInfo::size() follows a link and gives 0 for a missing file, so a link to the copy still
    // shows the old size while the cut and missing files don't.
    QCOMPARE(QFileInfo(path).size() == size, how == Damage::SameSize || how == Damage::LinkInside);
}

// GET lines of the access log for the path.
int getsOf(const NginxServer& server, const QString& path) {
    return server.accessLog()
        .filter(QRegularExpression(QStringLiteral("^GET ") + QRegularExpression::escape(path) +
                                   QLatin1Char(' ')))
        .size();
}
} // namespace

// Lets Damage be a data column for addColumn and QFETCH. The macro has to stand outside any
// namespace, hence its place after the closing brace.
Q_DECLARE_METATYPE(Damage)

class PackCheckTest : public QObject {
    Q_OBJECT

private:
    PackFetchSettings settingsFor(const QUrl& contentURL) const;
    // Made anew on each call, so an answer can't come from a store object that was created before
    // the damage.
    PackStore store() const { return PackStore(packsDirectory(), tag); }
    QString packsDirectory() const { return m_home->cachePath() + QStringLiteral("/Kel/packs"); }
    QString installedFile(const QString& name) const {
        return store().versionDirectory(QStringLiteral("v1")) + QLatin1Char('/') + name;
    }
    // Fetches the pack from the server, then waits for the fetch behind it to end.
    void install(const QUrl& contentURL);
    PackCheckResult check(const QUrl& contentURL, const QStringList& names);
    std::optional<Error> fetch(const QUrl& contentURL);

    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<QTemporaryDir> m_served;
    // What init() published; its hashes are the expected ones for the installed files.
    PackManifest m_manifest;

private Q_SLOTS:
    void init();
    void cleanup();

    void damagedFileAloneIsFetchedAgain_data();
    void damagedFileAloneIsFetchedAgain();
    void goodFilesAreReadBackOnly_data();
    void goodFilesAreReadBackOnly();
    void unrepairableFileTakesTheVersionOutOfService();
    void nothingToCheck_data();
    void nothingToCheck();
    void handlerIsLetGoOnTheMainThread();
};

PackFetchSettings PackCheckTest::settingsFor(const QUrl& contentURL) const {
    PackFetchSettings settings;
    settings.contentURL = contentURL;
    settings.cacheDirectory = packsDirectory();
    settings.stallTimeout = 10s;
    // Short, so that a retry adds little to the length of a run.
    settings.retryDelay = 50ms;
    return settings;
}

// A failure here returns to the caller, not out of the test, which is why each caller looks at
// currentTestFailed() next.
void PackCheckTest::install(const QUrl& contentURL) {
    QCOMPARE(fetch(contentURL), std::nullopt);
    QVERIFY(store().installedManifest());
}

// Turns the asynchronous request into a blocking call: an empty result means success. It also
// stops the shared worker, so no download is left running when the caller goes on to touch the
// files.
std::optional<Error> PackCheckTest::fetch(const QUrl& contentURL) {
    auto request = BundleResourceRequest::initWithTags({tag}, settingsFor(contentURL));
    // The outer optional tells whether the handler has run, the inner one holds its error, which
    // is empty on success. Both this and the mutex are shared with the handler, so they stay alive
    // if it runs after a wait that timed out.
    auto done = std::make_shared<std::optional<std::optional<Error>>>();
    auto mutex = std::make_shared<QMutex>();
    request->beginAccessingResourcesWithCompletionHandler(
        [done, mutex](const std::optional<Error>& error) {
            QMutexLocker lock(mutex.get());
            *done = error;
        });
    // QVERIFY expands to a plain return, which a function returning a value can't contain. Inside
    // this lambda it compiles, and after a timeout the steps below still run.
    [&] {
        QVERIFY(QTest::qWaitFor(
            [&] {
                QMutexLocker lock(mutex.get());
                return done->has_value();
            },
            checkTimeout));
    }();
    // The fetch that runs behind a served version has ended once the worker has stopped.
    request.reset();
    PackWorker::shared().stop();
    QMutexLocker lock(mutex.get());
    // Without a completion the caller gets an error, since an empty value would read as success.
    return done->value_or(makeError(TransferStalled, QStringLiteral("no completion")));
}

// Runs one check and blocks until its handler has been called. After a timeout it returns a
// default result, with the test already marked as failed.
PackCheckResult PackCheckTest::check(const QUrl& contentURL, const QStringList& names) {
    auto record = std::make_shared<CheckRecord>();
    // The request is a temporary that this function lets go of at the end of the statement, so the
    // check has to finish without its caller holding on to it.
    BundleResourceRequest::initWithTags({tag}, settingsFor(contentURL))
        ->checkResourcesWithCompletionHandler(
            names, [record](const PackCheckResult& result) { record->record(result); });
    [&] {
        QVERIFY(QTest::qWaitFor([&] { return record->calls() > 0; }, checkTimeout));
        // Reached only once a call was recorded, so the thread is not null here.
        QVERIFY2(record->thread() != QThread::currentThread(), "handler on the main thread");
    }();
    return record->result();
}

void PackCheckTest::init() {
    m_home = std::make_unique<TemporaryHome>();
    m_served = std::make_unique<QTemporaryDir>();
    QVERIFY(m_served->isValid());
    // The version must stay "v1": installedFile() and the paths looked up in the access log spell
    // it out.
    m_manifest = PackFixture::publish(m_served->path(), tag, QStringLiteral("v1"), threeFiles);
}

void PackCheckTest::cleanup() {
    // The worker is stopped before the folders go, so that it can't still be reading or writing in
    // them while they are deleted.
    PackWorker::shared().stop();
    m_served.reset();
    m_home.reset();
}

void PackCheckTest::damagedFileAloneIsFetchedAgain_data() {
    QTest::addColumn<Damage>("damage");
    QTest::addColumn<QStringList>("names");
    // An empty list of names asks for every file of the version.
    const QStringList everyFile;
    QTest::newRow("same size, that file checked") << Damage::SameSize << QStringList{chapter3};
    QTest::newRow("same size, every file checked") << Damage::SameSize << everyFile;
    // Chapter 2 is intact, so this row also shows that a good file named beside a damaged one is
    // not reported.
    QTest::newRow("cut short") << Damage::CutShort << QStringList{chapter2, chapter3};
    QTest::newRow("missing") << Damage::Missing << everyFile;
    QTest::newRow("a link in its place") << Damage::LinkInside << QStringList{chapter3};
}

void PackCheckTest::damagedFileAloneIsFetchedAgain() {
    // This makes a local variable called damage that hides the function of the same name, hence
    // the leading :: where the function is called.
    QFETCH(Damage, damage);
    QFETCH(QStringList, names);
    NginxServer server(m_served->path());
    QVERIFY(server.start());
    install(server.url());
    if (QTest::currentTestFailed())
        return;
    // Only the link row creates this file.
    const QString outside = m_home->path() + QStringLiteral("/outside.mp4");
    ::damage(installedFile(chapter3), damage, outside);
    if (QTest::currentTestFailed())
        return;
    const QByteArray outsideBefore = PackFixture::sha256OfFile(outside);

    const PackCheckResult result = check(server.url(), names);
    QCOMPARE(result.tag, tag);
    QCOMPARE(result.version, QStringLiteral("v1"));
    const QStringList everyFile{chapter2, chapter3, chapter4};
    // With no names given, the files are reported in the order of the manifest.
    QCOMPARE(result.checked, names.isEmpty() ? everyFile : names);
    QCOMPARE(result.damaged, QStringList{chapter3});
    QCOMPARE(result.repaired, QStringList{chapter3});
    // Compares texts instead of testing for an error, so that a failure prints the error's
    // description.
    QCOMPARE(result.error ? result.error->localizedDescription() : QString(), QString());
    QVERIFY(result.isWhole());

    // Only the damaged file came again, and it is the published one, a file of its own.
    QCOMPARE(getsOf(server, QStringLiteral("/Video/v1/KelChapter3.mp4")), 2);
    // The one GET is from the install. Chapter 3 has two: the install and the repair.
    QCOMPARE(getsOf(server, QStringLiteral("/Video/v1/KelChapter2.mp4")), 1);
    QCOMPARE(getsOf(server, QStringLiteral("/Video/v1/KelChapter4.mp4")), 1);
    QCOMPARE(PackFixture::sha256OfFile(installedFile(chapter3)), m_manifest.files[1].sha256);
    // Hashing goes through a link, so the right hash above doesn't prove that the link was
    // replaced.
    QVERIFY(!QFileInfo(installedFile(chapter3)).isSymLink());
    // The repair must put a new file in place of the link and not write through it, so the file
    // outside keeps its bytes.
    QCOMPARE(PackFixture::sha256OfFile(outside), outsideBefore);
    // The folder used during a repair must not be left behind.
    QVERIFY(!QFileInfo::exists(store().tagDirectory() + QStringLiteral("/.repair")));
    QVERIFY(store().installedManifest());

    // A second check finds nothing more to do.
    const PackCheckResult again = check(server.url(), {});
    QCOMPARE(again.damaged, QStringList());
    QCOMPARE(getsOf(server, QStringLiteral("/Video/v1/KelChapter3.mp4")), 2);
}

void PackCheckTest::goodFilesAreReadBackOnly_data() {
    QTest::addColumn<QStringList>("names");
    QTest::newRow("one file") << QStringList{chapter4};
    QTest::newRow("every file") << QStringList();
}

void PackCheckTest::goodFilesAreReadBackOnly() {
    QFETCH(QStringList, names);
    NginxServer server(m_served->path());
    QVERIFY(server.start());
    install(server.url());
    if (QTest::currentTestFailed())
        return;
    // Counts the whole log, not just pack files, so a request for the manifest would show up as
    // well.
    const int getsBefore = server.accessLog().size();
    const PackCheckResult result = check(server.url(), names);
    QCOMPARE(result.checked.size(), names.isEmpty() ? 3 : 1);
    QCOMPARE(result.damaged, QStringList());
    QCOMPARE(result.repaired, QStringList());
    QVERIFY(!result.error);
    QVERIFY(result.isWhole());
    QCOMPARE(server.accessLog().size(), getsBefore);
}

// Offline, the damaged file cannot come again: it goes, so the version is no longer served, and
// the next fetch, once the server is back, brings that file alone.
void PackCheckTest::unrepairableFileTakesTheVersionOutOfService() {
    NginxServer server(m_served->path());
    QVERIFY(server.start());
    install(server.url());
    if (QTest::currentTestFailed())
        return;
    ::damage(installedFile(chapter2), Damage::SameSize, QString());
    // Sizes are all a request looks at: the damaged version would serve.
    QVERIFY(store().installedManifest());
    server.stop();

    const PackCheckResult result = check(server.url(), {chapter2});
    // With the server stopped, the damage is still found from the local files, but nothing can be
    // listed as repaired.
    QCOMPARE(result.damaged, QStringList{chapter2});
    QCOMPARE(result.repaired, QStringList());
    QVERIFY(result.error);
    QCOMPARE(result.error->code(), qint64(NetworkUnavailable));
    QVERIFY(!result.isWhole());
    QVERIFY(!QFileInfo::exists(installedFile(chapter2)));
    // The two lookups part here: the version no longer counts as installed because a file is gone,
    // while the record of it stays.
    QCOMPARE(store().installedManifest(), std::nullopt);
    QVERIFY(store().recordedManifest());
    // With nothing left to serve, the request depends on the network and has to report that it is
    // unavailable.
    const std::optional<Error> offline = fetch(server.url());
    QVERIFY2(offline, "the damaged version served");
    QCOMPARE(offline->code(), qint64(NetworkUnavailable));

    QVERIFY(server.start());
    QCOMPARE(fetch(server.url()), std::nullopt);
    // The log runs on across the restart: one GET from the install and one from this last fetch.
    // The other two chapters stay at one, as their files were kept.
    QCOMPARE(getsOf(server, QStringLiteral("/Video/v1/KelChapter2.mp4")), 2);
    QCOMPARE(getsOf(server, QStringLiteral("/Video/v1/KelChapter3.mp4")), 1);
    QCOMPARE(getsOf(server, QStringLiteral("/Video/v1/KelChapter4.mp4")), 1);
    for (const PackManifest::File& file : m_manifest.files)
        QCOMPARE(PackFixture::sha256OfFile(installedFile(file.name)), file.sha256);
    QVERIFY(store().installedManifest());
}

void PackCheckTest::nothingToCheck_data() {
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("nothing installed") << false << QStringList();
    // The version is installed here but has no such file; the check reports the same NotInstalled
    // as for no version at all.
    QTest::newRow("a file the version lacks")
        << true << QStringList{QStringLiteral("KelChapter9.mp4")};
}

void PackCheckTest::nothingToCheck() {
    QFETCH(bool, installed);
    QFETCH(QStringList, names);
    NginxServer server(m_served->path());
    QVERIFY(server.start());
    if (installed)
        install(server.url());
    if (QTest::currentTestFailed())
        return;
    // Taken after the install, so its requests don't count against the check.
    const int logBefore = server.accessLog().size();
    const PackCheckResult result = check(server.url(), names);
    QVERIFY(result.error);
    QCOMPARE(result.error->code(), qint64(NotInstalled));
    QCOMPARE(result.checked, QStringList());
    QCOMPARE(result.damaged, QStringList());
    QCOMPARE(server.accessLog().size(), logBefore);
    // The failed check leaves things as they were: an installed version stays installed, and none
    // appears where there was none.
    QCOMPARE(bool(store().installedManifest()), installed);
}

// The handler may hold a screen: it is let go on the main thread, never on the download thread.
void PackCheckTest::handlerIsLetGoOnTheMainThread() {
    NginxServer server(m_served->path());
    QVERIFY(server.start());
    install(server.url());
    if (QTest::currentTestFailed())
        return;
    ::damage(installedFile(chapter4), Damage::SameSize, QString());
    auto [screen, destroyedOn] = ScreenStandIn::make();
    auto record = std::make_shared<CheckRecord>();
    // The screen is moved into the handler, so its end follows from the handler being let go and
    // not from this test's own variables.
    BundleResourceRequest::initWithTags({tag}, settingsFor(server.url()))
        ->checkResourcesWithCompletionHandler(
            {chapter4}, [record, screen = std::move(screen)](const PackCheckResult& result) {
                record->record(result);
            });
    // Keeps the event loop running while it waits, which lets work posted to this thread run.
    // Blocking the thread would hold back the very release being waited for.
    QTRY_VERIFY_WITH_TIMEOUT(destroyedOn->load() != nullptr, checkTimeout);
    QCOMPARE(destroyedOn->load(), QThread::currentThread());
    // The test shares the record with the handler, so it can still be read after the handler is
    // gone.
    QCOMPARE(record->calls(), 1);
    QCOMPARE(record->result().repaired, QStringList{chapter4});
}

QTEST_GUILESS_MAIN(PackCheckTest)
#include "PackCheckTest.moc"
