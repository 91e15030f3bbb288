#include "platform/packs/PackNetworkLoader.h"

#include "platform/packs/PackWorker.h"
#include "platform/packs/engine/OnDemandResourceErrors.h"
#include "platform/packs/engine/PackNetworkEngine.h"
#include "platform/packs/engine/PackStore.h"
#include "support/LogRecorder.h"
#include "support/PackFixture.h"

#include <QMutex>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <future>
#include <variant>

namespace {
constexpr int answerTimeout = 20000;
const QString tag = QStringLiteral("Chapter");

// What a worker told, from the download thread, once told.
template <class Told> class Answer {
public:
    void tell(Told told) {
        QMutexLocker lock(&m_mutex);
        m_told = std::move(told);
    }
    // None when nothing was told in time.
    std::optional<Told> wait() {
        (void)QTest::qWaitFor(
            [this] {
                QMutexLocker lock(&m_mutex);
                return m_told.has_value();
            },
            answerTimeout);
        QMutexLocker lock(&m_mutex);
        return m_told;
    }

private:
    QMutex m_mutex;
    std::optional<Told> m_told;
};

std::optional<PackFetchOutcome> fetch(PackWorker& worker, const PackFetchSettings& settings) {
    auto answer = std::make_shared<Answer<PackFetchOutcome>>();
    PackFetchWaiter waiter;
    waiter.progressed = [](double) {};
    waiter.finish = [answer](const PackFetchOutcome& outcome) { answer->tell(outcome); };
    waiter.abandon = [] {};
    worker.fetch(tag, settings, PackFetchPriority::Normal, std::move(waiter));
    return answer->wait();
}

std::optional<PackCheckResult> check(PackWorker& worker, const PackFetchSettings& settings) {
    auto answer = std::make_shared<Answer<PackCheckResult>>();
    worker.check(tag, settings, {},
                 [answer](const PackCheckResult& result) { answer->tell(result); });
    return answer->wait();
}

// The loader's engine, loaded off the main thread as the download thread loads it.
PackNetworkEngine* loadElsewhere(PackNetworkLoader& loader) {
    return std::async(std::launch::async, [&loader] { return loader.load(); }).get();
}
} // namespace

class PackNetworkLoaderTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void theBuiltModuleIsFoundAndLoadedOnce();
    void aModuleThatCannotBeLoadedGivesNoEngineAndSaysWhy_data();
    void aModuleThatCannotBeLoadedGivesNoEngineAndSaysWhy();
    void withoutTheModuleFetchesAndChecksFailAndSayWhy();
    void withoutTheModuleAnInstalledVersionStillServes();

private:
    QString missingModule() const { return m_modules.filePath(QStringLiteral("missing.so")); }
    PackFetchSettings settings() const;

    // Stand-ins for the module, for every test; the served packs and the cache, for each.
    QTemporaryDir m_modules;
    std::unique_ptr<QTemporaryDir> m_folder;
};

void PackNetworkLoaderTest::init() {
    QVERIFY(m_modules.isValid());
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    PackFixture::publish(m_folder->filePath(QStringLiteral("served")), tag, QStringLiteral("v1"),
                         {{QStringLiteral("Page.txt"), QByteArray("a page of the chapter\n")}});
}

PackFetchSettings PackNetworkLoaderTest::settings() const {
    PackFetchSettings settings;
    settings.contentURL = QUrl::fromLocalFile(m_folder->filePath(QStringLiteral("served")));
    settings.cacheDirectory = m_folder->filePath(QStringLiteral("packs"));
    return settings;
}

// Test programs live in a folder of their own: the build tree's module is among the candidates.
// It is loaded once, and said so once.
void PackNetworkLoaderTest::theBuiltModuleIsFoundAndLoadedOnce() {
    const LogRecorder log("kel.packs");
    PackNetworkLoader loader(PackNetworkLoader::defaultCandidates());
    PackNetworkEngine* const engine = loadElsewhere(loader);
    QVERIFY2(engine, qPrintable(loader.failure()));
    QCOMPARE(loadElsewhere(loader), engine);
    QVERIFY(loader.failure().isEmpty());
    QCOMPARE(log.count(QRegularExpression(QStringLiteral("loaded the packs' network module"))), 1);
}

