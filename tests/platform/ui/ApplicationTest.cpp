/*
 * Runs the built kel program as a child process and judges it from outside: by its exit status,
 * its standard error and the window state file it leaves behind. Each run has a TemporaryHome,
 * created before the process starts, and is told to quit after its first frame, so that it ends
 * with nobody at the screen.
 */
#include "platform/ui/WindowStateFile.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QProcess>
#include <QtTest>

// The application as a user starts it: the launch screen, then the first scene of the storyboard.
class ApplicationTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startsOnTheFirstSceneAndQuitsAfterItsFirstFrame_data();
    void startsOnTheFirstSceneAndQuitsAfterItsFirstFrame();
    void startsPastADamagedWindowStateAndKeepsItsPlace();
};

void ApplicationTest::startsOnTheFirstSceneAndQuitsAfterItsFirstFrame_data() {
    QTest::addColumn<QStringList>("options");
    QTest::newRow("in a window") << QStringList();
    // The kiosk's window refuses to close until a grown-up answers; a smoke run quits all the same.
    QTest::newRow("full screen") << QStringList{QStringLiteral("--fullscreen")};
}

void ApplicationTest::startsOnTheFirstSceneAndQuitsAfterItsFirstFrame() {
    QFETCH(QStringList, options);
    TemporaryHome home;
    QProcess kel;
    kel.setProcessChannelMode(QProcess::SeparateChannels);
    kel.start(QStringLiteral(KEL_TEST_BINARY_DIR "/kel"),
              QStringList{QStringLiteral("--quit-after-first-frame")} + options);
    QVERIFY(kel.waitForFinished(60000));
    const QString errors = QString::fromLocal8Bit(kel.readAllStandardError());
    QCOMPARE(kel.exitStatus(), QProcess::NormalExit);
    QVERIFY2(kel.exitCode() == 0, qPrintable(errors));
    // A zero exit code is not enough: the run also fails if standard error has either of these
    // texts in it.
    QVERIFY2(!errors.contains(QStringLiteral("kel.ui")), qPrintable(errors));
    QVERIFY2(!errors.contains(QStringLiteral("scene ")), qPrintable(errors));
}

void ApplicationTest::startsPastADamagedWindowStateAndKeepsItsPlace() {
    TemporaryHome home;
    const QString state = home.statePath() + QStringLiteral("/Kel/window.conf");
    QVERIFY(QDir().mkpath(QFileInfo(state).absolutePath()));
    QFile damaged(state);
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    // The length is given because the data begins with a zero byte, at which a plain C string
    // would end: 2 bytes, 10 for [geometry], the newline and the 2 of x= make 15.
    damaged.write(QByteArray("\x00\xff[geometry]\nx=", 15));
    damaged.close();
    QProcess kel;
    kel.start(QStringLiteral(KEL_TEST_BINARY_DIR "/kel"),
              {QStringLiteral("--quit-after-first-frame")});
    QVERIFY(kel.waitForFinished(60000));
    QCOMPARE(kel.exitStatus(), QProcess::NormalExit);
    QCOMPARE(kel.exitCode(), 0);
    // Read from the very path that was damaged, so a placement here means that kel wrote a
    // readable one over it.
    const std::optional<WindowPlacement> kept = WindowStateFile(state).load();
    QVERIFY2(kept, "the window's place was not kept at quit");
    QVERIFY(kept->geometry.isValid());
}

QTEST_GUILESS_MAIN(ApplicationTest)
#include "ApplicationTest.moc"
