// Kel's folders in states it cannot write to. Each gives a clear log line and no crash; an
// installed pack still serves; the application still starts when its settings cannot be kept.
//
// Tests run as root on CI and on fresh machines, and root writes where permissions forbid. So
// the processes under test start without the capabilities that override permissions
// (runProcessObeyingPermissions): root then meets a read-only folder like anyone else. Only where
// root cannot give them up are the permission cases skipped, saying so.
#include "platform/packs/engine/OnDemandResourceErrors.h"
#include "platform/packs/engine/PackManifest.h"
#include "support/PackFixture.h"
#include "support/Subprocess.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

namespace {
const QString tag = QStringLiteral("Video");

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Takes write permission away from a folder and all below it for the life of the object.
class ReadOnlyTree {
public:
    explicit ReadOnlyTree(QString root)
        : m_root(std::move(root)) {
        setWritable(false);
    }
    ~ReadOnlyTree() { setWritable(true); }

private:
    void setWritable(bool writable) const {
        QStringList paths{m_root};
        QDirIterator it(m_root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            paths.append(it.next());
        for (const QString& path : paths) {
            QFile::Permissions permissions = QFile::permissions(path);
            const QFile::Permissions write =
                QFile::WriteOwner | QFile::WriteUser | QFile::WriteGroup | QFile::WriteOther;
            QFile::setPermissions(path, writable ? permissions | QFile::WriteOwner
                                                 : permissions & ~write);
        }
    }

    QString m_root;
};

int lineCount(const ProcessResult& result, const QRegularExpression& pattern) {
    return int(result.errorLines().filter(pattern).size());
}
} // namespace

class StorageFaultsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cacheThatCannotBeWritten_data();
    void cacheThatCannotBeWritten();
    void settingsFolderThatCannotBeWritten();
};

void StorageFaultsTest::cacheThatCannotBeWritten_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("installedBefore");
    QTest::addColumn<QString>("logLine");
    QTest::addColumn<QString>("answer"); // the helper's line for the tag
    const QString storageFailureAnswer =
        QStringLiteral("failed Video %1").arg(OnDemandResourceErrors::StorageFailure);
    QTest::newRow("cache folder read-only")
        << QStringLiteral("read-only") << false
        << QStringLiteral("fetching the Video pack failed: cannot make .*/Kel/packs/Video")
        << storageFailureAnswer;
    QTest::newRow("cache folder read-only, a version installed")
        << QStringLiteral("read-only") << true
        << QStringLiteral("serving the installed version v1 of the Video pack, since fetching "
                          "the current one failed: .*/Video/.lock: its folder cannot be written")
        << QStringLiteral("served Video %1/v1");
    QTest::newRow("cache path is a file")
        << QStringLiteral("file") << false
        << QStringLiteral("fetching the Video pack failed: cannot make .*/Kel/packs/Video")
        << storageFailureAnswer;
}

void StorageFaultsTest::cacheThatCannotBeWritten() {
    QFETCH(QString, fault);
    QFETCH(bool, installedBefore);
    QFETCH(QString, logLine);
    QFETCH(QString, answer);
    TemporaryHome home;
    if (fault == QLatin1String("read-only") && !childrenObeyPermissions(home))
        QSKIP("running as root without CAP_SETPCAP: a child cannot give up writing where "
              "permissions forbid, so a read-only folder cannot be shown");
    QTemporaryDir served;
    const QString packs = home.cachePath() + QStringLiteral("/Kel/packs");
    const QStringList fetch{QStringLiteral("pack-fetch"), tag};
    qputenv("KEL_CONTENT_URL", QUrl::fromLocalFile(served.path()).toEncoded());
    const auto unset = qScopeGuard([] { qunsetenv("KEL_CONTENT_URL"); });

    PackManifest v1 = PackFixture::publish(
        served.path(), tag, QStringLiteral("v1"),
        {{QStringLiteral("KelChapter2.mp4"), PackFixture::patternedBytes(50'000, 1)}});
    if (installedBefore) {
        const ProcessResult install = runProcess(testHelperExecutable(), fetch, home);
        QVERIFY2(install.finished && install.exitCode == 0,
                 qPrintable(QString::fromUtf8(install.standardError)));
    }
    PackFixture::publish(
        served.path(), tag, QStringLiteral("v2"),
        {{QStringLiteral("KelChapter2.mp4"), PackFixture::patternedBytes(50'000, 2)}});

    QDir().mkpath(packs);
    std::optional<ReadOnlyTree> readOnly;
    if (fault == QLatin1String("file")) {
        QVERIFY(QDir(packs).removeRecursively());
        PackFixture::writeFile(packs, "not a folder");
    } else {
        readOnly.emplace(home.cachePath());
    }

    // With a version installed, the request is served it at once and the update fails behind
    // it: the helper lives on until that failure has been logged.
    const ProcessResult result =
        installedBefore ? runProcessObeyingPermissionsUntil(testHelperExecutable(),
                                                            {QStringLiteral("pack-update"), tag},
                                                            home, QRegularExpression(logLine))
                        : runProcessObeyingPermissions(testHelperExecutable(), fetch, home);
    QVERIFY2(result.finished, "the fetch crashed or hung");
    QCOMPARE(QString::fromUtf8(result.standardOutput).trimmed(),
             answer.contains(QStringLiteral("%1")) ? answer.arg(packs + QLatin1Char('/') + tag)
                                                   : answer);
    QVERIFY2(lineCount(result, QRegularExpression(logLine)) == 1,
             qPrintable(QString::fromUtf8(result.standardError)));
    if (installedBefore) {
        QVERIFY(
            result.errorLines().filter(QStringLiteral("serving the installed version")).size() ==
            1);
        QCOMPARE(PackFixture::sha256OfFile(packs + QStringLiteral("/Video/v1/KelChapter2.mp4")),
                 v1.files.front().sha256);
    }
}

// Two starts of Kel with the settings folder read-only: both start and show their first scene, the
// count stays as it was, and each says once that settings are not kept.
void StorageFaultsTest::settingsFolderThatCannotBeWritten() {
    TemporaryHome home;
    if (!childrenObeyPermissions(home))
        QSKIP("running as root without CAP_SETPCAP: a child cannot give up writing where "
              "permissions forbid, so a read-only folder cannot be shown");
    const QString settings = home.configPath() + QStringLiteral("/Kel/Kel.conf");
    const QByteArray before("[General]\nnumberOfTimesLaunched=5\nlastVersion=0.9\n");
    PackFixture::writeFile(settings, before);
    const ReadOnlyTree readOnly(home.configPath() + QStringLiteral("/Kel"));

    for (int start = 1; start <= 2; ++start) {
        const ProcessResult result = runProcessObeyingPermissions(
            kelExecutable(), {QStringLiteral("--quit-after-first-frame")}, home);
        QVERIFY2(result.finished && result.exitCode == 0,
                 qPrintable(QString::fromUtf8(result.standardError)));
        QCOMPARE(lineCount(result, QRegularExpression(QStringLiteral(
                                       "kel.defaults: cannot write .*/Kel/Kel.conf; settings "
                                       "changed from now on are not kept"))),
                 1);
        QCOMPARE(readFile(settings), before);
    }
}

QTEST_GUILESS_MAIN(StorageFaultsTest)
#include "StorageFaultsTest.moc"
