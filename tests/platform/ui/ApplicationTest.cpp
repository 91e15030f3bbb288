#include "support/TestSupport.h"

#include <QProcess>
#include <QtTest>

// The application as a user starts it: the launch screen, then the first scene of the storyboard.
class ApplicationTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startsOnTheFirstSceneAndQuitsAfterItsFirstFrame();
};

void ApplicationTest::startsOnTheFirstSceneAndQuitsAfterItsFirstFrame() {
    TemporaryHome home;
    QProcess kel;
    kel.setProcessChannelMode(QProcess::SeparateChannels);
    kel.start(QStringLiteral(KEL_TEST_BINARY_DIR "/kel"),
              {QStringLiteral("--quit-after-first-frame")});
    QVERIFY(kel.waitForFinished(60000));
    const QString errors = QString::fromLocal8Bit(kel.readAllStandardError());
    QCOMPARE(kel.exitStatus(), QProcess::NormalExit);
    QVERIFY2(kel.exitCode() == 0, qPrintable(errors));
    QVERIFY2(!errors.contains(QStringLiteral("kel.ui")), qPrintable(errors));
    QVERIFY2(!errors.contains(QStringLiteral("scene ")), qPrintable(errors));
}

QTEST_GUILESS_MAIN(ApplicationTest)
#include "ApplicationTest.moc"
