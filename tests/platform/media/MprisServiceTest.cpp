/*
 * Drives the MPRIS service over a private session bus, with one connection for the service and one
 * for a panel that reads properties, calls methods and listens for changes. A panel's call travels
 * over the bus to the service, on to the media session and into the callbacks of the current
 * entry; the resulting status comes back through property reads and PropertiesChanged signals. The
 * blocking calls run on a worker thread while the test's own thread handles events, since the
 * service lives on that thread and could not answer otherwise. Session, playback, service and
 * listener are built anew for each test, while the bus and its two connections last for the whole
 * run.
 */
#include "platform/media/MprisService.h"

#include "platform/media/MediaSession.h"
#include "platform/media/NowPlaying.h"
#include "support/PrivateSessionBus.h"

#include <QDBusArgument>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QtTest>

#include <chrono>
#include <future>

namespace {
// Milliseconds. This is only an upper limit: the waits end as soon as their condition holds.
constexpr int busTimeout = 30000;
const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString rootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString noTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");

// What plays, as a screen would feed it: each command of the desktop is recorded and then does
// what a screen does with it.
class Playback {
public:
    explicit Playback(MediaSession& session)
        : m_session(session) {}

    // The callbacks capture `this`, so the entry must not outlive this object, which is why it is
    // kept as a member. A new entry counts as playing without any call to setStatus; `setUp`
    // relies on that.
    void begin(const QString& title) {
        entry = m_session.begin(
            title, {[this] { run(QStringLiteral("play"), MediaSession::Status::Playing); },
                    [this] { run(QStringLiteral("pause"), MediaSession::Status::Paused); },
                    [this] {
                        // Stop sets no status. Dropping the entry is what makes the session report
                        // Stopped, with no title and nothing to play.
                        commands.append(QStringLiteral("stop"));
                        entry.reset();
                    }});
    }

    // Null until `begin` and again after a stop, so check the state before using it.
    std::unique_ptr<NowPlaying> entry;
    QStringList commands;

private:
    // Uses `entry` without a check, so it is fit only for callbacks that come while the entry
    // exists.
    void run(const QString& command, MediaSession::Status status) {
        commands.append(command);
        entry->setStatus(status);
    }

    // Not owned: the session has to outlive this object, and `cleanup` resets them in that order.
    MediaSession& m_session;
};

// The player's properties as a panel reads them.
struct PlayerState {
    QString status;
    QString title;
    bool canPlay = false;
    bool canPause = false;

    // QCOMPARE needs equality, and comparing the whole struct checks the four properties at once.
    bool operator==(const PlayerState&) const = default;
};

// QCOMPARE finds this overload by the argument's type and prints its text when two states differ.
// Qt Test frees the string with delete[], hence the copy made by qstrdup.
char* toString(const PlayerState& state) {
    return qstrdup(qPrintable(QStringLiteral("%1 \"%2\" canPlay %3 canPause %4")
                                  .arg(state.status, state.title)
                                  .arg(state.canPlay)
                                  .arg(state.canPause)));
}

// A map nested in a D-Bus variant arrives as a QDBusArgument that is still to be unpacked, and
// toMap alone would give an empty map for it. A value that is no map, such as the invalid one from
// a failed read, ends up as an empty map.
QVariantMap asMap(const QVariant& value) {
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    return value.toMap();
}

// Records the PropertiesChanged signals of the player that reach a panel.
class Announcements : public QObject {
    Q_OBJECT

public:
    // One map for each signal, oldest first.
    QList<QVariantMap> changes;

