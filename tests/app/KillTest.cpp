// Kel killed with SIGKILL at random moments, many times over: at start, while it writes its launch
// count, during the launch hold, during a fetch, around an install's rename, during an update
// fetched behind an installed version, during the removal of the version it replaces, and during
// the removal of every pack, or the check of their files, from the grown-ups' corner. After
// every kill the settings read back whole, every installed version of a pack is whole, and the
// next start clears what the killed one left: it serves, installs the version published, and
// leaves that one alone on the disk. Each case prints its kills, sorted by what they interrupted,
// and its damaged results, which must be none.
//
// KEL_KILL_RUNS sets the kills per case (16 by default); KEL_KILL_SEED replays a run.
#include "platform/foundation/SettingsFileCheck.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/packs/BundleResourceRequest.h"
#include "platform/packs/PackWorker.h"
#include "platform/packs/engine/PackManifest.h"
#include "platform/packs/engine/PackStore.h"
#include "support/NginxServer.h"
#include "support/PackFixture.h"
#include "support/Subprocess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <variant>

using namespace std::chrono_literals;

namespace {
constexpr int parallelRuns = 4;
constexpr int fetchTimeout = 60000;
const QString countKey = QStringLiteral("numberOfTimesLaunched");

int killRuns() {
    const int runs = qEnvironmentVariableIntValue("KEL_KILL_RUNS");
    return runs > 0 ? runs : 16;
}

quint32 killSeed() {
    bool ok = false;
    const quint32 seed = qEnvironmentVariable("KEL_KILL_SEED").toUInt(&ok);
    return ok ? seed : QRandomGenerator::global()->generate();
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A home of its own for one process: its XDG folders, and the environment that points there.
class Home {
public:
    QString path() const { return m_dir.path(); }
    QString settingsFile() const { return path() + QStringLiteral("/config/Kel/Kel.conf"); }
    QString packs() const { return path() + QStringLiteral("/cache/Kel/packs"); }

    QProcessEnvironment environment(const QUrl& contentURL) const {
        const QString runtime = path() + QStringLiteral("/runtime");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path() + QStringLiteral("/config"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), path() + QStringLiteral("/cache"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), path() + QStringLiteral("/data"));
        environment.insert(QStringLiteral("XDG_STATE_HOME"), path() + QStringLiteral("/state"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("KEL_CONTENT_URL"), contentURL.toString());
        return environment;
    }

    // The launch count as the settings store reads it (0 when there is none), or a problem.
    std::variant<qint64, QString> launchCount() const {
        const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(path() + QStringLiteral("/config")));
        const auto restore = qScopeGuard([&saved] { qputenv("XDG_CONFIG_HOME", saved); });
        if (QFileInfo::exists(settingsFile()) &&
            SettingsFileCheck::looksDamaged(readFile(settingsFile())))
            return QStringLiteral("Kel.conf is damaged: ") +
                   QString::fromUtf8(readFile(settingsFile()).toPercentEncoding());
        const qint64 count = UserDefaults::standardUserDefaults().integerForKey(countKey);
        if (QFileInfo::exists(settingsFile() + QStringLiteral(".damaged")))
            return QStringLiteral("Kel.conf was set aside as damaged");
        return count;
    }

private:
    QTemporaryDir m_dir;
};

// A process started with a kill timer of its own; what it wrote is kept.
struct Victim {
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    QByteArray output;
    QByteArray errors;
    bool killedRunning = false;
    bool stuck = false; // killed only because it never got to the moment it was to be killed at
};

void startVictim(Victim& victim, const QString& program, const QStringList& arguments,
                 const QProcessEnvironment& environment) {
    QProcess* process = victim.process.get();
    process->setProcessEnvironment(environment);
    QObject::connect(process, &QProcess::readyReadStandardOutput, process,
                     [&victim, process] { victim.output += process->readAllStandardOutput(); });
    QObject::connect(process, &QProcess::readyReadStandardError, process,
                     [&victim, process] { victim.errors += process->readAllStandardError(); });
    process->start(program, arguments);
}

void killNow(Victim& victim) {
    QProcess* process = victim.process.get();
    if (process->state() == QProcess::Starting) {
        // On a loaded machine an early kill can come before the process has started: it is
        // killed as soon as it has, or it would run on and be taken for stuck.
        QObject::connect(
            process, &QProcess::started, process, [&victim] { killNow(victim); },
            Qt::SingleShotConnection);
        return;
    }
    if (process->state() != QProcess::Running)
        return;
    victim.killedRunning = true;
    process->kill(); // SIGKILL
}

bool waitForAll(std::vector<Victim>& victims) {
    return QTest::qWaitFor(
        [&victims] {
            return std::all_of(victims.begin(), victims.end(), [](const Victim& victim) {
                return victim.process->state() == QProcess::NotRunning;
            });
        },
        fetchTimeout);
}

// Every version folder of the tag holds its manifest's files, byte for byte; a reason when not.
std::optional<QString> unwholeVersion(const QString& tagDirectory,
                                      const QMap<QString, PackManifest>& published) {
    const QStringList versions = QDir(tagDirectory).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& version : versions) {
        if (!published.contains(version))
            return version + QStringLiteral(" was never published");
        for (const PackManifest::File& file : published.value(version).files) {
            const QString path =
                tagDirectory + QLatin1Char('/') + version + QLatin1Char('/') + file.name;
            if (PackFixture::sha256OfFile(path) != file.sha256)
                return path + QStringLiteral(" is not whole");
        }
    }
    return std::nullopt;
}

