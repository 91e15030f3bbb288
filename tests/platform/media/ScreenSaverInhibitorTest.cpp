#include "platform/media/ScreenSaverInhibitor.h"

#include "platform/media/Player.h"
#include "platform/media/PlayerView.h"
#include "platform/media/PlayerViewController.h"
#include "support/LogRecorder.h"
#include "support/MediaFixtures.h"
#include "support/PrivateSessionBus.h"
#include "support/Subprocess.h"
#include "support/TestSupport.h"
#include "support/WindowFixture.h"

#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// The desktop's screensaver, as far as Kel sees it: it hands out a cookie for every Inhibit and
// records every call. As a desktop's does, it drops the inhibitions of a program whose name leaves
// the bus, so that one that died holding one does not keep the screen lit for ever.
class RecordingScreenSaver : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    explicit RecordingScreenSaver(const QDBusConnection& bus)
        : m_watcher(QString(), bus, QDBusServiceWatcher::WatchForUnregistration) {
        connect(&m_watcher, &QDBusServiceWatcher::serviceUnregistered, this,
                &RecordingScreenSaver::nameGone);
    }

    QStringList calls;           // "Inhibit Kel: Playing a chapter", "UnInhibit 1", in order
    QList<uint> inhibited;       // cookies given and not handed back
    QMap<uint, QString> holders; // the unique bus name each cookie went to
    QStringList namesGone;       // holders seen leaving the bus

public Q_SLOTS:
    uint Inhibit(const QString& application, const QString& reason) {
        calls << QStringLiteral("Inhibit %1: %2").arg(application, reason);
        inhibited << ++m_lastCookie;
        holders.insert(m_lastCookie, message().service());
        m_watcher.addWatchedService(message().service());
        return m_lastCookie;
    }

    void UnInhibit(uint cookie) {
        calls << QStringLiteral("UnInhibit %1").arg(cookie);
        inhibited.removeOne(cookie);
    }

private:
    void nameGone(const QString& name) {
        namesGone << name;
        inhibited.removeIf([&](uint cookie) { return holders.value(cookie) == name; });
    }

    QDBusServiceWatcher m_watcher;
    uint m_lastCookie = 0;
};

namespace {
// How the player screen stops playing.
enum class Ending { Pause, PlayToTheEnd, Done };
} // namespace
Q_DECLARE_METATYPE(Ending)

class ScreenSaverInhibitorTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void heldWhileTheChapterPlays_data();
    void heldWhileTheChapterPlays();
    void releasedBeforeTheCookieCameIsHandedBack();
    void destroyedWhileHeldOrAskingHandsTheCookieBack_data();
    void destroyedWhileHeldOrAskingHandsTheCookieBack();
    void withoutTheServiceOrABusNothingFails();
    void killedWhilePlayingItsNameLeavesTheBusAndTheInhibitionGoes();

private:
    QStringList oneInhibition(uint cookie) const {
        return {QStringLiteral("Inhibit Kel: Playing a chapter"),
                QStringLiteral("UnInhibit %1").arg(cookie)};
    }

    QTemporaryDir m_media;
    QString m_video;     // a second long: played to its end in a test
    QString m_longVideo; // still playing when a test pauses, closes or kills it, however slow
    PrivateSessionBus m_bus;
    QDBusConnection m_kel = QDBusConnection(QString());
    QDBusConnection m_desktop = QDBusConnection(QString());
    std::unique_ptr<RecordingScreenSaver> m_screenSaver;
};

void ScreenSaverInhibitorTest::initTestCase() {
    QCoreApplication::setApplicationName(QStringLiteral("Kel"));
    m_video = MediaFixtures::makeVideo(m_media.path(), QStringLiteral("clip"), 1.0);
    QVERIFY(!m_video.isEmpty());
    m_longVideo = MediaFixtures::makeVideo(m_media.path(), QStringLiteral("long"), 60.0);
    QVERIFY(!m_longVideo.isEmpty());
    QVERIFY(m_bus.start());
    m_kel = m_bus.connect(QStringLiteral("kel"));
    m_desktop = m_bus.connect(QStringLiteral("desktop"));
    QVERIFY(m_kel.isConnected());
    QVERIFY(m_desktop.isConnected());
}

void ScreenSaverInhibitorTest::init() {
    m_screenSaver = std::make_unique<RecordingScreenSaver>(m_desktop);
    QVERIFY(m_desktop.registerObject(ScreenSaverInhibitor::objectPath, m_screenSaver.get(),
                                     QDBusConnection::ExportAllSlots));
    QVERIFY(m_desktop.registerService(ScreenSaverInhibitor::serviceName));
}

void ScreenSaverInhibitorTest::cleanup() {
    m_desktop.unregisterService(ScreenSaverInhibitor::serviceName);
    m_desktop.unregisterObject(ScreenSaverInhibitor::objectPath);
    m_screenSaver.reset();
}

void ScreenSaverInhibitorTest::heldWhileTheChapterPlays_data() {
    QTest::addColumn<Ending>("ending");
    QTest::newRow("paused") << Ending::Pause;
    QTest::newRow("played to the end") << Ending::PlayToTheEnd;
    QTest::newRow("Done") << Ending::Done;
}