    // Searches from the newest signal back, because a signal need not carry every property. A
    // property that was never announced gives an invalid QVariant, whose text is empty and so
    // matches none of the status names.
    QVariant last(const QString& property) const {
        for (auto change = changes.crbegin(); change != changes.crend(); ++change) {
            if (change->contains(property))
                return change->value(property);
        }
        return {};
    }

public Q_SLOTS:
    // The parameter types must stay in step with the SLOT text in `init`: that connection is
    // matched by signature at run time, not by the compiler.
    void propertiesChanged(const QString& interface, const QVariantMap& changed,
                           const QStringList&) {
        // The same signal of the same object also serves its other interfaces, so the name has to
        // be checked.
        if (interface == playerInterface)
            changes.append(changed);
    }
};

// The state a row starts from. Nothing means no entry at all, which the panel sees as Stopped.
enum class Before { Nothing, Playing, Paused };
} // namespace

// Makes the types usable as columns of test data.
Q_DECLARE_METATYPE(Before)
Q_DECLARE_METATYPE(PlayerState)

class MprisServiceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs initTestCase once, but init and cleanup around every test function and, for a
    // function with data, around every row.
    void initTestCase();
    void init();
    void cleanup();

    void methodAgainstState_data();
    void methodAgainstState();
    void titleAndTrackFollowTheEntry();
    void theDesktopCanNeitherRaiseNorQuit();
    void aSecondKelTakesANameOfItsOwn();
    void withoutABusNothingFails();

private:
    // A panel's blocking D-Bus calls, made on a thread of their own while this thread serves
    // the bus, as a panel in another process would.
    template <typename Work> auto asPanel(Work work) {
        // The launch policy matters: a deferred task would not run until `get`, then on this very
        // thread, where it would wait for an answer that nobody is left to give.
        auto result = std::async(std::launch::async, std::move(work));
        // qWaitFor handles events between its checks, and that is what lets the service on this
        // thread reply.
        const bool answered = QTest::qWaitFor(
            [&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
            busTimeout);
        // Aborts instead of failing the test: the function has to return a value, and the
        // destructor of a future from std::async waits for its task, so leaving here could hang.
        if (!answered)
            qFatal("the panel's call was not answered");
        return result.get();
    }
    QString call(const QString& interface, const QString& method);
    QVariant property(const QString& interface, const QString& name);
    PlayerState playerState();
    void setUp(Before before);

    // Declared before the connections, and so destroyed after them.
    PrivateSessionBus m_bus;
    QDBusConnection m_kel = QDBusConnection(QString());
    QDBusConnection m_panel = QDBusConnection(QString());
    std::unique_ptr<MediaSession> m_session;
    std::unique_ptr<Playback> m_playback;
    std::unique_ptr<MprisService> m_service;
    std::unique_ptr<Announcements> m_announcements;
};

void MprisServiceTest::initTestCase() {
    // The desktop is expected to read this name as the player's Identity.
    QCoreApplication::setApplicationName(QStringLiteral("Kel"));
    QVERIFY(m_bus.start());
    // Two connections give the service and the panel a bus address each, as two processes would
    // have.
    m_kel = m_bus.connect(QStringLiteral("kel"));
    m_panel = m_bus.connect(QStringLiteral("panel"));
    QVERIFY(m_kel.isConnected());
    QVERIFY(m_panel.isConnected());
}

void MprisServiceTest::init() {
    m_session = std::make_unique<MediaSession>();
    m_playback = std::make_unique<Playback>(*m_session);
    m_service =
        std::make_unique<MprisService>(*m_session, m_kel, QStringLiteral("org.example.Kel"));
    QVERIFY(m_service->start());
    // The plain name is also a check on the previous test: had its service kept the name, this one
    // would have got a name with a suffix, as `aSecondKelTakesANameOfItsOwn` shows.
    QCOMPARE(m_service->busName(), MprisService::serviceName);
    m_announcements = std::make_unique<Announcements>();
    QVERIFY(m_panel.connect(MprisService::serviceName, MprisService::objectPath,
                            QStringLiteral("org.freedesktop.DBus.Properties"),
                            QStringLiteral("PropertiesChanged"), m_announcements.get(),
                            SLOT(propertiesChanged(QString, QVariantMap, QStringList))));
}

// Playback and service were both built on a reference to the session, so the session goes last.
void MprisServiceTest::cleanup() {
    m_announcements.reset();
    m_playback.reset();
    m_service.reset();
    m_session.reset();
}

