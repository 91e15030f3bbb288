/*
 * Checks that one instance runs for each configuration folder, and how a second start finds the
 * first through a lock and a local socket in the runtime folder, both named by a key made from the
 * configuration folder. In some tests a child kel is the running instance; in others this process
 * is, and then it sets XDG_RUNTIME_DIR before SingleInstance::start(), installs a handler that
 * counts requests and keeps its event loop turning while the child runs. Results are read from
 * exit codes, standard error, the launch count in the settings file and what lies at the socket
 * path.
 */
#include "platform/ui/SingleInstance.h"

#include "platform/ui/Window.h"
#include "support/Subprocess.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <vector>

#include <sys/stat.h>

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
    void aCallerThatIsNoKelIsDroppedAndTheNextAnswered_data();
    void aCallerThatIsNoKelIsDroppedAndTheNextAnswered();
    void callersThatSayNothingCannotPileUp();
    void aSocketPathTooLongIsRefusedCleanly_data();
    void aSocketPathTooLongIsRefusedCleanly();
    void theSocketIsItsUsersAlone();
    void whatLiesAtTheSocketPathIsReplacedNotFollowed_data();
    void whatLiesAtTheSocketPathIsReplacedNotFollowed();
    void theSocketFileGoesWithItsKelButNoOneElses();
};

namespace {
// The launch count kel wrote into this home's settings, 0 when none.
qint64 launchCount(const QString& configHome) {
    QFile settings(configHome + QStringLiteral("/Kel/Kel.conf"));
    if (!settings.open(QIODevice::ReadOnly))
        return 0;
    // Multiline matching lets ^ and $ hold at the ends of a line inside the file, so the entry is
    // found wherever it stands.
    static const QRegularExpression line(QStringLiteral("^numberOfTimesLaunched=(\\d+)$"),
                                         QRegularExpression::MultilineOption);
    // Without a match the capture is empty and converts to 0, the same answer as for a file that
    // is not there yet. startRunningKel() can therefore poll this from the moment its child
    // starts.
    return line.match(QString::fromUtf8(settings.readAll())).captured(1).toLongLong();
}

// Points this process's runtime folder where childEnvironment points its children's.
void shareRuntimeFolderWithChildren(const TemporaryHome& home) {
    const QString runtime = childEnvironment(home).value(QStringLiteral("XDG_RUNTIME_DIR"));
    // The variable belongs to the whole process, so a test that runs a SingleInstance here has to
    // set it for its own home before start().
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
}

// Runs kel to its end while this process's event loop goes on (it may be the running Kel that
// has to answer).
ProcessResult runKelServing(const QProcessEnvironment& environment, const QStringList& arguments) {
    QProcess kel;
    kel.setProcessEnvironment(environment);
    // Connected before the start, so that even a very quick exit is noticed.
    QSignalSpy finished(&kel, &QProcess::finished);
    kel.start(kelExecutable(), arguments);
    ProcessResult result;
    // The spy's wait runs the event loop, which lets a SingleInstance in this process answer the
    // child; QProcess::waitForFinished() would block it and the child would get no reply. A crash
    // counts as not finished.
    result.finished = finished.wait(60000) && kel.exitStatus() == QProcess::NormalExit;
    if (!result.finished) {
        // After a timeout the child may still be running. It is ended and waited for, so that it
        // does not outlive the call and its output can be collected.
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
    // Gives null when the child does not start, does not reach the expected count within a minute,
    // or has ended by then. The QProcess is then destroyed, which also kills a child that is still
    // running.
    auto kel = std::make_unique<QProcess>();
    kel->setProcessEnvironment(childEnvironment(home));
    kel->start(kelExecutable(), {});
    if (!kel->waitForStarted(60000))
        return nullptr;
    // The count is compared for equality, so a home where kel was launched before needs the next
    // number: after two launches the caller passes 3.
    const bool launched =
        QTest::qWaitFor([&] { return launchCount(home.configPath()) == launch; }, 60000);
    if (!launched || kel->state() != QProcess::Running)
        return nullptr;
    return kel;
}

// Where the Kel of this home listens, in the given runtime folder.
QString socketPath(const TemporaryHome& home, const QString& runtime) {
    // Has to match the name that SingleInstance gives its socket. The lock in
    // anOwnerlessLockIsTakenOverAtOnce() uses the same key with another ending.
    return runtime + QLatin1Char('/') +
           SingleInstance::keyForConfigurationFolder(home.configPath() + QStringLiteral("/Kel")) +
           QStringLiteral(".socket");
}

QString socketPath(const TemporaryHome& home) {
    return socketPath(home, home.runtimePath());
}

// A caller of this process, not a Kel: whatever it says, it is Qt's own local socket saying it.
std::unique_ptr<QLocalSocket> connectStranger(const QString& path) {
    auto stranger = std::make_unique<QLocalSocket>();
    stranger->connectToServer(path);
    if (!stranger->waitForConnected(30000))
        return nullptr;
    return stranger;
}

// A second start of kel, while this process stands in for the running one.
void verifyKelIsAnswered(const QProcessEnvironment& environment, const int& knocks,
                         int knocksAfter) {
    const ProcessResult second = runKelServing(environment, {});
    QVERIFY(second.finished);
    QVERIFY2(second.exitCode == 0, second.standardError.constData());
    QVERIFY2(second.standardError.contains("already running"), second.standardError.constData());
    QCOMPARE(knocks, knocksAfter);
}
} // namespace

void SingleInstanceTest::keysTellConfigurationFoldersApart_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("sameKey");
    const QString ana = QStringLiteral("/home/ana/.config/Kel");
    QTest::newRow("same folder") << ana << ana << true;
    QTest::newRow("trailing slash") << ana << QStringLiteral("/home/ana/.config/Kel/") << true;
    // The "." drops out and "x/.." cancels itself, which leaves the same folder as the first.
    QTest::newRow("dot segments") << ana << QStringLiteral("/home/ana/./x/../.config/Kel") << true;
    QTest::newRow("other user") << ana << QStringLiteral("/home/ben/.config/Kel") << false;
    QTest::newRow("other XDG_CONFIG_HOME") << ana << QStringLiteral("/tmp/t1/config/Kel") << false;
}

