#include "support/DeathCheck.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {
// The folders a child of this process names after it.
QString childFolderPrefix(qint64 parent) {
    return QStringLiteral("kel-death-check-%1-").arg(parent);
}
} // namespace

class DeathCheckTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aChildThatDiesLeavesNoTemporaryFolder();
};

// A dying child runs no destructor: a test home or fixture it made would stay in /tmp for ever.
void DeathCheckTest::aChildThatDiesLeavesNoTemporaryFolder() {
    if (DeathCheck::inChild()) {
        QTemporaryDir folder(QDir::tempPath() + QLatin1Char('/') + childFolderPrefix(getppid()) +
                             QStringLiteral("XXXXXX"));
        if (folder.isValid())
            qFatal("dying with a temporary folder");
        return;
    }
    DeathCheck::expectDeath(QStringLiteral("dying with a temporary folder"));
    const QStringList left = QDir(QDir::tempPath())
                                 .entryList({childFolderPrefix(getpid()) + QLatin1Char('*')},
                                            QDir::AllEntries | QDir::NoDotAndDotDot);
    QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
}

QTEST_MAIN(DeathCheckTest)
#include "DeathCheckTest.moc"
