#include "platform/ui/SingleInstance.h"

#include "platform/ui/Window.h"
#include "support/Subprocess.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

// One Kel at a time, tried with real processes: kel itself as the second start, and as the
// running one when the test process does not stand in for it.
class SingleInstanceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keysTellConfigurationFoldersApart_data();
    void keysTellConfigurationFoldersApart();
    void secondStartBringsTheRunningWindowForward();
    void secondStartOfARunningKelCountsNoLaunch();
    void aKilledKelIsTakenOverNotObeyed();
    void anOwnerlessLockIsTakenOverAtOnce_data();
    void anOwnerlessLockIsTakenOverAtOnce();
    void kelsOfOtherConfigurationFoldersNeverMeet();
};

namespace {
// The launch count kel wrote into this home's settings, 0 when none.
qint64 launchCount(const QString& configHome) {
    QFile settings(configHome + QStringLiteral("/Kel/Kel.conf"));
    if (!settings.open(QIODevice::ReadOnly))
        return 0;
    static const QRegularExpression line(QStringLiteral("^numberOfTimesLaunched=(\\d+)$"),
                                         QRegularExpression::MultilineOption);
    return line.match(QString::fromUtf8(settings.readAll())).captured(1).toLongLong();
}

// Points this process's runtime folder where childEnvironment points its children's.
void shareRuntimeFolderWithChildren(const TemporaryHome& home) {
    const QString runtime = childEnvironment(home).value(QStringLiteral("XDG_RUNTIME_DIR"));
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
}

// Runs kel to its end while this process's event loop goes on (it may be the running Kel that
// has to answer).
ProcessResult runKelServing(const QProcessEnvironment& environment, const QStringList& arguments) {
    QProcess kel;
    kel.setProcessEnvironment(environment);
    QSignalSpy finished(&kel, &QProcess::finished);
    kel.start(kelExecutable(), arguments);
    ProcessResult result;
    result.finished = finished.wait(60000) && kel.exitStatus() == QProcess::NormalExit;
    if (!result.finished) {
        kel.kill();
        kel.waitForFinished();
    }
    result.exitCode = kel.exitCode();
    result.standardOutput = kel.readAllStandardOutput();
    result.standardError = kel.readAllStandardError();
    return result;
}

// A kel that keeps running, once it has counted its launch as the given one (so it holds the lock
// and listens).
std::unique_ptr<QProcess> startRunningKel(const TemporaryHome& home, qint64 launch = 1) {
    auto kel = std::make_unique<QProcess>();
    kel->setProcessEnvironment(childEnvironment(home));
    kel->start(kelExecutable(), {});
    if (!kel->waitForStarted(60000))
        return nullptr;
    const bool launched =
        QTest::qWaitFor([&] { return launchCount(home.configPath()) == launch; }, 60000);
    if (!launched || kel->state() != QProcess::Running)
        return nullptr;
    return kel;
}
} // namespace

void SingleInstanceTest::keysTellConfigurationFoldersApart_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("sameKey");
    const QString ana = QStringLiteral("/home/ana/.config/Kel");
    QTest::newRow("same folder") << ana << ana << true;
    QTest::newRow("trailing slash") << ana << QStringLiteral("/home/ana/.config/Kel/") << true;
    QTest::newRow("dot segments") << ana << QStringLiteral("/home/ana/./x/../.config/Kel") << true;
    QTest::newRow("other user") << ana << QStringLiteral("/home/ben/.config/Kel") << false;
    QTest::newRow("other XDG_CONFIG_HOME") << ana << QStringLiteral("/tmp/t1/config/Kel") << false;
}

void SingleInstanceTest::keysTellConfigurationFoldersApart() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, sameKey);
    const QString key = SingleInstance::keyForConfigurationFolder(first);
    QCOMPARE(key == SingleInstance::keyForConfigurationFolder(second), sameKey);
    // A plain file name, short enough for a socket path in any runtime folder.
    QVERIFY(!key.contains(QLatin1Char('/')));
    QVERIFY(key.size() <= 32);
}

void SingleInstanceTest::secondStartBringsTheRunningWindowForward() {
    TemporaryHome home;
    shareRuntimeFolderWithChildren(home);
    Window window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.showMinimized();
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));

    SingleInstance running;
    QCOMPARE(running.start(), SingleInstance::Start::First);
    int calls = 0;
    running.setComeForwardHandler([&] {
        ++calls;
        window.bringToFront();
    });

    const ProcessResult second = runKelServing(childEnvironment(home), {});
    QVERIFY(second.finished);
    QVERIFY2(second.exitCode == 0, second.standardError.constData());
    QCOMPARE(calls, 1);
    QVERIFY(!window.isMinimized());
    QTRY_VERIFY(window.isActiveWindow());
    QVERIFY2(second.standardError.contains("already running"), second.standardError.constData());
    QCOMPARE(launchCount(home.configPath()), 0); // nothing launched
}