// Returns the name of the D-Bus error, or an empty string when the call was answered. The
// interface object is created on the worker thread too, because its constructor already asks the
// service to describe itself and waits for the reply.
QString MprisServiceTest::call(const QString& interface, const QString& method) {
    return asPanel([this, interface, method] {
        QDBusInterface player(MprisService::serviceName, MprisService::objectPath, interface,
                              m_panel);
        const QDBusMessage reply = player.call(method);
        return reply.type() == QDBusMessage::ErrorMessage ? reply.errorName() : QString();
    });
}

// A failed read gives an invalid QVariant. That differs from QVariant(false), so tests that
// compare the variant itself do not take an error for a false property.
QVariant MprisServiceTest::property(const QString& interface, const QString& name) {
    return asPanel([this, interface, name] {
        QDBusInterface properties(MprisService::serviceName, MprisService::objectPath,
                                  QStringLiteral("org.freedesktop.DBus.Properties"), m_panel);
        const QDBusReply<QDBusVariant> reply =
            properties.call(QStringLiteral("Get"), interface, name);
        return reply.isValid() ? reply.value().variant() : QVariant();
    });
}

// Four separate reads, so the state must not change in between. A failed read looks here like an
// empty text or false.
PlayerState MprisServiceTest::playerState() {
    const QVariantMap metadata = asMap(property(playerInterface, QStringLiteral("Metadata")));
    return {property(playerInterface, QStringLiteral("PlaybackStatus")).toString(),
            metadata.value(QStringLiteral("xesam:title")).toString(),
            property(playerInterface, QStringLiteral("CanPlay")).toBool(),
            property(playerInterface, QStringLiteral("CanPause")).toBool()};
}

// Nothing is reached by beginning an entry and dropping it again, not by leaving the session
// untouched. `methodAgainstState` waits for an announced status, and a session in which nothing
// ever happened gives no reason to announce one.
void MprisServiceTest::setUp(Before before) {
    m_playback->begin(QStringLiteral("Otter Parade (Instrumental)"));
    if (before == Before::Paused)
        m_playback->entry->setStatus(MediaSession::Status::Paused);
    else if (before == Before::Nothing)
        m_playback->entry.reset();
    // From here on the list holds only what the method under test causes.
    m_playback->commands.clear();
}

void MprisServiceTest::methodAgainstState_data() {
    QTest::addColumn<Before>("before");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<PlayerState>("after");

    const QString title = QStringLiteral("Otter Parade (Instrumental)");
    // The player as the panel should see it in each state. While paused, both CanPlay and CanPause
    // stay true: they tell whether there is something to control, not which command would change
    // anything.
    const PlayerState nothing{QStringLiteral("Stopped"), QString(), false, false};
    const PlayerState playing{QStringLiteral("Playing"), title, true, true};
    const PlayerState paused{QStringLiteral("Paused"), title, true, true};
    const QStringList none;
    const QStringList play{QStringLiteral("play")};
    const QStringList pause{QStringLiteral("pause")};
    const QStringList stop{QStringLiteral("stop")};

    QTest::newRow("Play with nothing")
        << Before::Nothing << QStringLiteral("Play") << none << nothing;
    QTest::newRow("Pause with nothing")
        << Before::Nothing << QStringLiteral("Pause") << none << nothing;
    QTest::newRow("PlayPause with nothing")
        << Before::Nothing << QStringLiteral("PlayPause") << none << nothing;
    QTest::newRow("Stop with nothing")
        << Before::Nothing << QStringLiteral("Stop") << none << nothing;
    // A command that changes no status is still passed on, so the screen gets "play" even while
    // playing. Only PlayPause chooses by the current status.
    QTest::newRow("Play while playing")
        << Before::Playing << QStringLiteral("Play") << play << playing;
    QTest::newRow("Pause while playing")
        << Before::Playing << QStringLiteral("Pause") << pause << paused;
    QTest::newRow("PlayPause while playing")
        << Before::Playing << QStringLiteral("PlayPause") << pause << paused;
    QTest::newRow("Stop while playing")
        << Before::Playing << QStringLiteral("Stop") << stop << nothing;
    QTest::newRow("Play while paused")
        << Before::Paused << QStringLiteral("Play") << play << playing;
    QTest::newRow("Pause while paused")
        << Before::Paused << QStringLiteral("Pause") << pause << paused;
    QTest::newRow("PlayPause while paused")
        << Before::Paused << QStringLiteral("PlayPause") << play << playing;
    QTest::newRow("Stop while paused")
        << Before::Paused << QStringLiteral("Stop") << stop << nothing;
}

