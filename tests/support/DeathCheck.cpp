#include "support/DeathCheck.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const char* const childVariable = "KEL_DEATH_TEST_CHILD";
}

bool DeathCheck::inChild() {
    return qEnvironmentVariableIsSet(childVariable);
}

void DeathCheck::expectDeath(const QString& message) {
    QString testFunction = QString::fromLatin1(QTest::currentTestFunction());
    if (const char* row = QTest::currentDataTag(); row && *row)
        testFunction += QLatin1Char(':') + QString::fromUtf8(row);
    // The child dies before its destructors run: the temporary folders it makes (its test home,
    // its fixtures) go with this one, once it has ended.
    const QTemporaryDir childTemporaryFolder;
    QVERIFY(childTemporaryFolder.isValid());
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(childVariable), QStringLiteral("1"));
    environment.insert(QStringLiteral("TMPDIR"), childTemporaryFolder.path());
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Without Qt Test's crash handler: it would attach gdb to the dying child for a stack dump
    // nobody reads, and under ThreadSanitizer that attach now and then never returns.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("-nocrashhandler"), testFunction});
    QVERIFY2(child.waitForFinished(120000), "the child did not finish");
    const QString output = QString::fromLocal8Bit(child.readAll());
    QVERIFY2(child.exitStatus() == QProcess::CrashExit || child.exitCode() != 0,
             qPrintable(QStringLiteral("the child carried on:\n") + output));
    QVERIFY2(output.contains(message),
             qPrintable(QStringLiteral("no \"%1\" in:\n%2").arg(message, output)));
}