void PackNetworkLoaderTest::aModuleThatCannotBeLoadedGivesNoEngineAndSaysWhy_data() {
    QTest::addColumn<QString>("module");
    QTest::addColumn<QString>("reason");
    const QString notALibrary = m_modules.filePath(QStringLiteral("text.so"));
    PackFixture::writeFile(notALibrary, "not a shared object\n");
    QTest::newRow("missing") << missingModule() << QStringLiteral("no packs' network module at");
    QTest::newRow("not a shared object") << notALibrary << QStringLiteral("cannot load");
    QTest::newRow("no factory") << QStringLiteral(KEL_TEST_NO_FACTORY_MODULE)
                                << QStringLiteral("kelMakePackNetworkEngine");
}

// Never a crash, never silence: no engine, and one warning of the packs' category that names
// the module and the loader's error, also given by failure().
void PackNetworkLoaderTest::aModuleThatCannotBeLoadedGivesNoEngineAndSaysWhy() {
    QFETCH(QString, module);
    QFETCH(QString, reason);
    const LogRecorder log("kel.packs");
    const QRegularExpression named(QRegularExpression::escape(module));
    QTest::ignoreMessage(QtWarningMsg, named);
    PackNetworkLoader loader({module});
    QVERIFY(!loadElsewhere(loader));
    QVERIFY2(loader.failure().contains(module), qPrintable(loader.failure()));
    QVERIFY2(loader.failure().contains(reason), qPrintable(loader.failure()));
    QCOMPARE(log.count(named), 1);
    // Once per loader: asked again, it says nothing more.
    QVERIFY(!loadElsewhere(loader));
    QCOMPARE(log.count(named), 1);
}

// A fetch of a pack that is not installed, and a check, end with the network's error, which
// says why; the loader's warning comes once for both.
void PackNetworkLoaderTest::withoutTheModuleFetchesAndChecksFailAndSayWhy() {
    const LogRecorder log("kel.packs");
    const QRegularExpression named(QRegularExpression::escape(missingModule()));
    QTest::ignoreMessage(QtWarningMsg, named);
    PackNetworkLoader loader({missingModule()});
    PackWorker worker(loader);

    const std::optional<PackFetchOutcome> fetched = fetch(worker, settings());
    QVERIFY(fetched);
    const auto* error = std::get_if<Error>(&*fetched);
    QVERIFY(error);
    QCOMPARE(error->domain(), OnDemandResourceErrors::domain);
    QCOMPARE(error->code(), qint64(OnDemandResourceErrors::NetworkUnavailable));
    QVERIFY2(error->localizedDescription().contains(missingModule()),
             qPrintable(error->localizedDescription()));

    const std::optional<PackCheckResult> checked = check(worker, settings());
    QVERIFY(checked);
    QVERIFY(checked->error);
    QCOMPARE(checked->error->code(), qint64(OnDemandResourceErrors::NetworkUnavailable));
    QVERIFY2(checked->error->localizedDescription().contains(missingModule()),
             qPrintable(checked->error->localizedDescription()));
    QVERIFY(!checked->isWhole());
    QCOMPARE(log.count(named), 1);
}

// Serving an installed version needs the disk alone: fetched once with the module, it serves
// from a worker that has none.
void PackNetworkLoaderTest::withoutTheModuleAnInstalledVersionStillServes() {
    {
        PackWorker withModule(PackNetworkLoader::shared());
        const std::optional<PackFetchOutcome> fetched = fetch(withModule, settings());
        QVERIFY(fetched);
        if (const auto* error = std::get_if<Error>(&*fetched))
            QFAIL(qPrintable(error->localizedDescription()));
    }
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QRegularExpression::escape(missingModule())));
    PackNetworkLoader loader({missingModule()});
    PackWorker worker(loader);
    const std::optional<PackFetchOutcome> served = fetch(worker, settings());
    QVERIFY(served);
    const auto* installed = std::get_if<PackStore::Served>(&*served);
    QVERIFY(installed);
    QCOMPARE(installed->directory,
             PackStore(settings().cacheDirectory, tag).versionDirectory(QStringLiteral("v1")));
    QVERIFY(QFileInfo::exists(installed->directory + QStringLiteral("/Page.txt")));
    worker.stop(); // the fetch behind it has tried to load the module
}

QTEST_MAIN(PackNetworkLoaderTest)
#include "PackNetworkLoaderTest.moc"