void MprisServiceTest::methodAgainstState() {
    QFETCH(Before, before);
    QFETCH(QString, method);
    QFETCH(QStringList, commands);
    QFETCH(PlayerState, after);

    setUp(before);
    const PlayerState initial = playerState();
    QCOMPARE(initial.status, before == Before::Playing  ? QStringLiteral("Playing")
                             : before == Before::Paused ? QStringLiteral("Paused")
                                                        : QStringLiteral("Stopped"));
    QCOMPARE(initial.canPlay, before != Before::Nothing);
    // What was set up has been announced, whatever the panel read since.
    QTRY_COMPARE_WITH_TIMEOUT(m_announcements->last(QStringLiteral("PlaybackStatus")).toString(),
                              initial.status, busTimeout);

    QCOMPARE(call(playerInterface, method), QString());
    // No waiting is needed: the service has run the callback before its reply reaches the panel.
    QCOMPARE(m_playback->commands, commands);
    QCOMPARE(playerState(), after);
    // And so is the change, with every property that follows the session.
    QTRY_COMPARE_WITH_TIMEOUT(m_announcements->last(QStringLiteral("PlaybackStatus")).toString(),
                              after.status, busTimeout);
    // The last signal has to carry the title and both flags along with the status. In rows where
    // the status stays the same, such as Play while playing, the wait above can already be met by
    // the announcement from the set-up.
    const QVariantMap changed = m_announcements->changes.last();
    QCOMPARE(asMap(changed.value(QStringLiteral("Metadata")))
                 .value(QStringLiteral("xesam:title"))
                 .toString(),
             after.title);
    QCOMPARE(changed.value(QStringLiteral("CanPlay")).toBool(), after.canPlay);
    QCOMPARE(changed.value(QStringLiteral("CanPause")).toBool(), after.canPause);
}

void MprisServiceTest::titleAndTrackFollowTheEntry() {
    // The track id is a D-Bus object path, not a string, so it is taken out of the variant as that
    // type.
    const auto trackId = [this] {
        return asMap(property(playerInterface, QStringLiteral("Metadata")))
            .value(QStringLiteral("mpris:trackid"))
            .value<QDBusObjectPath>()
            .path();
    };
    QCOMPARE(trackId(), noTrack);
    // The three callbacks are play, pause and stop, in that order; none is called in this test.
    auto song = m_session->begin(QStringLiteral("Blue Morning"), {[] {}, [] {}, [] {}});
    QCOMPARE(playerState().title, QStringLiteral("Blue Morning"));
    const QString songTrack = trackId();
    QVERIFY(songTrack != noTrack);

    // A chapter begun over it is what the panel shows; the song's end does not take it away.
    auto chapter = m_session->begin(QStringLiteral("Chapter 2"), {[] {}, [] {}, [] {}});
    QCOMPARE(playerState().title, QStringLiteral("Chapter 2"));
    QVERIFY(trackId() != songTrack);
    song.reset();
    QCOMPARE(playerState(),
             (PlayerState{QStringLiteral("Playing"), QStringLiteral("Chapter 2"), true, true}));
    song = m_session->begin(QStringLiteral("Blue Morning"), {[] {}, [] {}, [] {}});
    QVERIFY2(trackId() != songTrack, "the same song played again is a new track for the panel");
    chapter.reset();
    song.reset();
    QCOMPARE(trackId(), noTrack);
    // Signals arrive later than the replies to property reads, so the announcement is waited for.
    QTRY_COMPARE_WITH_TIMEOUT(asMap(m_announcements->last(QStringLiteral("Metadata")))
                                  .value(QStringLiteral("mpris:trackid"))
                                  .value<QDBusObjectPath>()
                                  .path(),
                              noTrack, busTimeout);
}