void SingleInstanceTest::secondStartOfARunningKelCountsNoLaunch() {
    TemporaryHome home;
    const std::unique_ptr<QProcess> running = startRunningKel(home);
    QVERIFY(running);

    const ProcessResult second = runProcess(kelExecutable(), {}, home);
    QVERIFY(second.finished);
    QVERIFY2(second.exitCode == 0, second.standardError.constData());
    QVERIFY2(second.standardError.contains("already running"), second.standardError.constData());
    QCOMPARE(launchCount(home.configPath()), 1);
    QCOMPARE(running->state(), QProcess::Running);
    running->kill();
    running->waitForFinished();
}

void SingleInstanceTest::aKilledKelIsTakenOverNotObeyed() {
    TemporaryHome home;
    const std::unique_ptr<QProcess> killed = startRunningKel(home);
    QVERIFY(killed);
    killed->kill();
    QVERIFY(killed->waitForFinished());
    const QDir runtime(childEnvironment(home).value(QStringLiteral("XDG_RUNTIME_DIR")));
    QVERIFY2(!runtime.entryList({QStringLiteral("kel-*.socket")}, QDir::System).isEmpty(),
             "the killed Kel left no socket behind");

    const ProcessResult next =
        runProcess(kelExecutable(), {QStringLiteral("--quit-after-first-frame")}, home);
    QVERIFY(next.finished);
    QVERIFY2(next.exitCode == 0, next.standardError.constData());
    QVERIFY2(!next.standardError.contains("already running"), next.standardError.constData());
    QCOMPARE(launchCount(home.configPath()), 2);

    // A Kel that took over answers in its turn.
    const std::unique_ptr<QProcess> running = startRunningKel(home, 3);
    QVERIFY(running);
    const ProcessResult second = runProcess(kelExecutable(), {}, home);
    QVERIFY(second.finished);
    QVERIFY2(second.exitCode == 0, second.standardError.constData());
    QCOMPARE(launchCount(home.configPath()), 3);
    running->kill();
    running->waitForFinished();
}

void SingleInstanceTest::anOwnerlessLockIsTakenOverAtOnce_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("empty: its Kel killed during its first write") << QStringLiteral("empty");
    QTest::newRow("garbage") << QStringLiteral("garbage");
    QTest::newRow("a link to another file") << QStringLiteral("link");
    QTest::newRow("a link that leads nowhere") << QStringLiteral("dangling link");
}

// No process holds such a lock; the next start must not wait on it, nor touch what a link names.
void SingleInstanceTest::anOwnerlessLockIsTakenOverAtOnce() {
    QFETCH(QString, kind);
    TemporaryHome home;
    const QString runtime = childEnvironment(home).value(QStringLiteral("XDG_RUNTIME_DIR"));
    QVERIFY(QDir().mkpath(runtime));
    const QString lockPath =
        runtime + QLatin1Char('/') +
        SingleInstance::keyForConfigurationFolder(home.configPath() + QStringLiteral("/Kel")) +
        QStringLiteral(".lock");
    const QString linkTarget = home.path() + QStringLiteral("/precious.txt");
    const QByteArray precious = "not Kel's\n";
    QFile lock(lockPath);
    if (kind == QLatin1String("link") || kind == QLatin1String("dangling link")) {
        QVERIFY(QFile::link(linkTarget, lockPath));
    } else {
        QVERIFY(lock.open(QIODevice::WriteOnly));
        if (kind == QLatin1String("garbage"))
            lock.write("\x7f\x01 no pid here \xff\n\n\n");
        lock.close();
    }
    if (kind == QLatin1String("link")) {
        QFile target(linkTarget);
        QVERIFY(target.open(QIODevice::WriteOnly));
        target.write(precious);
    }

    const ProcessResult kel =
        runProcess(kelExecutable(), {QStringLiteral("--quit-after-first-frame")}, home);
    QVERIFY(kel.finished);
    QVERIFY2(kel.exitCode == 0, kel.standardError.constData());
    QVERIFY2(!kel.standardError.contains("already running"), kel.standardError.constData());
    QCOMPARE(launchCount(home.configPath()), 1);
    if (kind == QLatin1String("link")) {
        QFile target(linkTarget);
        QVERIFY(target.open(QIODevice::ReadOnly));
        QCOMPARE(target.readAll(), precious);
    }
}

void SingleInstanceTest::kelsOfOtherConfigurationFoldersNeverMeet() {
    TemporaryHome home;
    shareRuntimeFolderWithChildren(home);
    SingleInstance running;
    QCOMPARE(running.start(), SingleInstance::Start::First);
    int knocks = 0;
    running.setComeForwardHandler([&] { ++knocks; });

    // Same runtime folder, another configuration folder: a Kel of its own.
    TemporaryHome other;
    QProcessEnvironment environment = childEnvironment(home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), other.configPath());
    const ProcessResult kel =
        runKelServing(environment, {QStringLiteral("--quit-after-first-frame")});
    QVERIFY(kel.finished);
    QVERIFY2(kel.exitCode == 0, kel.standardError.constData());
    QCOMPARE(launchCount(other.configPath()), 1);
    QCOMPARE(knocks, 0);
}

QTEST_MAIN(SingleInstanceTest)
#include "SingleInstanceTest.moc"