void SingleInstanceTest::keysTellConfigurationFoldersApart() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, sameKey);
    const QString key = SingleInstance::keyForConfigurationFolder(first);
    // Compares the equality itself with sameKey, so one line checks both that equal folders share
    // a key and that different ones do not.
    QCOMPARE(key == SingleInstance::keyForConfigurationFolder(second), sameKey);
    // A plain file name, short enough for a socket path in any runtime folder.
    QVERIFY(!key.contains(QLatin1Char('/')));
    // With the slash before it and ".socket" after it, such a key takes at most 40 characters,
    // which leaves 67 of a local socket's 107 bytes for the runtime folder.
    QVERIFY(key.size() <= 32);
}

void SingleInstanceTest::secondStartBringsTheRunningWindowForward() {
    TemporaryHome home;
    shareRuntimeFolderWithChildren(home);
    Window window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Minimized and with another window active, so that both changes asked of bringToFront() can
    // be seen.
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
    // The handler ran inside runKelServing(), so its count and the window's state can be checked
    // at once. Becoming active is up to the window system and is waited for.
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

    // The running instance is a process with its own event loop, so this one may simply block
    // until the second has ended.
    const ProcessResult second = runProcess(kelExecutable(), {}, home);
    QVERIFY(second.finished);
    QVERIFY2(second.exitCode == 0, second.standardError.constData());
    QVERIFY2(second.standardError.contains("already running"), second.standardError.constData());
    // Still the 1 that startRunningKel() waited for: the second start added nothing.
    QCOMPARE(launchCount(home.configPath()), 1);
    QCOMPARE(running->state(), QProcess::Running);
    running->kill();
    running->waitForFinished();
}

