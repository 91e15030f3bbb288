/*
 * Checks what a launch does: it raises a stored count, asks for a review when one is due, and then
 * holds the launch screen. Most launch tests build a temporary home and a main bundle with a
 * chosen version, pass a hold that returns at once, and compare the stored values and recorded
 * requests. The real hold is timed in one test and runs again in the launches of the program
 * itself. Settings, bundle, review records and application are shared by the process, so tests set
 * or clear what they depend on. The last test changes the session bus for the whole process.
 */
#include "app/AppDelegate.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/MediaSession.h"
#include "platform/media/MprisService.h"
#include "platform/media/NowPlaying.h"
#include "platform/store/ReviewController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "support/PrivateSessionBus.h"
#include "support/Subprocess.h"
#include "support/TestSupport.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>

namespace {
// Spelled out here as the stored names, so a renamed key in the delegate makes the tests fail
// instead of quietly losing a user's count.
const QString countKey = QStringLiteral("numberOfTimesLaunched");
const QString versionKey = QStringLiteral("lastVersion");
// Marks rows where nothing is stored; no row uses -1 as a real count.
constexpr qint64 absentCount = -1;
constexpr qint64 largestCount = std::numeric_limits<qint64>::max();

// Loads a main bundle whose Info.json holds the given text.
class TestBundle {
public:
    // The folder is removed with this object, so a test keeps it as a local variable for as long
    // as the bundle is in use.
    explicit TestBundle(const QByteArray& info) {
        QFile file(m_folder.filePath(QStringLiteral("Info.json")));
        if (file.open(QIODevice::WriteOnly))
            file.write(info);
        // Closing writes out what is still buffered, so the loader reads the whole text.
        file.close();
        m_problem = Bundle::loadMainBundle(m_folder.path());
    }

    // Holds no value after a successful load; tests compare it with nullopt before they rely on
    // the bundle.
    const std::optional<Error>& problem() const { return m_problem; }

private:
    QTemporaryDir m_folder;
    std::optional<Error> m_problem;
};

// A launch hold that returns at once, recording what the store held when the hold began.
class RecordingSleeper {
public:
    // The returned function writes into this object, so the sleeper must outlive the delegate:
    // tests declare it first.
    AppDelegate::LaunchHold hold() {
        return [this](double seconds) {
            asked.append(seconds);
            // Read during the hold, not after the launch: a count stored too late would show here
            // as the old value.
            countAtHold = UserDefaults::standardUserDefaults().integerForKey(countKey);
            reviewsAtHold = ReviewController::recordedRequests().size();
        };
    }

    // One entry for each hold, so the list shows both how often it was asked for and how long.
    QList<double> asked;
    qint64 countAtHold = 0;
    qsizetype reviewsAtHold = 0;
};

// Writes the version as a JSON string, even when it looks like a number.
QByteArray infoWithVersion(const QString& version) {
    return QJsonDocument(QJsonObject{{QStringLiteral("CFBundleVersion"), version}}).toJson();
}

// Counts line ends, one for each recorded request. A log that can't be opened counts as 0, since
// none exists before the first request.
int reviewLogLines(const TemporaryHome& home) {
    QFile log(home.dataPath() + QStringLiteral("/Kel/review-requests.log"));
    if (!log.open(QIODevice::ReadOnly))
        return 0;
    return int(log.readAll().count('\n'));
}
} // namespace

class AppDelegateTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs these slots in the order declared here, and a slot ending in _data only
    // supplies rows to its namesake. New tests belong above the last one, which changes the
    // process's bus address.
    void newDelegateHasTheGateOnAndNoWindow();
    void setWindowReplacesAndReleasesThePreviousWindow();
    void launchCountsAndRequestsAReviewWhenDue_data();
    void launchCountsAndRequestsAReviewWhenDue();
    void damagedSettingsLaunchGoesOnFromZero();
    void lifeCycleOperationsDoNothing();
    void launchHoldsTheMainThreadForThreeSeconds();
    void requireSharedFindsTheApplicationsDelegate();
    void requireSharedStopsWithoutTheAppDelegate_data();
    void requireSharedStopsWithoutTheAppDelegate();
    void fourLaunchesOfKelRecordOneReview();
    void mediaControlsAreOfferedOnceSomethingPlays();
};