void ScreenSaverInhibitorTest::heldWhileTheChapterPlays() {
    QFETCH(Ending, ending);
    WindowFixture stage;
    auto screen = std::make_shared<PlayerViewController>();
    screen->setScreenSaverBus(m_kel);
    // A clip that could end by itself before the pause or Done would hand its cookie back twice.
    const QString& video = ending == Ending::PlayToTheEnd ? m_video : m_longVideo;
    screen->setPlayer(Player::initWithURL(QUrl::fromLocalFile(video)));
    bool presented = false;
    stage.root()->presentViewController(screen, false, [&] { presented = true; });
    QTRY_VERIFY(presented);
    QVERIFY(m_screenSaver->calls.isEmpty()); // waiting to be started is not playing

    screen->player()->play();
    QTRY_COMPARE_WITH_TIMEOUT(m_screenSaver->inhibited, QList<uint>{1}, 10000);
    switch (ending) {
    case Ending::Pause:
        screen->player()->pause();
        break;
    case Ending::PlayToTheEnd:
        break;
    case Ending::Done:
        stage.clickAt(screen->view()->findChild<QPushButton*>());
        QTRY_VERIFY(!stage.root()->presentedViewController());
        break;
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_screenSaver->calls, oneInhibition(1), 10000);
    QVERIFY(m_screenSaver->inhibited.isEmpty());
}

void ScreenSaverInhibitorTest::releasedBeforeTheCookieCameIsHandedBack() {
    ScreenSaverInhibitor inhibitor(m_kel, QStringLiteral("Kel"),
                                   QStringLiteral("Playing a chapter"));
    inhibitor.setHeld(true);
    inhibitor.setHeld(false);
    QTRY_COMPARE(m_screenSaver->calls, oneInhibition(1));
    // Held again once it has all settled: a fresh cookie.
    inhibitor.setHeld(true);
    QTRY_COMPARE(m_screenSaver->inhibited, QList<uint>{2});
    // Handed back within this test: a call still on the bus would reach the next test's desktop.
    inhibitor.setHeld(false);
    QTRY_VERIFY(m_screenSaver->inhibited.isEmpty());
}

void ScreenSaverInhibitorTest::destroyedWhileHeldOrAskingHandsTheCookieBack_data() {
    QTest::addColumn<bool>("cookieCame");
    QTest::newRow("holding the cookie") << true;
    QTest::newRow("the cookie on its way") << false;
}

void ScreenSaverInhibitorTest::destroyedWhileHeldOrAskingHandsTheCookieBack() {
    QFETCH(bool, cookieCame);
    auto inhibitor = std::make_unique<ScreenSaverInhibitor>(m_kel, QStringLiteral("Kel"),
                                                            QStringLiteral("Playing a chapter"));
    inhibitor->setHeld(true);
    if (cookieCame)
        QTRY_COMPARE(m_screenSaver->inhibited, QList<uint>{1});
    inhibitor.reset();
    QTRY_COMPARE(m_screenSaver->calls, oneInhibition(1));
    QVERIFY(m_screenSaver->inhibited.isEmpty());
}

void ScreenSaverInhibitorTest::withoutTheServiceOrABusNothingFails() {
    cleanup();
    LogRecorder log("kel.media");
    ScreenSaverInhibitor noService(m_kel, QStringLiteral("Kel"),
                                   QStringLiteral("Playing a chapter"));
    noService.setHeld(true);
    QTRY_COMPARE(log.count(QRegularExpression(QStringLiteral("cannot be held off"))), 1);
    noService.setHeld(false);
    noService.setHeld(true);
    ScreenSaverInhibitor noBus(QDBusConnection(QStringLiteral("no such connection")),
                               QStringLiteral("Kel"), QStringLiteral("Playing a chapter"));
    noBus.setHeld(true);
    QCOMPARE(log.count(QRegularExpression(QStringLiteral("no session bus"))), 1);
    init(); // cleanup() follows the test
}

// Killed, Kel can hand nothing back: what ends its inhibition is its name leaving the bus with
// the process, which holds only when Kel asks on its own connection, not through another program.
void ScreenSaverInhibitorTest::killedWhilePlayingItsNameLeavesTheBusAndTheInhibitionGoes() {
    TemporaryHome home;
    QProcessEnvironment environment = childEnvironment(home);
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
    QProcess kel;
    kel.setProcessEnvironment(environment);
    kel.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    kel.start(testHelperExecutable(), {QStringLiteral("play-video"), m_longVideo});
    QVERIFY(kel.waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(m_screenSaver->inhibited, QList<uint>{1}, 60000);
    QCOMPARE(m_screenSaver->calls, QStringList{QStringLiteral("Inhibit Kel: Playing a chapter")});
    const QString holder = m_screenSaver->holders.value(1);
    QVERIFY(holder.startsWith(QLatin1Char(':')));

    kel.kill(); // SIGKILL: nothing of Kel runs after it
    QVERIFY(kel.waitForFinished());
    QTRY_COMPARE_WITH_TIMEOUT(m_screenSaver->namesGone, QStringList{holder}, 30000);
    QVERIFY(m_screenSaver->inhibited.isEmpty());
    QCOMPARE(m_screenSaver->calls.size(), 1); // no UnInhibit came: the bus told
}

QTEST_MAIN(ScreenSaverInhibitorTest)
#include "ScreenSaverInhibitorTest.moc"