void SingleInstanceTest::aKilledKelIsTakenOverNotObeyed() {
    TemporaryHome home;
    const std::unique_ptr<QProcess> killed = startRunningKel(home);
    QVERIFY(killed);
    // A killed process gets no chance to tidy up, so its lock and socket stay behind for the next
    // start to deal with.
    killed->kill();
    QVERIFY(killed->waitForFinished());
    const QDir runtime(childEnvironment(home).value(QStringLiteral("XDG_RUNTIME_DIR")));
    // QDir leaves sockets out of a listing unless QDir::System is given. Without this check the
    // test could pass with nothing left to take over.
    QVERIFY2(!runtime.entryList({QStringLiteral("kel-*.socket")}, QDir::System).isEmpty(),
             "the killed Kel left no socket behind");

    const ProcessResult next =
        runProcess(kelExecutable(), {QStringLiteral("--quit-after-first-frame")}, home);
    QVERIFY(next.finished);
    QVERIFY2(next.exitCode == 0, next.standardError.constData());
    QVERIFY2(!next.standardError.contains("already running"), next.standardError.constData());
    // Two launches counted, the killed one and this one: the start went through and did not give
    // way to the leftovers.
    QCOMPARE(launchCount(home.configPath()), 2);

    // A Kel that took over answers in its turn.
    const std::unique_ptr<QProcess> running = startRunningKel(home, 3);
    QVERIFY(running);
    // This one finds a live instance, so it ends without a launch of its own and the count stays
    // at 3.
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
    // No kel has run in this home yet, so the folder may not exist.
    QVERIFY(QDir().mkpath(runtime));
    const QString lockPath =
        runtime + QLatin1Char('/') +
        SingleInstance::keyForConfigurationFolder(home.configPath() + QStringLiteral("/Kel")) +
        QStringLiteral(".lock");
    const QString linkTarget = home.path() + QStringLiteral("/precious.txt");
    const QByteArray precious = "not Kel's\n";
    QFile lock(lockPath);
    if (kind == QLatin1String("link") || kind == QLatin1String("dangling link")) {
        // Both link kinds name the same target. A link can be made before its target exists, and
        // the target is written further down for "link" alone, which leaves the other dangling.
        QVERIFY(QFile::link(linkTarget, lockPath));
    } else {
        // Opening for writing already creates the file, which is the whole of the "empty" case.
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
    // The kel got as far as counting its launch, so it took the lock and did not just end quietly.
    QCOMPARE(launchCount(home.configPath()), 1);
    if (kind == QLatin1String("link")) {
        QFile target(linkTarget);
        QVERIFY(target.open(QIODevice::ReadOnly));
        // A lock written through the link would have changed these contents.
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
    // The child's environment differs from that of the home in its configuration folder alone. The
    // runtime folder is shared, so only the key in the names keeps the two apart.
    QProcessEnvironment environment = childEnvironment(home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), other.configPath());
    const ProcessResult kel =
        runKelServing(environment, {QStringLiteral("--quit-after-first-frame")});
    QVERIFY(kel.finished);
    QVERIFY2(kel.exitCode == 0, kel.standardError.constData());
    // Counted in the other folder's settings: a launch of its own, with no request reaching the
    // instance here.
    QCOMPARE(launchCount(other.configPath()), 1);
    QCOMPARE(knocks, 0);
}

void SingleInstanceTest::aCallerThatIsNoKelIsDroppedAndTheNextAnswered_data() {
    QTest::addColumn<QByteArray>("said");
    QTest::addColumn<bool>("hangsUp");
    // True where the running instance is expected to close the connection itself. In the remaining
    // rows the caller hangs up or is left connected.
    QTest::addColumn<bool>("droppedByKel");
    QTest::newRow("says nothing and hangs up") << QByteArray() << true << false;
    QTest::newRow("says nothing and stays") << QByteArray() << false << false;
    // A request ends with its line end; what comes before it is not acted on, even if the words
    // are right.
    QTest::newRow("the request without its line end")
        << QByteArray("come-forward") << true << false;
    // The length is given because the first byte is zero, which would otherwise end the string at
    // once.
    QTest::newRow("binary garbage") << QByteArray("\x00\xff\x7f\x01", 4) << true << false;
    QTest::newRow("a line of garbage") << QByteArray("GET / HTTP/1.0\r\n") << false << true;
    QTest::newRow("the reply for a request") << QByteArray("came-forward\n") << false << true;
    // The match is exact: a leading space makes it another line, and so no request.
    QTest::newRow("the request, spaced") << QByteArray(" come-forward\n") << false << true;
    // This caller sends no line end, so it can be dropped only on account of its length, 1,048,576
    // bytes.
    QTest::newRow("a megabyte without a line end") << QByteArray(1 << 20, 'x') << false << true;
    QTest::newRow("a megabyte line") << QByteArray(1 << 20, 'x') + '\n' << false << true;
}

// The running Kel reads each caller in its event loop and keeps no more of it than a line: it
// answers the next caller whatever an earlier one said or kept back.
void SingleInstanceTest::aCallerThatIsNoKelIsDroppedAndTheNextAnswered() {
    QFETCH(QByteArray, said);
    QFETCH(bool, hangsUp);
    QFETCH(bool, droppedByKel);
    TemporaryHome home;
    shareRuntimeFolderWithChildren(home);
    SingleInstance running;
    QCOMPARE(running.start(), SingleInstance::Start::First);
    int knocks = 0;
    running.setComeForwardHandler([&] { ++knocks; });

    const std::unique_ptr<QLocalSocket> stranger = connectStranger(socketPath(home));
    QVERIFY(stranger);
    stranger->write(said);
    // Qt sends what is still waiting to be written before it closes, so the words go out ahead of
    // the hang-up.
    if (hangsUp)
        stranger->disconnectFromServer();
    // Waiting here runs the event loop that serves both ends, as the stranger and the running
    // instance live in the same process.
    if (droppedByKel)
        QTRY_COMPARE_WITH_TIMEOUT(stranger->state(), QLocalSocket::UnconnectedState, 30000);
    QVERIFY(!stranger->readAll().contains("came-forward"));
    QCOMPARE(knocks, 0);

    // In rows without a wait above, the stranger's bytes may be read only during this call. The
    // total of 1 shows that the real kel was counted and the stranger was not.
    verifyKelIsAnswered(childEnvironment(home), knocks, 1);
    // Answering a later caller must not cost a silent one its connection.
    if (!hangsUp && !droppedByKel)
        QCOMPARE(stranger->state(), QLocalSocket::ConnectedState);
}

void SingleInstanceTest::callersThatSayNothingCannotPileUp() {
    TemporaryHome home;
    shareRuntimeFolderWithChildren(home);
    SingleInstance running;
    QCOMPARE(running.start(), SingleInstance::Start::First);
    int knocks = 0;
    running.setComeForwardHandler([&] { ++knocks; });

    // Holds the connections open on this side, so a closed one was closed by the running instance.
    std::vector<std::unique_ptr<QLocalSocket>> silent;
    // The test does not fix how many callers may wait, only that the first of 64 is let go and the
    // last is kept.
    for (int i = 0; i < 64; ++i) {
        silent.push_back(connectStranger(socketPath(home)));
        QVERIFY(silent.back());
    }
    // The oldest are let go as newer ones come; the newest is still waited on.
    QTRY_COMPARE_WITH_TIMEOUT(silent.front()->state(), QLocalSocket::UnconnectedState, 30000);
    QCOMPARE(silent.back()->state(), QLocalSocket::ConnectedState);
    verifyKelIsAnswered(childEnvironment(home), knocks, 1);
}

void SingleInstanceTest::aSocketPathTooLongIsRefusedCleanly_data() {
    QTest::addColumn<int>("pathBytes");
    QTest::addColumn<bool>("fits");
    QTest::newRow("107 bytes, the most a local socket takes") << 107 << true;
    QTest::newRow("108 bytes, one too many") << 108 << false;
    QTest::newRow("300 bytes") << 300 << false;
}

// A socket path that does not fit is no socket at all: the running Kel goes on without one, and
// a later start says at once that it cannot reach it.
void SingleInstanceTest::aSocketPathTooLongIsRefusedCleanly() {
    QFETCH(int, pathBytes);
    QFETCH(bool, fits);
    TemporaryHome home;
    // The path length with a runtime folder named by a single letter; the padding below grows from
    // here.
    const qsizetype shortest = socketPath(home, home.path() + QStringLiteral("/r")).size();
    if (shortest > pathBytes)
        QSKIP("the temporary folder's path is too long for this case");
    // Adds one letter for each byte that is lacking: from a shortest path of 90, a row for 107
    // adds 17.
    const QString runtime =
        home.path() + QStringLiteral("/r") + QString(pathBytes - shortest, QLatin1Char('r'));
    QVERIFY(QDir().mkpath(runtime));
    // The XDG rules want a runtime folder open to its owner alone, and mkpath() leaves the
    // permissions to the umask.
    QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString socket = socketPath(home, runtime);
    // The padding counted characters, but the limit is in bytes, so the encoded path is measured.
    QCOMPARE(QFile::encodeName(socket).size(), pathBytes);
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    QProcessEnvironment environment = childEnvironment(home);
    // The child needs the long folder too, or it would look for the socket somewhere else.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);

    SingleInstance running;
    // Has to be announced before start(), which gives the warning. Qt Test also fails the test if
    // the announced message does not come.
    if (!fits)
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^cannot listen on .*: the path "
                                                               "does not fit")));
    // First in both cases: the lock decides who is first, whether or not there is a socket.
    QCOMPARE(running.start(), SingleInstance::Start::First);
    int knocks = 0;
    running.setComeForwardHandler([&] { ++knocks; });
    QCOMPARE(QFileInfo::exists(socket), fits);

    if (fits) {
        verifyKelIsAnswered(environment, knocks, 1);
        return;
    }
    // The lock is held but there is no socket to ask through, so the second start must end with an
    // error instead of launching.
    const ProcessResult second = runKelServing(environment, {});
    QVERIFY(second.finished);
    QCOMPARE(second.exitCode, 1);
    QVERIFY2(second.standardError.contains("too long for a local socket"),
             second.standardError.constData());
    QVERIFY2(second.standardError.contains("does not answer"), second.standardError.constData());
    QCOMPARE(knocks, 0);
}