// One request for the tag, waited for; a reason when it does not succeed.
std::optional<QString> request(const QString& packs, const QUrl& contentURL, const QString& tag,
                               std::shared_ptr<BundleResourceRequest>* request) {
    PackFetchSettings settings;
    settings.contentURL = contentURL;
    settings.cacheDirectory = packs;
    settings.retryDelay = 50ms;
    *request = BundleResourceRequest::initWithTags({tag}, settings);
    auto outcome = std::make_shared<std::optional<std::optional<Error>>>();
    auto mutex = std::make_shared<QMutex>();
    (*request)->beginAccessingResourcesWithCompletionHandler(
        [outcome, mutex](const std::optional<Error>& error) {
            QMutexLocker lock(mutex.get());
            *outcome = error;
        });
    const bool ended = QTest::qWaitFor(
        [&] {
            QMutexLocker lock(mutex.get());
            return outcome->has_value();
        },
        fetchTimeout);
    QMutexLocker lock(mutex.get());
    if (!ended)
        return QStringLiteral("a request for %1 did not end").arg(tag);
    if (**outcome)
        return QStringLiteral("a request for %1 failed: %2")
            .arg(tag, (**outcome)->localizedDescription());
    return std::nullopt;
}

// The version folders and the dot folders (staging, trash) of the tag, as one listing.
QStringList foldersOf(const QString& tagDirectory) {
    return QDir(tagDirectory).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Requests the tag as the next start would, in this process, and lets the request go: it is
// served at once (an installed version, whichever) or fetched. A reason unless then, with no
// request holding anything, the version published is installed whole, alone on the disk, with
// nothing left in staging or trash, and a new request serves it.
std::optional<QString> nextFetchProblem(const QString& packs, const QUrl& contentURL,
                                        const PackManifest& expected) {
    // The updates behind the requests are this function's own: none runs on after it.
    const auto stopUpdates = qScopeGuard([] { PackWorker::shared().stop(); });
    const QString tagDirectory = packs + QLatin1Char('/') + expected.tag;
    std::shared_ptr<BundleResourceRequest> first;
    if (const auto problem = request(packs, contentURL, expected.tag, &first))
        return QStringLiteral("the next start: ") + *problem;
    first.reset();
    const QStringList alone{expected.version};
    if (!QTest::qWaitFor([&] { return foldersOf(tagDirectory) == alone; }, fetchTimeout))
        return QStringLiteral("after the next start %1 holds %2")
            .arg(expected.tag, foldersOf(tagDirectory).join(QLatin1Char(' ')));
    std::shared_ptr<BundleResourceRequest> second;
    if (const auto problem = request(packs, contentURL, expected.tag, &second))
        return QStringLiteral("after the next start: ") + *problem;
    if (second->bundle().bundlePath() != tagDirectory + QLatin1Char('/') + expected.version)
        return QStringLiteral("after the next start %1 serves %2")
            .arg(expected.tag, second->bundle().bundlePath());
    for (const PackManifest::File& file : expected.files) {
        const QString path =
            tagDirectory + QLatin1Char('/') + expected.version + QLatin1Char('/') + file.name;
        if (PackFixture::sha256OfFile(path) != file.sha256)
            return path + QStringLiteral(" is not whole after the next start");
    }
    return std::nullopt;
}

QString tally(const QMap<QString, int>& kinds) {
    QStringList parts;
    for (auto it = kinds.begin(); it != kinds.end(); ++it)
        parts.append(QStringLiteral("%1 %2").arg(it.value()).arg(it.key()));
    return parts.join(QStringLiteral(", "));
}
} // namespace

class KillTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QLoggingCategory::setFilterRules(QStringLiteral("kel.packs.info=false"));
    }
    void killedKelKeepsItsSettingsAndPacksWhole();
    void killedInstallsLeaveOnlyWholeVersions();
    void killedUpdatesLeaveOneWholeVersion();
    void killedRemovalsLeaveNothingTakenForInstalledThatIsNotWhole();
    void killedChecksLeaveEveryFileAsItWasOrMended();
};

// Four homes, each started and killed round after round; a new version of the pack is published
// each round, so that every start has an update to fetch behind the installed version it serves
// at once (and the version before that to remove). A third of the
// kills fall in the first 200 ms (start, the count's write), a third anywhere in the first few
// seconds (the launch hold), a third in the two seconds after the fetch has begun (it takes about
// one and a half).
void KillTest::killedKelKeepsItsSettingsAndPacksWhole() {
    const quint32 seed = killSeed();
    qInfo("seed %u (KEL_KILL_SEED replays it)", seed);
    QRandomGenerator random(seed);
    QTemporaryDir served;
    NginxServer server(served.path());
    // Kel fetches slowly enough for kills to land inside the fetch; the checks fetch at full speed.
    server.setServerDirectives(
        QStringLiteral("location /slow/ { alias %1/; limit_rate 100k; }").arg(served.path()));
    QVERIFY(server.start());
    const QUrl slowURL = server.url().resolved(QUrl(QStringLiteral("slow/")));

    std::vector<Home> homes(parallelRuns);
    std::vector<qint64> counts(parallelRuns, 0);
    QMap<QString, PackManifest> published;
    QMap<QString, int> kinds;
    QStringList damaged;
    int kills = 0;
    for (int round = 0; kills < killRuns(); ++round) {
        const QString version = QStringLiteral("v%1").arg(round + 1);
        const PackManifest manifest = PackFixture::publish(
            served.path(), QStringLiteral("Video"), version,
            {{QStringLiteral("KelChapter2.mp4"), PackFixture::patternedBytes(150'000, round * 3)},
             {QStringLiteral("KelChapter3.mp4"),
              PackFixture::patternedBytes(120'001, round * 3 + 1)},
             {QStringLiteral("KelChapter4.mp4"),
              PackFixture::patternedBytes(90'001, round * 3 + 2)}});
        published.insert(version, manifest);

        std::vector<Victim> victims(parallelRuns);
        for (int i = 0; i < parallelRuns; ++i) {
            Victim& victim = victims[i];
            startVictim(victim, kelExecutable(), {}, homes[i].environment(slowURL));
            const int moment = random.bounded(3);
            if (moment < 2) {
                const int within = moment == 0 ? 200 : 3600;
                QTimer::singleShot(std::chrono::milliseconds(random.bounded(within)),
                                   victim.process.get(), [&victim] { killNow(victim); });
            } else {
                const int delay = random.bounded(2000);
                auto armed = std::make_shared<bool>(false);
                QObject::connect(victim.process.get(), &QProcess::readyReadStandardError,
                                 victim.process.get(), [&victim, delay, armed] {
                                     if (*armed || !victim.errors.contains("fetching version"))
                                         return;
                                     *armed = true;
                                     QTimer::singleShot(std::chrono::milliseconds(delay),
                                                        victim.process.get(),
                                                        [&victim] { killNow(victim); });
                                 });
            }
        }
        for (Victim& victim : victims) {
            QTimer::singleShot(30s, victim.process.get(), [&victim] {
                victim.stuck = victim.process->state() == QProcess::Running;
                killNow(victim);
            });
        }
        QVERIFY2(waitForAll(victims), "a killed process did not end");

        for (int i = 0; i < parallelRuns && kills < killRuns(); ++i) {
            const Victim& victim = victims[i];
            QVERIFY2(victim.killedRunning, qPrintable(QStringLiteral("kel ended by itself: ") +
                                                      QString::fromUtf8(victim.errors)));
            ++kills;
            const auto count = homes[i].launchCount();
            QStringList problems;
            if (victim.stuck)
                problems.append(
                    QStringLiteral("kel had not begun its fetch after 30 s; it wrote:\n") +
                    QString::fromUtf8(victim.errors));
            if (const QString* reason = std::get_if<QString>(&count))
                problems.append(*reason);
            else if (std::get<qint64>(count) != counts[i] &&
                     std::get<qint64>(count) != counts[i] + 1)
                problems.append(QStringLiteral("the count went from %1 to %2")
                                    .arg(counts[i])
                                    .arg(std::get<qint64>(count)));
            if (const auto unwhole =
                    unwholeVersion(homes[i].packs() + QStringLiteral("/Video"), published))
                problems.append(*unwhole);

            if (std::holds_alternative<qint64>(count) && std::get<qint64>(count) == counts[i])
                kinds[QStringLiteral("before the count was written")]++;
            else if (!victim.errors.contains("fetching version"))
                kinds[QStringLiteral("during the launch hold")]++;
            else if (!victim.errors.contains("installed version"))
                kinds[QStringLiteral("during a fetch or an update")]++;
            else
                kinds[QStringLiteral("after an install")]++;
            if (std::holds_alternative<qint64>(count))
                counts[i] = std::get<qint64>(count);

            if (problems.isEmpty()) {
                if (const auto problem = nextFetchProblem(homes[i].packs(), server.url(), manifest))
                    problems.append(*problem);
            }
            if (!problems.isEmpty())
                damaged.append(QStringLiteral("round %1, home %2: ").arg(round).arg(i) +
                               problems.join(QStringLiteral("; ")));
        }
    }
    qInfo("kel killed %d times (%s); damaged results: %lld", kills, qPrintable(tally(kinds)),
          static_cast<long long>(damaged.size()));
    QVERIFY2(damaged.isEmpty(), qPrintable(damaged.join(QLatin1Char('\n'))));
}

// A process installing small packs one after another from a local folder, so that a kill at a
// random moment often lands around an install: files complete in staging but not yet renamed, or
// renamed but not yet recorded as installed.
void KillTest::killedInstallsLeaveOnlyWholeVersions() {
    const quint32 seed = killSeed();
    qInfo("seed %u (KEL_KILL_SEED replays it)", seed);
    QRandomGenerator random(seed);
    QTemporaryDir served;
    QStringList tags;
    QMap<QString, PackManifest> manifests;
    for (int t = 0; t < 24; ++t) {
        const QString tag = QStringLiteral("Pack%1").arg(t, 2, 10, QLatin1Char('0'));
        tags.append(tag);
        manifests.insert(tag,
                         PackFixture::publish(
                             served.path(), tag, QStringLiteral("v1"),
                             {{QStringLiteral("a.mp3"), PackFixture::patternedBytes(3000, t)},
                              {QStringLiteral("b.mp3"), PackFixture::patternedBytes(5001, t)},
                              {QStringLiteral("c.mp3"), PackFixture::patternedBytes(40'000, t)}}));
    }
    const QUrl contentURL = QUrl::fromLocalFile(served.path());
    const QStringList arguments = QStringList{QStringLiteral("pack-fetch")} + tags;

    // How long the whole series takes here, so that kills spread over all of it.
    qint64 seriesMilliseconds = 0;
    {
        Home scratch;
        QElapsedTimer clock;
        clock.start();
        QProcess whole;
        whole.setProcessEnvironment(scratch.environment(contentURL));
        whole.start(testHelperExecutable(), arguments);
        QVERIFY(whole.waitForFinished(fetchTimeout));
        QCOMPARE(whole.exitCode(), 0);
        seriesMilliseconds = clock.elapsed();
    }

    QMap<QString, int> kinds;
    QStringList damaged;
    int kills = 0;
    while (kills < killRuns()) {
        std::vector<Home> homes(parallelRuns);
        std::vector<Victim> victims(parallelRuns);
        for (int i = 0; i < parallelRuns; ++i) {
            startVictim(victims[i], testHelperExecutable(), arguments,
                        homes[i].environment(contentURL));
            QTimer::singleShot(std::chrono::milliseconds(random.bounded(int(seriesMilliseconds))),
                               victims[i].process.get(),
                               [&victim = victims[i]] { killNow(victim); });
        }
        QVERIFY2(waitForAll(victims), "a killed process did not end");
        for (int i = 0; i < parallelRuns && kills < killRuns(); ++i) {
            if (!victims[i].killedRunning)
                continue; // the series ended first: no kill to count
            ++kills;
            QString kind = QStringLiteral("elsewhere in a fetch");
            QString problem;
            for (const QString& tag : tags) {
                const QString tagDirectory = homes[i].packs() + QLatin1Char('/') + tag;
                const PackManifest& manifest = manifests[tag];
                const bool renamed = QFileInfo::exists(tagDirectory + QStringLiteral("/v1"));
                const bool recorded =
                    QFileInfo::exists(tagDirectory + QStringLiteral("/.installed.json"));
                bool stagedWhole = QFileInfo::exists(tagDirectory + QStringLiteral("/.staging/v1"));
                for (const PackManifest::File& file : manifest.files)
                    stagedWhole =
                        stagedWhole &&
                        QFileInfo(tagDirectory + QStringLiteral("/.staging/v1/") + file.name)
                                .size() == file.size;
                if (stagedWhole && !renamed)
                    kind = QStringLiteral("with a whole staging folder not yet renamed");
                else if (renamed && !recorded)
                    kind = QStringLiteral("renamed but not yet recorded");
                if (const auto unwhole =
                        unwholeVersion(tagDirectory, {{QStringLiteral("v1"), manifest}}))
                    problem = *unwhole;
                else if (problem.isEmpty())
                    problem = nextFetchProblem(homes[i].packs(), contentURL, manifest)
                                  .value_or(QString());
            }
            kinds[kind]++;
            if (!problem.isEmpty())
                damaged.append(QStringLiteral("kill %1: ").arg(kills) + problem);
        }
    }
    qInfo("pack installs killed %d times (%s); damaged results: %lld", kills,
          qPrintable(tally(kinds)), static_cast<long long>(damaged.size()));
    QVERIFY2(damaged.isEmpty(), qPrintable(damaged.join(QLatin1Char('\n'))));
}

// Homes with version v1 of many small packs installed, each by a process that is served v1 of
// every pack at once, lets the request go and fetches v2 behind it (pack-update), killed at a
// random moment of that series: during an update's download, around its install, or while v1's
// many files are moved aside and removed.
void KillTest::killedUpdatesLeaveOneWholeVersion() {
    const quint32 seed = killSeed();
    qInfo("seed %u (KEL_KILL_SEED replays it)", seed);
    QRandomGenerator random(seed);
    QTemporaryDir withV1;
    QTemporaryDir withV2; // v1 too, and the manifest names v2
    QStringList tags;
    QMap<QString, QMap<QString, PackManifest>> published;
    for (int t = 0; t < 16; ++t) {
        const QString tag = QStringLiteral("Pack%1").arg(t, 2, 10, QLatin1Char('0'));
        tags.append(tag);
        PackFixture::Files old;
        for (int f = 0; f < 60; ++f)
            old.append(
                {QStringLiteral("old%1.mp3").arg(f), PackFixture::patternedBytes(2000, t + f)});
        const PackFixture::Files current = {
            {QStringLiteral("a.mp3"), PackFixture::patternedBytes(30'000, t + 100)},
            {QStringLiteral("b.mp3"), PackFixture::patternedBytes(50'001, t + 200)}};
        PackFixture::publish(withV1.path(), tag, QStringLiteral("v1"), old);
        published[tag].insert(QStringLiteral("v1"),
                              PackFixture::publish(withV2.path(), tag, QStringLiteral("v1"), old));
        published[tag].insert(
            QStringLiteral("v2"),
            PackFixture::publish(withV2.path(), tag, QStringLiteral("v2"), current));
    }
    const QUrl v1URL = QUrl::fromLocalFile(withV1.path());
    const QUrl v2URL = QUrl::fromLocalFile(withV2.path());
    const auto installV1 = [&](const Home& home) {
        QProcess install;
        install.setProcessEnvironment(home.environment(v1URL));
        install.start(testHelperExecutable(), QStringList{QStringLiteral("pack-fetch")} + tags);
        const bool done = install.waitForFinished(fetchTimeout) && install.exitCode() == 0;
        if (!done)
            qWarning("%s", install.readAllStandardError().constData());
        return done;
    };
    const auto updatedEverywhere = [&](const Home& home) {
        return std::all_of(tags.begin(), tags.end(), [&](const QString& tag) {
            return foldersOf(home.packs() + QLatin1Char('/') + tag) ==
                   QStringList{QStringLiteral("v2")};
        });
    };
    const QStringList arguments = QStringList{QStringLiteral("pack-update")} + tags;

    // How long the updates take here, so that kills spread over all of them.
    qint64 seriesMilliseconds = 0;
    {
        Home scratch;
        QVERIFY(installV1(scratch));
        QElapsedTimer clock;
        clock.start();
        QProcess whole;
        whole.setProcessEnvironment(scratch.environment(v2URL));
        whole.start(testHelperExecutable(), arguments);
        QVERIFY(QTest::qWaitFor([&] { return updatedEverywhere(scratch); }, fetchTimeout));
        seriesMilliseconds = clock.elapsed();
        whole.closeWriteChannel();
        QVERIFY(whole.waitForFinished(fetchTimeout));
        QCOMPARE(whole.exitCode(), 0);
    }

    QMap<QString, int> kinds;
    QStringList damaged;
    int kills = 0;
    while (kills < killRuns()) {
        std::vector<Home> homes(parallelRuns);
        std::vector<Victim> victims(parallelRuns);
        for (int i = 0; i < parallelRuns; ++i) {
            QVERIFY(installV1(homes[i]));
            startVictim(victims[i], testHelperExecutable(), arguments, homes[i].environment(v2URL));
            // It waits for its standard input to close, so only the kill ends it.
            QTimer::singleShot(std::chrono::milliseconds(random.bounded(int(seriesMilliseconds))),
                               victims[i].process.get(),
                               [&victim = victims[i]] { killNow(victim); });
        }
        QVERIFY2(waitForAll(victims), "a killed process did not end");
        for (int i = 0; i < parallelRuns && kills < killRuns(); ++i) {
            QVERIFY(victims[i].killedRunning);
            ++kills;
            QStringList seen;
            QString problem;
            for (const QString& tag : tags) {
                const QString tagDirectory = homes[i].packs() + QLatin1Char('/') + tag;
                seen += foldersOf(tagDirectory);
                if (const auto unwhole = unwholeVersion(tagDirectory, published[tag]))
                    problem = *unwhole;
                else if (problem.isEmpty())
                    problem = nextFetchProblem(homes[i].packs(), v2URL,
                                               published[tag][QStringLiteral("v2")])
                                  .value_or(QString());
            }
            if (seen.contains(QStringLiteral(".trash")))
                kinds[QStringLiteral("while removing the old version")]++;
            else if (seen.contains(QStringLiteral(".staging")))
                kinds[QStringLiteral("during an update")]++;
            else if (seen.contains(QStringLiteral("v1")) && seen.contains(QStringLiteral("v2")))
                kinds[QStringLiteral(
                    "with an update installed and the old version not yet removed")]++;
            else
                kinds[QStringLiteral("elsewhere in the series")]++;
            if (!problem.isEmpty())
                damaged.append(QStringLiteral("kill %1: ").arg(kills) + problem);
        }
    }
    qInfo("pack updates killed %d times (%s); damaged results: %lld", kills,
          qPrintable(tally(kinds)), static_cast<long long>(damaged.size()));
    QVERIFY2(damaged.isEmpty(), qPrintable(damaged.join(QLatin1Char('\n'))));
}

// Homes with many packs of many files installed, each by a process removing them one after another
// as the grown-ups' corner does (pack-remove), killed at a random moment of that series: whatever
// is still taken for installed is whole, and the next start fetches every pack again.
void KillTest::killedRemovalsLeaveNothingTakenForInstalledThatIsNotWhole() {
    const quint32 seed = killSeed();
    qInfo("seed %u (KEL_KILL_SEED replays it)", seed);
    QRandomGenerator random(seed);
    QTemporaryDir served;
    QStringList tags;
    QMap<QString, PackManifest> manifests;
    for (int t = 0; t < 24; ++t) {
        const QString tag = QStringLiteral("Pack%1").arg(t, 2, 10, QLatin1Char('0'));
        tags.append(tag);
        PackFixture::Files files;
        for (int f = 0; f < 60; ++f)
            files.append(
                {QStringLiteral("f%1.mp3").arg(f), PackFixture::patternedBytes(2000, t + f)});
        manifests.insert(tag,
                         PackFixture::publish(served.path(), tag, QStringLiteral("v1"), files));
    }
    const QUrl contentURL = QUrl::fromLocalFile(served.path());
    const auto install = [&](const Home& home) {
        QProcess fetch;
        fetch.setProcessEnvironment(home.environment(contentURL));
        fetch.start(testHelperExecutable(), QStringList{QStringLiteral("pack-fetch")} + tags);
        return fetch.waitForFinished(fetchTimeout) && fetch.exitCode() == 0;
    };
    const QStringList arguments = QStringList{QStringLiteral("pack-remove")} + tags;

    // How long the removals take here, so that kills spread over all of them.
    qint64 seriesMilliseconds = 0;
    {
        Home scratch;
        QVERIFY(install(scratch));
        QElapsedTimer clock;
        clock.start();
        QProcess whole;
        whole.setProcessEnvironment(scratch.environment(contentURL));
        whole.start(testHelperExecutable(), arguments);
        QVERIFY(whole.waitForFinished(fetchTimeout));
        QCOMPARE(whole.exitCode(), 0);
        seriesMilliseconds = clock.elapsed();
        for (const QString& tag : tags)
            QVERIFY(!PackStore(scratch.packs(), tag).installedManifest());
    }

    QMap<QString, int> kinds;
    QStringList damaged;
    int kills = 0;
    while (kills < killRuns()) {
        std::vector<Home> homes(parallelRuns);
        std::vector<Victim> victims(parallelRuns);
        for (int i = 0; i < parallelRuns; ++i) {
            QVERIFY(install(homes[i]));
            startVictim(victims[i], testHelperExecutable(), arguments,
                        homes[i].environment(contentURL));
            QTimer::singleShot(std::chrono::milliseconds(random.bounded(int(seriesMilliseconds))),
                               victims[i].process.get(),
                               [&victim = victims[i]] { killNow(victim); });
        }
        QVERIFY2(waitForAll(victims), "a killed process did not end");
        for (int i = 0; i < parallelRuns && kills < killRuns(); ++i) {
            if (!victims[i].killedRunning)
                continue; // the series ended first: no kill to count
            ++kills;
            int removed = 0;
            bool deleting = false;
            bool begun = false;
            QString problem;
            for (const QString& tag : tags) {
                const QString tagDirectory = homes[i].packs() + QLatin1Char('/') + tag;
                const QStringList seen = foldersOf(tagDirectory);
                deleting = deleting || seen.contains(QStringLiteral(".trash"));
                begun = begun || QFileInfo::exists(tagDirectory + QStringLiteral("/.removed"));
                if (!PackStore(homes[i].packs(), tag).installedManifest())
                    ++removed;
                if (const auto unwhole =
                        unwholeVersion(tagDirectory, {{QStringLiteral("v1"), manifests[tag]}}))
                    problem = *unwhole;
                else if (problem.isEmpty())
                    problem = nextFetchProblem(homes[i].packs(), contentURL, manifests[tag])
                                  .value_or(QString());
            }
            const QString kind = deleting ? QStringLiteral("while a version's files were deleted")
                                 : begun  ? QStringLiteral("with a removal begun")
                                 : removed == 0 ? QStringLiteral("before any removal")
                                 : removed == int(tags.size())
                                     ? QStringLiteral("after every removal")
                                     : QStringLiteral("between two removals");
            kinds[kind]++;
            if (!problem.isEmpty())
                damaged.append(QStringLiteral("kill %1: ").arg(kills) + problem);
        }
    }
    qInfo("pack removals killed %d times (%s); damaged results: %lld", kills,
          qPrintable(tally(kinds)), static_cast<long long>(damaged.size()));
    QVERIFY2(damaged.isEmpty(), qPrintable(damaged.join(QLatin1Char('\n'))));
}

// Homes with many packs installed and some of their files damaged in place (their size the same),
// each by a process checking every pack in turn as the grown-ups' corner does (pack-check), which
// fetches the damaged files again, killed at a random moment: every installed file is then either
// as it was, damaged or good, or removed; never a part of a new one. The next start's check and
// fetch leave every pack whole.
void KillTest::killedChecksLeaveEveryFileAsItWasOrMended() {
    const quint32 seed = killSeed();
    qInfo("seed %u (KEL_KILL_SEED replays it)", seed);
    QRandomGenerator random(seed);
    QTemporaryDir served;
    QStringList tags;
    QMap<QString, PackManifest> manifests;
    for (int t = 0; t < 16; ++t) {
        const QString tag = QStringLiteral("Pack%1").arg(t, 2, 10, QLatin1Char('0'));
        tags.append(tag);
        PackFixture::Files files;
        for (int f = 0; f < 8; ++f)
            files.append(
                {QStringLiteral("f%1.mp3").arg(f), PackFixture::patternedBytes(300'000, t + f)});
        manifests.insert(tag,
                         PackFixture::publish(served.path(), tag, QStringLiteral("v1"), files));
    }
    const QUrl contentURL = QUrl::fromLocalFile(served.path());
    const auto run = [&](const Home& home, const QString& command) {
        QProcess helper;
        helper.setProcessEnvironment(home.environment(contentURL));
        helper.start(testHelperExecutable(), QStringList{command} + tags);
        return helper.waitForFinished(fetchTimeout) && helper.exitCode() == 0;
    };
    // Every other file of every pack, overwritten in its middle.
    const auto damage = [&](const Home& home) {
        QMap<QString, QByteArray> damagedHashes;
        for (const QString& tag : tags) {
            for (std::size_t f = 0; f < manifests[tag].files.size(); f += 2) {
                const QString path = home.packs() + QLatin1Char('/') + tag +
                                     QStringLiteral("/v1/") + manifests[tag].files[f].name;
                QFile file(path);
                if (!file.open(QIODevice::ReadWrite) || !file.seek(150'000) ||
                    file.write("damaged") != 7)
                    return QMap<QString, QByteArray>();
                file.close();
                damagedHashes.insert(path, PackFixture::sha256OfFile(path));
            }
        }
        return damagedHashes;
    };
    const QStringList arguments = QStringList{QStringLiteral("pack-check")} + tags;

    // How long the checks and their repairs take here, so that kills spread over all of them.
    qint64 seriesMilliseconds = 0;
    {
        Home scratch;
        QVERIFY(run(scratch, QStringLiteral("pack-fetch")));
        QVERIFY(!damage(scratch).isEmpty());
        QElapsedTimer clock;
        clock.start();
        QVERIFY(run(scratch, QStringLiteral("pack-check")));
        seriesMilliseconds = clock.elapsed();
        for (const QString& tag : tags)
            QCOMPARE(unwholeVersion(scratch.packs() + QLatin1Char('/') + tag,
                                    {{QStringLiteral("v1"), manifests[tag]}}),
                     std::nullopt);
    }

    QMap<QString, int> kinds;
    QStringList damaged;
    int kills = 0;
    while (kills < killRuns()) {
        std::vector<Home> homes(parallelRuns);
        std::vector<Victim> victims(parallelRuns);
        std::vector<QMap<QString, QByteArray>> damagedHashes(parallelRuns);
        for (int i = 0; i < parallelRuns; ++i) {
            QVERIFY(run(homes[i], QStringLiteral("pack-fetch")));
            damagedHashes[i] = damage(homes[i]);
            QVERIFY(!damagedHashes[i].isEmpty());
            startVictim(victims[i], testHelperExecutable(), arguments,
                        homes[i].environment(contentURL));
            QTimer::singleShot(std::chrono::milliseconds(random.bounded(int(seriesMilliseconds))),
                               victims[i].process.get(),
                               [&victim = victims[i]] { killNow(victim); });
        }
        QVERIFY2(waitForAll(victims), "a killed process did not end");
        for (int i = 0; i < parallelRuns && kills < killRuns(); ++i) {
            if (!victims[i].killedRunning)
                continue; // the series ended first: no kill to count
            ++kills;
            int mended = 0;
            int stillDamaged = 0;
            bool repairing = false;
            QString problem;
            for (const QString& tag : tags) {
                const QString tagDirectory = homes[i].packs() + QLatin1Char('/') + tag;
                repairing =
                    repairing || QFileInfo::exists(tagDirectory + QStringLiteral("/.repair"));
                for (const PackManifest::File& file : manifests[tag].files) {
                    const QString path = tagDirectory + QStringLiteral("/v1/") + file.name;
                    if (!QFileInfo::exists(path))
                        continue; // removed, unrepaired: the version is fetched again
                    const QByteArray hash = PackFixture::sha256OfFile(path);
                    if (hash == damagedHashes[i].value(path))
                        ++stillDamaged;
                    else if (hash != file.sha256)
                        problem = path + QStringLiteral(" is neither as it was nor mended");
                    else if (damagedHashes[i].contains(path))
                        ++mended;
                }
            }
            const QString kind = repairing           ? QStringLiteral("during a repair")
                                 : mended == 0       ? QStringLiteral("before any repair")
                                 : stillDamaged == 0 ? QStringLiteral("after every repair")
                                                     : QStringLiteral("between two repairs");
            if (problem.isEmpty() && !(run(homes[i], QStringLiteral("pack-check")) &&
                                       run(homes[i], QStringLiteral("pack-fetch"))))
                problem = QStringLiteral("the next start's check or fetch failed");
            for (const QString& tag : tags) {
                if (problem.isEmpty())
                    problem = unwholeVersion(homes[i].packs() + QLatin1Char('/') + tag,
                                             {{QStringLiteral("v1"), manifests[tag]}})
                                  .value_or(QString());
            }
            kinds[kind]++;
            if (!problem.isEmpty())
                damaged.append(QStringLiteral("kill %1: ").arg(kills) + problem);
        }
    }
    qInfo("pack checks killed %d times (%s); damaged results: %lld", kills,
          qPrintable(tally(kinds)), static_cast<long long>(damaged.size()));
    QVERIFY2(damaged.isEmpty(), qPrintable(damaged.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(KillTest)
#include "KillTest.moc"
