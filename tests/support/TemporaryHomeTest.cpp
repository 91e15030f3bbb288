#include "support/TestSupport.h"

#include "platform/packs/BundleResourceRequest.h"
#include "platform/packs/PackStatus.h"
#include "platform/packs/PackWorker.h"
#include "platform/packs/engine/PackFetchSettings.h"
#include "support/HoldingHttpServer.h"

#include <QFileInfo>
#include <QtTest>

#include <memory>
#include <optional>

namespace {
constexpr int statusTimeout = 30000;
const QString tag = QStringLiteral("Audio");

// The tag's status as the download thread tells it; none when it did not tell in time.
std::optional<PackStatus> statusOf(const PackFetchSettings& settings) {
    auto told = std::make_shared<std::optional<PackStatus>>();
    auto mutex = std::make_shared<QMutex>();
    PackWorker::shared().status(tag, settings, [told, mutex](const PackStatus& status) {
        QMutexLocker lock(mutex.get());
        *told = status;
    });
    const auto hasTold = [&] {
        QMutexLocker lock(mutex.get());
        return told->has_value();
    };
    if (!QTest::qWaitFor(hasTold, statusTimeout))
        return std::nullopt;
    QMutexLocker lock(mutex.get());
    return *told;
}
} // namespace

class TemporaryHomeTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void aFetchStillRunningEndsWithTheHome();
    void runtimeFolderIsTheHomesAndIsRestored_data();
    void runtimeFolderIsTheHomesAndIsRestored();
};

void TemporaryHomeTest::cleanup() {
    PackWorker::shared().stop();
}

// A screen's fetch outlives the screen (it runs behind an installed version, or its manifest is
// slow): were it left running, it would make the home's pack folders again once they are gone.
void TemporaryHomeTest::aFetchStillRunningEndsWithTheHome() {
    HoldingHttpServer server;
    QVERIFY(server.listen());
    auto home = std::make_unique<TemporaryHome>();
    const QString homePath = home->path();
    const PackFetchSettings settings = PackFetchSettings::standard(server.url());
    QCOMPARE(settings.cacheDirectory, home->cachePath() + QStringLiteral("/Kel/packs"));
    const auto request = BundleResourceRequest::initWithTags({tag}, settings);
    request->beginAccessingResourcesWithCompletionHandler([](const std::optional<Error>&) {});
    QTRY_COMPARE_WITH_TIMEOUT(server.requestCount(), 1, statusTimeout);
    QVERIFY(statusOf(settings).value_or(PackStatus{}).isFetching());

    home.reset();
    const std::optional<PackStatus> after = statusOf(settings);
    QVERIFY(after);
    QVERIFY2(!after->isFetching(), "the fetch went on after its home had gone");
    QVERIFY(!QFileInfo::exists(homePath));
    server.answerAll(404);
}

void TemporaryHomeTest::runtimeFolderIsTheHomesAndIsRestored_data() {
    QTest::addColumn<std::optional<QByteArray>>("before");
    QTest::newRow("unset before") << std::optional<QByteArray>();
    QTest::newRow("set before") << std::optional<QByteArray>("/run/user/elsewhere");
}

// Without a runtime folder the sound server's client makes one in /tmp for every new config
// folder, and leaves it there; an empty one it takes for the root folder.
void TemporaryHomeTest::runtimeFolderIsTheHomesAndIsRestored() {
    QFETCH(std::optional<QByteArray>, before);
    const std::optional<QByteArray> saved =
        qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")
            ? std::optional<QByteArray>(qgetenv("XDG_RUNTIME_DIR"))
            : std::nullopt;
    if (before)
        qputenv("XDG_RUNTIME_DIR", *before);
    else
        qunsetenv("XDG_RUNTIME_DIR");
    {
        const TemporaryHome home;
        QCOMPARE(qEnvironmentVariable("XDG_RUNTIME_DIR"), home.runtimePath());
        const QFileInfo runtime(home.runtimePath());
        QVERIFY(runtime.isDir());
        QCOMPARE(runtime.permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ExeOther |
                                          QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup),
                 QFile::Permissions());
    }
    QCOMPARE(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"), before.has_value());
    QCOMPARE(qgetenv("XDG_RUNTIME_DIR"), before.value_or(QByteArray()));
    if (saved)
        qputenv("XDG_RUNTIME_DIR", *saved);
    else
        qunsetenv("XDG_RUNTIME_DIR");
}

QTEST_MAIN(TemporaryHomeTest)
#include "TemporaryHomeTest.moc"