// Made under the most open umask, the socket file still lets no one else in.
void SingleInstanceTest::theSocketIsItsUsersAlone() {
    TemporaryHome home;
    shareRuntimeFolderWithChildren(home);
    SingleInstance running;
    // A umask of 0 takes no permissions away, so the mode found below is the work of start() and
    // not of the user's settings.
    const mode_t umaskBefore = ::umask(0);
    // The result is kept and compared later, because a failing QCOMPARE returns at once and would
    // leave the umask at 0 for the tests that follow.
    const SingleInstance::Start start = running.start();
    ::umask(umaskBefore);
    QCOMPARE(start, SingleInstance::Start::First);

    struct stat socket;
    QCOMPARE(::lstat(QFile::encodeName(socketPath(home)).constData(), &socket), 0);
    QVERIFY(S_ISSOCK(socket.st_mode));
    // The mask strips the file type bits; 0600 leaves reading and writing to the owner and nothing
    // to others.
    QCOMPARE(socket.st_mode & 0777, mode_t(0600));
}

void SingleInstanceTest::whatLiesAtTheSocketPathIsReplacedNotFollowed_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("a link to another file") << QStringLiteral("link");
    QTest::newRow("a link that leads nowhere") << QStringLiteral("dangling link");
    QTest::newRow("a plain file") << QStringLiteral("file");
}