void MprisServiceTest::theDesktopCanNeitherRaiseNorQuit() {
    setUp(Before::Playing);
    // Compared as variants, so that a property the service does not offer fails the test instead
    // of passing for false.
    QCOMPARE(property(rootInterface, QStringLiteral("CanQuit")), QVariant(false));
    QCOMPARE(property(rootInterface, QStringLiteral("CanRaise")), QVariant(false));
    QCOMPARE(property(rootInterface, QStringLiteral("HasTrackList")), QVariant(false));
    QCOMPARE(property(rootInterface, QStringLiteral("Identity")), QVariant(QStringLiteral("Kel")));
    QCOMPARE(property(rootInterface, QStringLiteral("DesktopEntry")),
             QVariant(QStringLiteral("org.example.Kel")));
    QCOMPARE(property(rootInterface, QStringLiteral("SupportedUriSchemes")).toStringList(),
             QStringList());
    for (const char* cannot : {"CanGoNext", "CanGoPrevious", "CanSeek"})
        QCOMPARE(property(playerInterface, QString::fromLatin1(cannot)), QVariant(false));

    // Asked all the same, they change nothing and nothing leaves.
    QCOMPARE(call(rootInterface, QStringLiteral("Raise")), QString());
    QCOMPARE(call(rootInterface, QStringLiteral("Quit")), QString());
    QCOMPARE(call(playerInterface, QStringLiteral("Next")), QString());
    QCOMPARE(m_playback->commands, QStringList());
    QCOMPARE(playerState().status, QStringLiteral("Playing"));
}

void MprisServiceTest::aSecondKelTakesANameOfItsOwn() {
    // Another connection to the same bus, on which the service from `init` already holds the plain
    // name.
    QDBusConnection second = m_bus.connect(QStringLiteral("second kel"));
    MediaSession session;
    MprisService service(session, second, QStringLiteral("org.example.Kel"));
    QVERIFY(service.start());
    // Both services live in this process, so the suffix carries the test's own process id.
    QCOMPARE(service.busName(), MprisService::serviceName + QStringLiteral(".instance") +
                                    QString::number(QCoreApplication::applicationPid()));
    // The first keeps its own.
    QCOMPARE(property(rootInterface, QStringLiteral("Identity")), QVariant(QStringLiteral("Kel")));
}

void MprisServiceTest::withoutABusNothingFails() {
    // Nothing listens at this path, so Qt hands back a connection that is not connected.
    QDBusConnection nowhere = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/nonexistent/kel-test-bus"), QStringLiteral("nowhere"));
    QVERIFY(!nowhere.isConnected());
    MediaSession session;
    MprisService service(session, nowhere, QStringLiteral("org.example.Kel"));
    QVERIFY(!service.start());
    QVERIFY(service.busName().isEmpty());
    bool paused = false;
    auto entry =
        session.begin(QStringLiteral("Blue Morning"), {[] {}, [&paused] { paused = true; }, [] {}});
    // The new entry counts as playing, so playPause has to choose the pause callback. The session
    // does its work without the service.
    session.playPause();
    QVERIFY(paused);
    entry.reset();
    // Qt keeps a named connection until it is told to drop it.
    QDBusConnection::disconnectFromBus(QStringLiteral("nowhere"));
}

// D-Bus needs an application object and its events, but no display.
QTEST_GUILESS_MAIN(MprisServiceTest)
#include "MprisServiceTest.moc"
