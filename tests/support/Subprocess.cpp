/*
 * Starts child processes for tests and gathers their exit state and output. The public run
 * functions differ in what they set on the QProcess before the start; the shared helper then sets
 * the environment, starts the child, waits for it and reads both streams. The timeout applies to
 * each wait separately, so a call can last longer than the time it was given.
 */
#include "support/Subprocess.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <optional>

#include <linux/capability.h>
#include <sys/prctl.h>

QStringList ProcessResult::errorLines() const {
    return QString::fromUtf8(standardError).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QProcessEnvironment childEnvironment(const TemporaryHome& home) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.runtimePath());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

namespace {
// Reads standard error until a line matches, then closes the child's standard input.
QByteArray closeInputAtLine(QProcess& process, const QRegularExpression& line,
                            int timeoutMilliseconds) {
    // The whole text so far is matched, not just the new bytes, because a line may arrive in
    // pieces. What is read here has left the process's buffer, so it is returned for the caller to
    // keep.
    QByteArray seen;
    // Waiting for data watches the current read channel, which is standard output unless changed.
    process.setReadChannel(QProcess::StandardError);
    while (process.waitForReadyRead(timeoutMilliseconds)) {
        seen += process.readAllStandardError();
        if (line.match(QString::fromUtf8(seen)).hasMatch())
            break;
    }
    // Also reached when the wait times out or the child ends, so a child that never writes the
    // line still sees its input close.
    process.closeWriteChannel();
    return seen;
}

ProcessResult run(QProcess& process, const QString& program, const QStringList& arguments,
                  const TemporaryHome& home, int timeoutMilliseconds,
                  const std::optional<QRegularExpression>& closeInputAt = std::nullopt) {
    process.setProcessEnvironment(childEnvironment(home));
    process.start(program, arguments);
    ProcessResult result;
    // A failed start returns the defaults: not finished, exit code -1, no output.
    if (!process.waitForStarted(timeoutMilliseconds))
        return result;
    if (closeInputAt)
        result.standardError = closeInputAtLine(process, *closeInputAt, timeoutMilliseconds);
    // A crash counts as not finished, although the process has gone.
    result.finished = process.waitForFinished(timeoutMilliseconds) &&
                      process.exitStatus() == QProcess::NormalExit;
    // The wait after the kill lets the output written so far be read below, and the process end
    // before its QProcess is destroyed.
    if (!result.finished) {
        process.kill();
        process.waitForFinished();
    }
    result.exitCode = process.exitCode();
    result.standardOutput = process.readAllStandardOutput();
    // Appended, as closeInputAtLine may already have taken the first part.
    result.standardError += process.readAllStandardError();
    return result;
}

// Taken out of the bounding set, these are not given back by exec, even to root. Without root they
// are not held in the first place, and the calls fail harmlessly.
void dropPermissionOverrides() {
    // This runs in the child between fork and exec, so it must stay with plain system calls: no
    // allocation, no locks, no Qt.
    for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
        ::prctl(PR_CAPBSET_DROP, capability, 0, 0, 0);
}
} // namespace

ProcessResult runProcess(const QString& program, const QStringList& arguments,
                         const TemporaryHome& home, int timeoutMilliseconds) {
    QProcess process;
    return run(process, program, arguments, home, timeoutMilliseconds);
}

ProcessResult runProcessObeyingPermissions(const QString& program, const QStringList& arguments,
                                           const TemporaryHome& home, int timeoutMilliseconds) {
    QProcess process;
    process.setChildProcessModifier(dropPermissionOverrides);
    return run(process, program, arguments, home, timeoutMilliseconds);
}

ProcessResult runProcessObeyingPermissionsUntil(const QString& program,
                                                const QStringList& arguments,
                                                const TemporaryHome& home,
                                                const QRegularExpression& line,
                                                int timeoutMilliseconds) {
    QProcess process;
    process.setChildProcessModifier(dropPermissionOverrides);
    return run(process, program, arguments, home, timeoutMilliseconds, line);
}

bool childrenObeyPermissions(const TemporaryHome& home) {
    const QString folder = home.path() + QStringLiteral("/read-only-probe");
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    // The folder is passed as the shell's $0, so its path needs no quoting inside the script.
    // Where the override is kept, the write succeeds, the shell exits with 0 and the answer is
    // false.
    const ProcessResult result = runProcessObeyingPermissions(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("echo > \"$0\"/written"), folder}, home);
    // Write permission comes back so that anything the shell did write can be deleted with the
    // home.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return result.finished && result.exitCode != 0;
}

QString kelExecutable() {
    return QStringLiteral(KEL_TEST_BINARY_DIR "/kel");
}

QString testHelperExecutable() {
    return QStringLiteral(KEL_TEST_HELPER);
}