// The lock is this Kel's: so is its socket path, whatever lies there, but not what a link names.
void SingleInstanceTest::whatLiesAtTheSocketPathIsReplacedNotFollowed() {
    QFETCH(QString, kind);
    TemporaryHome home;
    shareRuntimeFolderWithChildren(home);
    // The obstacle has to lie there before start(), so the folder is made here.
    QVERIFY(QDir().mkpath(home.runtimePath()));
    const QString path = socketPath(home);
    const QString linkTarget = home.path() + QStringLiteral("/precious.txt");
    const QByteArray precious = "not Kel's\n";
    if (kind == QLatin1String("link")) {
        QFile target(linkTarget);
        QVERIFY(target.open(QIODevice::WriteOnly));
        target.write(precious);
    }
    if (kind == QLatin1String("file")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("left here\n");
    } else {
        // Both link kinds come here; for the dangling one no target was written above.
        QVERIFY(QFile::link(linkTarget, path));
    }

    SingleInstance running;
    QCOMPARE(running.start(), SingleInstance::Start::First);
    int knocks = 0;
    running.setComeForwardHandler([&] { ++knocks; });
    struct stat socket;
    // lstat() looks at the path itself and does not follow a link, so a link leading to a socket
    // would not pass.
    QCOMPARE(::lstat(QFile::encodeName(path).constData(), &socket), 0);
    QVERIFY(S_ISSOCK(socket.st_mode));
    if (kind == QLatin1String("link")) {
        QFile target(linkTarget);
        QVERIFY(target.open(QIODevice::ReadOnly));
        QCOMPARE(target.readAll(), precious);
    } else {
        // Nothing may have been created through the dangling link. The plain file case has no
        // target, so there it holds anyway.
        QVERIFY(!QFileInfo::exists(linkTarget));
    }
    verifyKelIsAnswered(childEnvironment(home), knocks, 1);
}

void SingleInstanceTest::theSocketFileGoesWithItsKelButNoOneElses() {
    TemporaryHome home;
    shareRuntimeFolderWithChildren(home);
    const QString path = socketPath(home);
    {
        SingleInstance running;
        QCOMPARE(running.start(), SingleInstance::Start::First);
        QVERIFY(QFileInfo::exists(path));
    }
    // The instance went out of scope just above, and its end alone must have removed the file.
    QVERIFY(!QFileInfo::exists(path));

    // Someone else's file took the path while this Kel ran: it is not this Kel's to remove.
    {
        SingleInstance running;
        QCOMPARE(running.start(), SingleInstance::Start::First);
        QVERIFY(QFile::remove(path));
        QFile other(path);
        // Opening creates the plain file that now holds the name. The QFile is declared after the
        // instance, so it is closed before the instance ends.
        QVERIFY(other.open(QIODevice::WriteOnly));
    }
    QVERIFY(QFileInfo::exists(path));
}

QTEST_MAIN(SingleInstanceTest)
#include "SingleInstanceTest.moc"