void AppDelegateTest::newDelegateHasTheGateOnAndNoWindow() {
    const AppDelegate delegate;
    QVERIFY(delegate.parentalGateEnabled);
    QCOMPARE(delegate.window(), nullptr);
}

// The first window is moved in, leaving the delegate as its owner, and the weak pointer shows when
// it is destroyed. The second is copied, so the test still holds it for the comparison.
void AppDelegateTest::setWindowReplacesAndReleasesThePreviousWindow() {
    AppDelegate delegate;
    auto first = std::make_shared<Window>();
    const std::weak_ptr<Window> watchFirst = first;
    delegate.setWindow(std::move(first));
    QVERIFY(!watchFirst.expired());
    const auto second = std::make_shared<Window>();
    delegate.setWindow(second);
    QCOMPARE(delegate.window(), second);
    QVERIFY(watchFirst.expired());
    delegate.setWindow(nullptr);
    QCOMPARE(delegate.window(), nullptr);
}

// The rows pin down one rule: a review is asked for when the new count is above 3 and the bundle
// has a text version that differs from the stored one. That version is then stored, so the same
// version doesn't ask twice.
void AppDelegateTest::launchCountsAndRequestsAReviewWhenDue_data() {
    QTest::addColumn<QByteArray>("info");
    QTest::addColumn<qint64>("storedCount");        // absentCount: no value stored
    QTest::addColumn<QString>("storedLastVersion"); // null: absent
    QTest::addColumn<QVariantMap>("launchOptions");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<bool>("reviewRequested");
    QTest::addColumn<QString>("lastVersion"); // null: absent

    const QByteArray v10 = infoWithVersion(QStringLiteral("1.0"));
    // A null text stands for "absent", which an empty text would not: the test checks isNull.
    const QString none;
    const QString s10 = QStringLiteral("1.0");
    const QVariantMap noOptions;
    const QVariantMap someOptions{
        {QStringLiteral("UIApplicationLaunchOptionsURLKey"), QStringLiteral("kel://chapter/2")},
        {QStringLiteral("UIApplicationLaunchOptionsSourceApplicationKey"), 42}};

    QTest::newRow("first launch ever")
        << v10 << absentCount << none << noOptions << qint64(1) << false << none;
    QTest::newRow("third launch: 3 is not enough")
        << v10 << qint64(2) << none << noOptions << qint64(3) << false << none;
    // 3 + 1 = 4 is the first count above 3, and no version is stored yet, so the review is due and
    // "1.0" is stored.
    QTest::newRow("fourth launch")
        << v10 << qint64(3) << none << noOptions << qint64(4) << true << s10;
    // 4 + 1 = 5 is high enough, but the stored "1.0" equals the bundle's version.
    QTest::newRow("fifth launch, same version")
        << v10 << qint64(4) << s10 << noOptions << qint64(5) << false << s10;
    QTest::newRow("much later, same version")
        << v10 << qint64(41) << s10 << noOptions << qint64(42) << false << s10;
    QTest::newRow("version changed, count 4 or more")
        << infoWithVersion(QStringLiteral("1.1")) << qint64(4) << s10 << noOptions << qint64(5)
        << true << QStringLiteral("1.1");
    // The count has to be above 3, not exactly 4: a launch that reaches 11 with no stored version
    // still asks.
    QTest::newRow("count above 3 already, never reviewed")
        << v10 << qint64(10) << none << noOptions << qint64(11) << true << s10;
    // Versions are compared as text, not by their numeric parts, so an added ".0" makes a new
    // version.
    QTest::newRow("1.0 then 1.0.0 are different versions")
        << infoWithVersion(QStringLiteral("1.0.0")) << qint64(5) << s10 << noOptions << qint64(6)
        << true << QStringLiteral("1.0.0");
    QTest::newRow("1.0.0 then 1.0 are different versions")
        << v10 << qint64(5) << QStringLiteral("1.0.0") << noOptions << qint64(6) << true << s10;
    QTest::newRow("versions differing in case")
        << infoWithVersion(QStringLiteral("1.0b")) << qint64(5) << QStringLiteral("1.0B")
        << noOptions << qint64(6) << true << QStringLiteral("1.0b");
    // The count does reach 4, but without a version there is nothing to compare or store, so no
    // review is asked for.
    QTest::newRow("no version in Info.json")
        << QByteArray(R"({"CFBundleName": "Kel"})") << qint64(3) << none << noOptions << qint64(4)
        << false << none;
    // The missing version must not erase the one stored earlier.
    QTest::newRow("no version, an old lastVersion stays")
        << QByteArray(R"({})") << qint64(9) << s10 << noOptions << qint64(10) << false << s10;
    // Only a JSON string counts as a version: the number 1.0 is treated like a missing one and
    // isn't turned into text. The null and list rows below expect the same.
    QTest::newRow("version is a number") << QByteArray(R"({"CFBundleVersion": 1.0})") << qint64(3)
                                         << none << noOptions << qint64(4) << false << none;
    QTest::newRow("version is null") << QByteArray(R"({"CFBundleVersion": null})") << qint64(3)
                                     << none << noOptions << qint64(4) << false << none;
    QTest::newRow("version is a list") << QByteArray(R"({"CFBundleVersion": ["1.0"]})") << qint64(3)
                                       << none << noOptions << qint64(4) << false << none;
    // These options must change nothing: the results equal those of the rows without options for
    // the same stored values.
    QTest::newRow("launch options, first launch")
        << v10 << absentCount << none << someOptions << qint64(1) << false << none;
    QTest::newRow("launch options, fourth launch")
        << v10 << qint64(3) << none << someOptions << qint64(4) << true << s10;
    // Adding one is impossible at the largest count: it stays there rather than wrapping to a
    // negative count that would never again be above 3.
    QTest::newRow("count one below the largest")
        << v10 << largestCount - 1 << s10 << noOptions << largestCount << false << s10;
    // The count can't grow here, yet the launch must still succeed and leave the version alone.
    QTest::newRow("count at the largest stays there")
        << v10 << largestCount << s10 << noOptions << largestCount << false << s10;
    // A count that has stopped growing is still above 3, so a new version goes on asking for its
    // review.
    QTest::newRow("count at the largest, new version")
        << infoWithVersion(QStringLiteral("2.0")) << largestCount << s10 << noOptions
        << largestCount << true << QStringLiteral("2.0");
}

