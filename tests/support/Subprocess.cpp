#include "support/Subprocess.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>

QStringList ProcessResult::errorLines() const {
    return QString::fromUtf8(standardError).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QProcessEnvironment childEnvironment(const TemporaryHome& home) {
    const QString runtime = home.path() + QStringLiteral("/runtime");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

ProcessResult runProcess(const QString& program, const QStringList& arguments,
                         const TemporaryHome& home, int timeoutMilliseconds) {
    QProcess process;
    process.setProcessEnvironment(childEnvironment(home));
    process.start(program, arguments);
    ProcessResult result;
    if (!process.waitForStarted(timeoutMilliseconds))
        return result;
    result.finished = process.waitForFinished(timeoutMilliseconds) &&
                      process.exitStatus() == QProcess::NormalExit;
    if (!result.finished) {
        process.kill();
        process.waitForFinished();
    }
    result.exitCode = process.exitCode();
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    return result;
}

QString kelExecutable() {
    return QStringLiteral(KEL_TEST_BINARY_DIR "/kel");
}

QString testHelperExecutable() {
    return QStringLiteral(KEL_TEST_HELPER);
}