void AppDelegateTest::launchCountsAndRequestsAReviewWhenDue() {
    QFETCH(QByteArray, info);
    QFETCH(qint64, storedCount);
    QFETCH(QString, storedLastVersion);
    QFETCH(QVariantMap, launchOptions);
    QFETCH(qint64, count);
    QFETCH(bool, reviewRequested);
    QFETCH(QString, lastVersion);

    TemporaryHome home;
    const TestBundle bundle(info);
    QCOMPARE(bundle.problem(), std::nullopt);
    // Values marked absent are not written at all, so the delegate meets a missing key and not a
    // stored -1 or empty text.
    if (storedCount != absentCount)
        UserDefaults::standardUserDefaults().setInteger(storedCount, countKey);
    if (!storedLastVersion.isNull())
        UserDefaults::standardUserDefaults().setObject(storedLastVersion, versionKey);
    // The requests are recorded for the whole process; without clearing, those of the previous row
    // would be counted here.
    ReviewController::clearRecordedRequests();
    RecordingSleeper sleeper;

    AppDelegate delegate({}, sleeper.hold());
    QVERIFY(
        delegate.applicationDidFinishLaunchingWithOptions(Application::shared(), launchOptions));

    // Read through a new object after the launch, so the comparison uses what was stored.
    const UserDefaults defaults = UserDefaults::standardUserDefaults();
    QCOMPARE(defaults.integerForKey(countKey), count);
    QCOMPARE(ReviewController::recordedRequests().size(), reviewRequested ? 1 : 0);
    // Turns the row's null text into nullopt, so a version key that was written by mistake fails
    // the comparison.
    const std::optional<QString> expectedLastVersion =
        lastVersion.isNull() ? std::nullopt : std::optional<QString>(lastVersion);
    QCOMPARE(defaults.stringForKey(versionKey), expectedLastVersion);
    // The hold comes last: the count is stored and the review asked for before it.
    QCOMPARE(sleeper.asked, QList<double>{3.0});
    // Equal to the final count, which shows that the count was stored before the hold began.
    QCOMPARE(sleeper.countAtHold, count);
    QCOMPARE(sleeper.reviewsAtHold, reviewRequested ? 1 : 0);
    QVERIFY(delegate.parentalGateEnabled);
}

void AppDelegateTest::damagedSettingsLaunchGoesOnFromZero() {
    TemporaryHome home;
    const TestBundle bundle(infoWithVersion(QStringLiteral("1.0")));
    const QString path = UserDefaults::standardFilePath();
    // In a new home nothing has created the settings folder yet, and opening the file for writing
    // wouldn't create it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile damaged(path);
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    // The length is given because the data begins with zero bytes, at which a plain C string would
    // end: 3 zeros, 1 byte, 7 letters and 1 byte make 12.
    damaged.write(QByteArray("\0\0\0\x93garbage\xff", 12));
    damaged.close();
    ReviewController::clearRecordedRequests();
    RecordingSleeper sleeper;
    // Has to be announced before the launch that prints it. The test also fails if the warning
    // never comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(".*was damaged.*")));

    AppDelegate delegate({}, sleeper.hold());
    QVERIFY(delegate.applicationDidFinishLaunchingWithOptions(Application::shared(), {}));
    // Unreadable settings count as 0, so this launch is number 1 and too early for a review.
    QCOMPARE(UserDefaults::standardUserDefaults().integerForKey(countKey), 1);
    QVERIFY(ReviewController::recordedRequests().isEmpty());
    // The damaged file is kept under another name, not deleted.
    QVERIFY(QFile::exists(path + QStringLiteral(".damaged")));
    QCOMPARE(sleeper.asked, QList<double>{3.0});
}

// None of the four calls may create the settings file, ask for a review or touch the delegate's
// state.
void AppDelegateTest::lifeCycleOperationsDoNothing() {
    TemporaryHome home;
    ReviewController::clearRecordedRequests();
    AppDelegate delegate;
    Application& application = Application::shared();
    delegate.applicationWillResignActive(application);
    delegate.applicationDidEnterBackground(application);
    delegate.applicationDidBecomeActive(application);
    delegate.applicationWillTerminate(application);
    QVERIFY(!QFile::exists(UserDefaults::standardFilePath())); // returning is not a launch
    QVERIFY(ReviewController::recordedRequests().isEmpty());
    QVERIFY(delegate.parentalGateEnabled);
    QCOMPARE(delegate.window(), nullptr);
}

// A lower bound, not a speed goal: the launch screen must stay up at least three seconds.
void AppDelegateTest::launchHoldsTheMainThreadForThreeSeconds() {
    TemporaryHome home;
    const TestBundle bundle(infoWithVersion(QStringLiteral("1.0")));
    // Made without a hold of its own, so the delegate's default one runs and the test really takes
    // three seconds.
    AppDelegate delegate;
    QElapsedTimer elapsed;
    elapsed.start();
    QVERIFY(delegate.applicationDidFinishLaunchingWithOptions(Application::shared(), {}));
    // Compared in nanoseconds, where 3'000'000'000 is three seconds; the milliseconds are only for
    // the failure message.
    QVERIFY2(elapsed.nsecsElapsed() >= 3'000'000'000LL,
             qPrintable(QString::number(elapsed.elapsed())));
}

void AppDelegateTest::requireSharedFindsTheApplicationsDelegate() {
    const auto delegate = std::make_shared<AppDelegate>();
    // The application object is shared by the process, so the delegate is taken away again at the
    // end and later tests don't find it.
    Application::shared().setDelegate(delegate);
    QCOMPARE(AppDelegate::requireShared("ViewController"), delegate);
    Application::shared().setDelegate(nullptr);
}

// The two ways to fail: a null delegate, and one that exists but has the wrong class.
void AppDelegateTest::requireSharedStopsWithoutTheAppDelegate_data() {
    QTest::addColumn<QString>("delegate");
    QTest::newRow("no delegate") << QStringLiteral("none");
    QTest::newRow("a delegate of another class") << QStringLiteral("other");
}

void AppDelegateTest::requireSharedStopsWithoutTheAppDelegate() {
    QFETCH(QString, delegate);
    TemporaryHome home;
    // Run in a helper process, because the expected outcome is the end of the process, which would
    // take the other tests with it.
    const ProcessResult result =
        runProcess(testHelperExecutable(), {QStringLiteral("require-delegate"), delegate}, home);
    QVERIFY(!result.finished); // stopped, not returned
    // The text given to requireShared opens the message, so the output names the class that needed
    // the delegate.
    QVERIFY2(result.standardError.contains("ViewController: the application's delegate is "
                                           "missing or is not the AppDelegate"),
             result.standardError.constData());
}

// Each run holds its launch screen three seconds, then quits after its first frame.
void AppDelegateTest::fourLaunchesOfKelRecordOneReview() {
    // The expected version comes from the build, so the test holds for whatever version is built.
    // It must not be empty: without a version no review would be recorded.
    const QString version = buildBundleVersion();
    QVERIFY(!version.isEmpty());
    TemporaryHome home;
    // The runs share one home, so each process goes on from the count the previous one stored: 1,
    // 2, 3, then 4, where the review becomes due.
    for (int launch = 1; launch <= 4; ++launch) {
        const ProcessResult result =
            runProcess(kelExecutable(), {QStringLiteral("--quit-after-first-frame")}, home);
        QVERIFY2(result.finished, result.standardError.constData());
        QCOMPARE(result.exitCode, 0);
        // Made anew after each run, since another process has written the settings in between.
        const UserDefaults defaults = UserDefaults::standardUserDefaults();
        QCOMPARE(defaults.integerForKey(countKey), launch);
        // The log is still without lines after three launches and has exactly one after the
        // fourth.
        QCOMPARE(reviewLogLines(home), launch < 4 ? 0 : 1);
        QCOMPARE(defaults.stringForKey(versionKey),
                 launch < 4 ? std::nullopt : std::optional<QString>(version));
    }
}

// A launch leaves the session bus alone; the first thing played puts Kel on the desktop's media
// controls. Last: it gives the process its session bus.
void AppDelegateTest::mediaControlsAreOfferedOnceSomethingPlays() {
    PrivateSessionBus bus;
    QVERIFY(bus.start());
    // Set before this process first uses its session bus: Qt keeps that connection once it is open
    // and wouldn't follow a later change.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    // A second connection plays the desktop's part and sees the service from outside, as a media
    // panel would.
    QDBusConnection panel = bus.connect(QStringLiteral("panel"));
    QVERIFY(panel.isConnected());
    TemporaryHome home;
    const TestBundle bundle(infoWithVersion(QStringLiteral("1.0")));
    RecordingSleeper sleeper;
    AppDelegate delegate({}, sleeper.hold());
    QVERIFY(delegate.applicationDidFinishLaunchingWithOptions(Application::shared(), {}));
    // Checked after the launch and before anything plays; without this, a service registered at
    // launch would pass the last check too.
    QVERIFY(!panel.interface()->isServiceRegistered(MprisService::serviceName));
    // The three handlers are empty because no control is pressed here; beginning to play is enough
    // to register the service.
    const std::unique_ptr<NowPlaying> playing =
        MediaSession::shared().begin(QStringLiteral("Otter Parade"), {[] {}, [] {}, [] {}});
    QVERIFY(panel.interface()->isServiceRegistered(MprisService::serviceName));
}

// Supplies main with an application object. The include after it is needed because a class with
// Q_OBJECT is declared in this source file rather than in a header.
QTEST_MAIN(AppDelegateTest)
#include "AppDelegateTest.moc"
