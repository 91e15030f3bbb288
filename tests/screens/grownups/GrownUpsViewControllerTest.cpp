/*
 * Drives the grown-ups' corner as a user would, with clicks and keys on a staged window, while a
 * local nginx serves small packs made for the test. Before each test the fixture publishes version
 * v1 of two packs and fixes the random draw; the test then starts the server, stages a screen and
 * opens the corner, in that order, because fetch settings come from the running server. Results
 * are read from three sides: the texts in the corner's rows, the bytes in the packs folder, and
 * the server's access log. Teardown takes the screen away first and only then the worker, server
 * and delegate it may still be using.
 */
#include "screens/grownups/GrownUpsViewController.h"

#include "app/AppDelegate.h"
#include "content/ResourceManager.h"
#include "gate/UIAlertControllerParentalGate.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/Random.h"
#include "platform/packs/BundleResourceRequest.h"
#include "platform/packs/PackWorker.h"
#include "platform/packs/engine/PackFetchSettings.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Storyboard.h"
#include "screens/ApplicationClasses.h"
#include "screens/grownups/PackRowText.h"
#include "screens/info/LotsMoreViewController.h"
#include "screens/story/StoryViewController.h"
#include "support/NginxServer.h"
#include "support/PackFixture.h"
#include "support/ScreenProbes.h"
#include "support/TestSupport.h"
#include "support/WindowFixture.h"

#include <QDirIterator>
#include <QtTest>

using ScreenProbes::transitionRunning;

// The grown-ups' corner through the real scenes, the real gate and the real engine, against nginx.
namespace {
// Milliseconds, and an upper limit rather than a delay: each wait ends as soon as its condition
// holds, so a generous value costs time only when a test fails.
constexpr int timeout = 30000;

// The draw 0 asks "PARENTAL GATE: 16 x 4 = ?".
const QString rightAnswer = QStringLiteral("64");
// The two names open the corner's row texts and are compared literally, so a change of wording on
// the screen has to be made here too.
const QString storyName = QStringLiteral("The story: chapters 2 to 4");
const QString songsName = QStringLiteral("The songs");
// Chapter 1 is not among these because it comes with the application's own bundle; the removal
// test checks that it survives.
const QStringList chapterFiles = {QStringLiteral("KelChapter2.mp4"),
                                  QStringLiteral("KelChapter3.mp4"),
                                  QStringLiteral("KelChapter4.mp4")};
const QStringList songFiles = {QStringLiteral("KelSong1.mp3"), QStringLiteral("KelSong2.mp3")};

// Finds a button by what it is set up to do, held in a dynamic property such as "action", "segue"
// or "unwind", rather than by its text. The search goes through all descendants, returns the first
// match, and gives null when no button carries that value.
Button* buttonWith(QWidget* view, const char* property, const QVariant& value) {
    for (Button* button : view->findChildren<Button*>()) {
        if (button->property(property) == value)
            return button;
    }
    return nullptr;
}

// The bytes of every file below the folder but the locks of the processes at work there.
qint64 bytesUnder(const QString& folder) {
    qint64 bytes = 0;
    // Hidden files are counted because they take up disk space too. A folder that does not exist
    // yields no entries, so the sum is 0, which is how the tests recognise a removed pack.
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QFileInfo file(files.next());
        // A lock file can outlast the content it guards; counting it would spoil the exact
        // comparisons with 0 and with the size named in the confirmation.
        if (file.fileName() != QLatin1String(".lock"))
            bytes += file.size();
    }
    return bytes;
}

// Asked anew at each call instead of being kept in a constant, since each test gets its own
// temporary home and the folder is wanted as it stands during that test.
QString packsFolder() {
    return PackFetchSettings::standardCacheDirectory();
}
} // namespace

// Qt Test calls the private slots: initTestCase once, then init, one test and cleanup for each
// test or data row. The members therefore hold the state of a single test, and a slot ending in
// _data supplies the rows for the test of the same name.
class GrownUpsViewControllerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void wrongAnswerOrCancelKeepsTheCornerClosed_data();
    void wrongAnswerOrCancelKeepsTheCornerClosed();
    void rightAnswerOpensTheCornerOnceAStart();
    void getEverythingInstallsEveryPackFromNothing();
    void removeFreesWhatItNamed_data();
    void removeFreesWhatItNamed();
    void packInUseIsRemovedOnceLetGo();
    void getEverythingSharesTheStoryScreensDownload();
    void newerVersionOnTheWayShowsInItsRow();
    void checkRepairsOnlyTheDamagedFile();
    void checkWithNothingDownloaded();
    void aboutKelTellsWhereItsContentIs();
    void everyActionIsReachedWithTheKeyboard();

private:
    void serve(const QString& rate);
    void serveWith(const QString& directives);
    void stageOn(const QString& scene);
    // An alert is presented over the top controller and does not replace it, so this still gives
    // the screen underneath while an alert is open; the alert is reached through
    // presentedViewController().
    std::shared_ptr<ViewController> top() { return m_stage->window().topViewController(); }
    void pressForGrownUps();
    std::shared_ptr<GrownUpsViewController> openCorner();
    std::shared_ptr<AlertController> shownAlert();
    // The alert a press brings, once it has come: the corner reads the packs first.
    std::shared_ptr<AlertController> alertThatComes();
    void closeWith(Qt::Key key);
    QString answerWithKeys(const QString& answer);
    void getEverything(GrownUpsViewController& corner);
    int requestsFor(const QString& path) const;

    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<QTemporaryDir> m_published;
    std::unique_ptr<NginxServer> m_server;
    std::shared_ptr<AppDelegate> m_delegate;
    // Stays empty until a test stages a screen. openCorner() relies on that to tell whether it
    // must stage one itself or carry on from the screen already open.
    std::unique_ptr<WindowFixture> m_stage;
};

// Runs once for the whole program: the main bundle and the registered screen classes do not change
// between tests, and both have to be there before the storyboard builds its first scene.
void GrownUpsViewControllerTest::initTestCase() {
    loadBuildMainBundle();
    registerApplicationClasses();
}

void GrownUpsViewControllerTest::init() {
    // Every test is a new start of the application on a computer with nothing downloaded.
    m_home = std::make_unique<TemporaryHome>();
    // The gate's state lives in the delegate, so a new one puts the gate back on; a test that
    // opened the corner cannot leave it open for the next.
    m_delegate = std::make_shared<AppDelegate>();
    Application::shared().setDelegate(m_delegate);
    // With the draw fixed at 0 the gate asks the same question at each press, which is what lets
    // the tests hold 64 as the right answer and 65 as a wrong one.
    Random::setSource([](quint32) { return 0u; });
    m_published = std::make_unique<QTemporaryDir>();
    // The seed goes up before each file, so the chapters get 1, 2 and 3 and the songs 4 and 5.
    // Different seeds keep the files' bytes apart, so that one file stored in place of another
    // shows up in the hash comparison.
    int seed = 0;
    PackFixture::Files chapters;
    for (const QString& name : chapterFiles)
        chapters.append({name, PackFixture::patternedBytes(300'000, ++seed)});
    PackFixture::publish(m_published->path(), QStringLiteral("Video"), QStringLiteral("v1"),
                         chapters);
    PackFixture::Files songs;
    for (const QString& name : songFiles)
        songs.append({name, PackFixture::patternedBytes(200'000, ++seed)});
    PackFixture::publish(m_published->path(), QStringLiteral("Audio"), QStringLiteral("v1"), songs);
}

// The order matters: first the window and its screens, then the fetches, then the settings, server
// and delegate that both depend on, and the temporary home last, when nothing writes into it any
// more.
void GrownUpsViewControllerTest::cleanup() {
    if (m_stage) {
        // A weak pointer, so that watching the root controller does not itself keep it alive. Once
        // it has expired, no callback still holds the screen and the objects it uses can go.
        const std::weak_ptr<ViewController> root = m_stage->root();
        m_stage.reset();
        QTRY_VERIFY_WITH_TIMEOUT(root.expired(), timeout);
    }
    // Nothing of a test's fetches runs on into the next.
    PackWorker::shared().stop();
    ResourceManager::shared().setFetchSettings(std::nullopt);
    m_server.reset();
    Random::setSource({});
    Application::shared().setDelegate(nullptr);
    m_delegate.reset();
    m_home.reset();
}

// Files come at `rate` a connection, slowly enough for a row to be seen following them.
void GrownUpsViewControllerTest::serve(const QString& rate) {
    // In nginx a rate of 0 means no limit, so serve("0") is for tests that do not need to see a
    // download under way. With "100k" a chapter of 300,000 bytes takes about three seconds.
    serveWith(QStringLiteral("limit_rate %1;").arg(rate));
}

// Has to run before a screen is staged, because a screen may begin to fetch as soon as it is
// shown. The directives go in before the start, and the server's URL is read after it.
void GrownUpsViewControllerTest::serveWith(const QString& directives) {
    m_server = std::make_unique<NginxServer>(m_published->path());
    // The text goes into nginx's server block as it is, so it can be a plain setting or a whole
    // location block that slows down a single folder.
    m_server->setServerDirectives(directives);
    QVERIFY2(m_server->start(), qPrintable(m_server->errorLog()));
    ResourceManager::shared().setFetchSettings(PackFetchSettings::standard(m_server->url()));
}

void GrownUpsViewControllerTest::stageOn(const QString& scene) {
    m_stage = std::make_unique<WindowFixture>(
        Storyboard::mainStoryboard().instantiateViewController(scene));
}

void GrownUpsViewControllerTest::pressForGrownUps() {
    Button* button =
        buttonWith(top()->view(), "action", QStringLiteral("forGrownUpsButtonPressed:"));
    QVERIFY2(button, "the screen has no way to the grown-ups' corner");
    QCOMPARE(button->text(), QStringLiteral("For grown-ups"));
    // The click goes through the window at the button's place, not to its handler, so the button
    // must really be visible and within reach.
    m_stage->clickAt(button);
}

// From the Lots More screen, with the gate already passed in this start.
std::shared_ptr<GrownUpsViewController> GrownUpsViewControllerTest::openCorner() {
    // Switching the gate off here stands for an answer given earlier in the same start; tests
    // about the gate itself press the button without this helper.
    m_delegate->parentalGateEnabled = false;
    if (!m_stage)
        stageOn(QStringLiteral("LotsMoreViewController"));
    pressForGrownUps();
    // The cast gives null if the press led anywhere else. Null is also returned when the rows
    // never fill in, so callers check the result before using it.
    const auto corner = std::dynamic_pointer_cast<GrownUpsViewController>(top());
    // Once its rows tell how the packs stand.
    if (!corner ||
        !QTest::qWaitFor([&] { return !corner->storyPackLabel->text().endsWith(storyName); },
                         timeout))
        return nullptr;
    return corner;
}

std::shared_ptr<AlertController> GrownUpsViewControllerTest::shownAlert() {
    // An alert on its way out is not shown: wait until it has gone, or the next one has come.
    std::shared_ptr<AlertController> alert;
    // Two states end the wait: no alert is presented, which gives null, or one is presented and
    // its overlay has finished its transition. An alert still moving in or out keeps the wait
    // going, since keys pressed then could reach the wrong window.
    const bool settled = QTest::qWaitFor(
        [&] {
            alert = std::dynamic_pointer_cast<AlertController>(top()->presentedViewController());
            QWidget* overlay = alert ? alert->view()->parentWidget() : nullptr;
            return !alert || (overlay && !transitionRunning(overlay));
        },
        timeout);
    return settled ? alert : nullptr;
}

std::shared_ptr<AlertController> GrownUpsViewControllerTest::alertThatComes() {
    // shownAlert() takes an empty screen as settled and would return null at once, so the arrival
    // of something has to be awaited first.
    if (!QTest::qWaitFor([this] { return top()->presentedViewController() != nullptr; }, timeout))
        return nullptr;
    return shownAlert();
}

// Return takes the alert's default choice and Escape its Cancel. Waiting until nothing is
// presented lets the caller look at the screen underneath straight away.
void GrownUpsViewControllerTest::closeWith(Qt::Key key) {
    m_stage->press(key);
    QTRY_VERIFY_WITH_TIMEOUT(!top()->presentedViewController(), timeout);
}

// Types into the question, confirms with Return and gives back the title of the alert that
// follows, or an empty string if none comes in time.
QString GrownUpsViewControllerTest::answerWithKeys(const QString& answer) {
    m_stage->type(answer);
    m_stage->press(Qt::Key_Return);
    if (!QTest::qWaitFor(
            [&] {
                const auto alert = shownAlert();
                // For a moment after Return the question itself may still be the presented alert.
                // It is an alert too, so it has to be ruled out by its type, or its own title
                // would be returned as the result.
                return alert && !std::dynamic_pointer_cast<UIAlertControllerParentalGate>(alert);
            },
            timeout))
        return QString();
    return shownAlert()->title();
}

// Presses the button and waits for the closing message and for both rows to say "installed". A row
// that reads "installed, version v1 ...; version v2 is on the way" passes as well, so on return an
// update may still be running.
void GrownUpsViewControllerTest::getEverything(GrownUpsViewController& corner) {
    m_stage->clickAt(corner.getEverythingButton.get());
    QTRY_COMPARE_WITH_TIMEOUT(corner.actionResultLabel->text(),
                              QStringLiteral("Everything is on this computer: Kel needs no "
                                             "network now."),
                              timeout);
    QTRY_VERIFY_WITH_TIMEOUT(corner.storyPackLabel->text().contains(QStringLiteral("installed")),
                             timeout);
    QTRY_VERIFY_WITH_TIMEOUT(corner.songsPackLabel->text().contains(QStringLiteral("installed")),
                             timeout);
}

// Counts log lines that begin, for example, with "GET /Video/manifest.json 200 ". The path is
// escaped so that its dots match only dots, and the status is part of the pattern, so answers with
// another status are not counted.
int GrownUpsViewControllerTest::requestsFor(const QString& path) const {
    return int(m_server->accessLog()
                   .filter(QRegularExpression(
                       QStringLiteral("^GET %1 200 ").arg(QRegularExpression::escape(path))))
                   .size());
}

void GrownUpsViewControllerTest::wrongAnswerOrCancelKeepsTheCornerClosed_data() {
    QTest::addColumn<QString>("answer"); // empty: Cancel
    QTest::newRow("wrong answer") << QStringLiteral("65");
    QTest::newRow("Cancel") << QString();
}

void GrownUpsViewControllerTest::wrongAnswerOrCancelKeepsTheCornerClosed() {
    QFETCH(QString, answer);
    serve(QStringLiteral("0"));
    stageOn(QStringLiteral("LotsMoreViewController"));
    const std::shared_ptr<ViewController> lotsMore = top();
    // The second round shows that a refusal leaves the way in usable: the same button asks the
    // question again instead of staying silent or letting the user through.
    for (int press = 0; press < 2; ++press) {
        pressForGrownUps();
        const auto question =
            std::dynamic_pointer_cast<UIAlertControllerParentalGate>(shownAlert());
        QVERIFY2(question, "no question is asked");
        QCOMPARE(question->title(), QStringLiteral("PARENTAL GATE: 16 x 4 = ?"));
        if (answer.isEmpty()) {
            closeWith(Qt::Key_Escape);
        } else {
            QCOMPARE(answerWithKeys(answer), QStringLiteral("Parental Gate Remains Active"));
            closeWith(Qt::Key_Return);
        }
        // Opening the corner could be queued behind the closing of the alert. Delivering the
        // queued events first gives such a late change the chance to happen before the screen is
        // compared.
        QVERIFY(deliverPostedEvents());
        QCOMPARE(top(), lotsMore);
        QVERIFY(m_delegate->parentalGateEnabled);
    }
}

// A right answer opens the corner once its result has been read; the next visit in the same
// start, and the links, ask nothing more.
void GrownUpsViewControllerTest::rightAnswerOpensTheCornerOnceAStart() {
    serve(QStringLiteral("0"));
    stageOn(QStringLiteral("LotsMoreViewController"));
    pressForGrownUps();
    QVERIFY(std::dynamic_pointer_cast<UIAlertControllerParentalGate>(shownAlert()));
    QCOMPARE(answerWithKeys(rightAnswer), QStringLiteral("Parental Gate Disabled"));
    QVERIFY2(std::dynamic_pointer_cast<LotsMoreViewController>(top()),
             "the corner opened before the result was read");
    closeWith(Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(std::dynamic_pointer_cast<GrownUpsViewController>(top()), timeout);

    // The second visit goes through the same button on the same screen. The delegate has not been
    // replaced in between, so what is tested is its memory of the right answer.
    m_stage->clickAt(buttonWith(top()->view(), "unwind", true));
    QVERIFY(std::dynamic_pointer_cast<LotsMoreViewController>(top()));
    pressForGrownUps();
    QVERIFY(std::dynamic_pointer_cast<GrownUpsViewController>(top()));
    QVERIFY(!top()->presentedViewController());
}

// From nothing, both packs come; the rows show each download under way, then the version
// installed.
void GrownUpsViewControllerTest::getEverythingInstallsEveryPackFromNothing() {
    // At this rate a chapter of 300,000 bytes takes about two seconds, long enough for the polling
    // below to catch a row in the middle of its download.
    serve(QStringLiteral("150k"));
    const auto corner = openCorner();
    QVERIFY(corner);
    QCOMPARE(corner->storyPackLabel->text(), storyName + QStringLiteral(" — not downloaded"));
    QCOMPARE(corner->songsPackLabel->text(), songsName + QStringLiteral(" — not downloaded"));
    QVERIFY(corner->storyPackProgress->isHidden());
    // Attached before the click, so that a bar shown and hidden again between two polls is still
    // counted.
    ScreenProbes::ShowCounter barShown(corner->storyPackProgress.get());

    m_stage->clickAt(corner->getEverythingButton.get());
    QVERIFY(!corner->getEverythingButton->isEnabled());
    QVERIFY(!corner->removeDownloadedContentButton->isEnabled());
    QStringList storyRows;
    QVERIFY(QTest::qWaitFor(
        [&] {
            const QString row = corner->storyPackLabel->text();
            // Keeps a text only when it differs from the one before, so the list is the row's
            // history in order. The text is stored before the test for "installed", which makes
            // the last entry the one that ended the wait.
            if (storyRows.isEmpty() || storyRows.last() != row)
                storyRows << row;
            return row.contains(QStringLiteral("installed"));
        },
        timeout));
    // The last percent sign is literal: arg() replaces only markers with a digit, such as %1, and
    // leaves "%$" as a percent sign at the end of the line.
    const QRegularExpression downloading(
        QStringLiteral("^%1 — downloading, (\\d+) %$").arg(QRegularExpression::escape(storyName)));
    QVERIFY2(!storyRows.filter(downloading).isEmpty(),
             qPrintable(storyRows.join(QLatin1Char('\n'))));
    QVERIFY(barShown.shows() > 0);
    QVERIFY2(storyRows.last().startsWith(storyName + QStringLiteral(" — installed, version v1, ")),
             qPrintable(storyRows.last()));
    QTRY_VERIFY_WITH_TIMEOUT(corner->songsPackLabel->text().startsWith(
                                 songsName + QStringLiteral(" — installed, version v1, ")),
                             timeout);
    QTRY_COMPARE_WITH_TIMEOUT(
        corner->actionResultLabel->text(),
        QStringLiteral("Everything is on this computer: Kel needs no network now."), timeout);
    QVERIFY(corner->getEverythingButton->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(corner->storyPackProgress->isHidden(), timeout);

    for (const QString& name : chapterFiles)
        QCOMPARE(
            PackFixture::sha256OfFile(packsFolder() + QStringLiteral("/Video/v1/") + name),
            PackFixture::sha256OfFile(m_published->path() + QStringLiteral("/Video/v1/") + name));
    for (const QString& name : songFiles)
        QVERIFY(QFileInfo::exists(packsFolder() + QStringLiteral("/Audio/v1/") + name));
    // The row's size is what the pack keeps on the disk.
    QVERIFY2(corner->storyPackLabel->text().contains(
                 byteCountText(bytesUnder(packsFolder() + QStringLiteral("/Video")), QLocale())),
             qPrintable(corner->storyPackLabel->text()));
}

void GrownUpsViewControllerTest::removeFreesWhatItNamed_data() {
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("Remove") << true;
    QTest::newRow("Cancel") << false;
}

// The confirmation names the bytes the packs keep; Remove frees those, leaves Chapter 1, and the
// packs can be fetched again afterwards. Cancel keeps everything.
void GrownUpsViewControllerTest::removeFreesWhatItNamed() {
    QFETCH(bool, confirmed);
    serve(QStringLiteral("0"));
    const auto corner = openCorner();
    QVERIFY(corner);
    getEverything(*corner);
    const qint64 kept = bytesUnder(packsFolder());
    // The files alone come to 3 x 300,000 + 2 x 200,000 = 1,300,000 bytes. The check makes sure
    // there is real content to remove, or the comparisons that follow would hold for an empty
    // folder.
    QVERIFY(kept > 1'200'000);
    const std::optional<QString> chapter1 =
        Bundle::mainBundle().pathForResource(QStringLiteral("KelChapter1"), QStringLiteral("mp4"));
    QVERIFY(chapter1);
    // Taken before the removal and compared after it, to show that the chapter in the
    // application's bundle is unchanged and not merely still present.
    const QByteArray chapter1Hash = PackFixture::sha256OfFile(*chapter1);

    m_stage->clickAt(corner->removeDownloadedContentButton.get());
    const auto confirmation = alertThatComes();
    QVERIFY(confirmation);
    QCOMPARE(confirmation->title(), QStringLiteral("Remove downloaded content?"));
    const QString named = byteCountText(kept, QLocale());
    QVERIFY2(confirmation->message().startsWith(QStringLiteral("This frees %1 ").arg(named)),
             qPrintable(confirmation->message()));
    QCOMPARE(confirmation->actions().size(), std::size_t(2));
    QCOMPARE(confirmation->actions()[0]->title(), QStringLiteral("Remove"));
    QCOMPARE(confirmation->actions()[1]->title(), QStringLiteral("Cancel"));
    closeWith(confirmed ? Qt::Key_Return : Qt::Key_Escape);

    if (!confirmed) {
        // Work queued by the closing alert runs first, so a removal started in spite of Cancel
        // could show in the byte count.
        QVERIFY(deliverPostedEvents());
        QCOMPARE(bytesUnder(packsFolder()), kept);
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(corner->actionResultLabel->text(),
                              QStringLiteral("Removed: %1 freed.").arg(named), timeout);
    QCOMPARE(bytesUnder(packsFolder()), qint64(0));
    QTRY_COMPARE_WITH_TIMEOUT(corner->storyPackLabel->text(),
                              storyName + QStringLiteral(" — not downloaded"), timeout);
    QCOMPARE(corner->songsPackLabel->text(), songsName + QStringLiteral(" — not downloaded"));
    QCOMPARE(PackFixture::sha256OfFile(*chapter1), chapter1Hash);

    getEverything(*corner);
    // One request from the first installation and one from this one: the chapter really came from
    // the server again after the removal. The byte count below then has to match the first
    // installation exactly.
    QCOMPARE(requestsFor(QStringLiteral("/Video/v1/KelChapter2.mp4")), 2);
    QCOMPARE(bytesUnder(packsFolder()), kept);
}

// A pack an open screen holds stays for it, whole, and goes once it is let go.
void GrownUpsViewControllerTest::packInUseIsRemovedOnceLetGo() {
    serve(QStringLiteral("0"));
    const auto corner = openCorner();
    QVERIFY(corner);
    getEverything(*corner);
    // From the corner's server: the update behind it then finds its version current, and no
    // other server's pack is installed while the test removes this one.
    auto songs = BundleResourceRequest::initWithTags({QStringLiteral("Audio")},
                                                     ResourceManager::shared().fetchSettings());
    bool served = false;
    songs->beginAccessingResourcesWithCompletionHandler(
        [&served](const std::optional<Error>& error) {
            // The flag is set in a block on the main queue, whichever thread the handler is called
            // on, so the wait below never reads it while another thread is writing.
            if (!error)
                OperationQueue::mainQueue().addOperationWithBlock([&served] { served = true; });
        });
    QTRY_VERIFY_WITH_TIMEOUT(served, timeout);
    // Measured while the request holds the pack. The corner has to name this same number twice, in
    // its result and in the songs' row, as the bytes that go later.
    const qint64 held = bytesUnder(songs->bundle().bundlePath());

    m_stage->clickAt(corner->removeDownloadedContentButton.get());
    QVERIFY(alertThatComes());
    closeWith(Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(corner->actionResultLabel->text().endsWith(
                                 QStringLiteral(" %1 more go once the screen using them closes.")
                                     .arg(byteCountText(held, QLocale()))),
                             timeout);
    QTRY_COMPARE_WITH_TIMEOUT(corner->songsPackLabel->text(),
                              songsName + QStringLiteral(" — removed; %1 go once the screen "
                                                         "using them closes")
                                              .arg(byteCountText(held, QLocale())),
                              timeout);
    // The holder must still find its files after the removal has been announced, because a screen
    // may be playing from them.
    for (const QString& name : songFiles)
        QVERIFY(songs->bundle().pathForResource(QFileInfo(name).completeBaseName(),
                                                QStringLiteral("mp3")));
    QCOMPARE(bytesUnder(packsFolder() + QStringLiteral("/Video")), qint64(0));

    // Dropping the request is what lets the pack go. The chapters were already gone at the check
    // above, so the whole folder can now fall to 0 without another press.
    songs.reset();
    QTRY_COMPARE_WITH_TIMEOUT(bytesUnder(packsFolder()), qint64(0), timeout);
}

// Get everything while the story screen fetches its pack joins that fetch: one set of requests.
void GrownUpsViewControllerTest::getEverythingSharesTheStoryScreensDownload() {
    // Slow enough for the story's fetch to be still running after the walk through Lots More to
    // the corner; a chapter takes about three seconds at this rate.
    serve(QStringLiteral("100k"));
    stageOn(QStringLiteral("ViewController"));
    const auto story = std::dynamic_pointer_cast<StoryViewController>(top());
    QVERIFY(story);
    m_stage->clickAt(buttonWith(story->view(), "segue", QStringLiteral("LotsMoreViewController")));
    // The stage is already set, so the corner opens from the Lots More screen just reached and the
    // story screen behind it keeps its fetch.
    const auto corner = openCorner();
    QVERIFY(corner);
    QVERIFY2(!story->progressView->isHidden(), "the story's fetch ended before the corner opened");
    getEverything(*corner);
    QTRY_VERIFY_WITH_TIMEOUT(story->progressView->isHidden(), timeout);
    // A second, separate fetch would have asked for the manifest and the chapters once more, so a
    // count of one for each shows that both screens shared the work.
    QCOMPARE(requestsFor(QStringLiteral("/Video/manifest.json")), 1);
    for (const QString& name : chapterFiles)
        QCOMPARE(requestsFor(QStringLiteral("/Video/v1/") + name), 1);
    QCOMPARE(requestsFor(QStringLiteral("/Audio/manifest.json")), 1);
}

// Version v2 of the songs is published after v1 was installed: Get everything serves v1 at once
// and fetches v2 behind it, which the row shows on its way, then installed.
void GrownUpsViewControllerTest::newerVersionOnTheWayShowsInItsRow() {
    // Only the folder of v2 is slowed down. Version v1 installs at full speed, while each song of
    // v2 takes about two seconds, which leaves time to see the row that names both versions.
    serveWith(QStringLiteral("location /Audio/v2/ { limit_rate 100k; }"));
    const auto corner = openCorner();
    QVERIFY(corner);
    getEverything(*corner);
    PackFixture::Files songs;
    for (const QString& name : songFiles)
        songs.append({name, PackFixture::patternedBytes(200'000, 100)});
    PackFixture::publish(m_published->path(), QStringLiteral("Audio"), QStringLiteral("v2"), songs);

    getEverything(*corner);
    const QRegularExpression onTheWay(
        QStringLiteral("^%1 — installed, version v1, .*; version v2 is on the way, \\d+ %$")
            .arg(QRegularExpression::escape(songsName)));
    // This wait has to come before the one for v2 installed, since the text that names both
    // versions disappears when the update ends.
    QTRY_VERIFY_WITH_TIMEOUT(onTheWay.match(corner->songsPackLabel->text()).hasMatch(), timeout);
    QVERIFY(!corner->songsPackProgress->isHidden());
    QTRY_VERIFY_WITH_TIMEOUT(corner->songsPackLabel->text().startsWith(
                                 songsName + QStringLiteral(" — installed, version v2, ")),
                             timeout);
    QTRY_VERIFY_WITH_TIMEOUT(corner->songsPackProgress->isHidden(), timeout);
}

// A song whose bytes changed on disk (its size the same, so nothing else would ever notice) is
// found, fetched again alone, and told in its row.
void GrownUpsViewControllerTest::checkRepairsOnlyTheDamagedFile() {
    serve(QStringLiteral("0"));
    const auto corner = openCorner();
    QVERIFY(corner);
    getEverything(*corner);
    const QString damaged = packsFolder() + QStringLiteral("/Audio/v1/KelSong2.mp3");
    const QByteArray good = PackFixture::sha256OfFile(damaged);
    {
        // ReadWrite opens the file without cutting it off, and seven bytes written at offset 1000
        // stay well inside its 200,000, so the size does not change. The block closes the file,
        // which brings the bytes to disk before the hash is taken.
        QFile file(damaged);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek(1000));
        QCOMPARE(file.write("garbage"), qint64(7));
    }
    QVERIFY(PackFixture::sha256OfFile(damaged) != good);
    // Marks the end of the log as it stands, so that the requests of the installation are not
    // taken for those of the repair.
    const qsizetype requestsBefore = m_server->accessLog().size();

    m_stage->clickAt(corner->checkFilesButton.get());
    QVERIFY(!corner->checkFilesButton->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(
        corner->actionResultLabel->text(),
        QStringLiteral("Checked 5 files: 1 damaged, 1 of them fetched again."), timeout);
    QCOMPARE(PackFixture::sha256OfFile(damaged), good);
    // The whole list is compared, not just searched: one GET for the damaged song, answered in
    // full with 200,000 bytes, and none for the manifest or the four whole files.
    QCOMPARE(m_server->accessLog().mid(requestsBefore).filter(QStringLiteral("GET ")),
             QStringList() << QStringLiteral("GET /Audio/v1/KelSong2.mp3 200 \"-\" 200000"));
    QTRY_VERIFY_WITH_TIMEOUT(corner->songsPackLabel->text().endsWith(
                                 QStringLiteral("; damaged and fetched again: KelSong2.mp3")),
                             timeout);
    QVERIFY2(!corner->storyPackLabel->text().contains(QStringLiteral("damaged")),
             qPrintable(corner->storyPackLabel->text()));
    QVERIFY(corner->checkFilesButton->isEnabled());

    // Checked again, all is whole, and nothing is fetched.
    m_stage->clickAt(corner->checkFilesButton.get());
    QTRY_COMPARE_WITH_TIMEOUT(corner->actionResultLabel->text(),
                              QStringLiteral("Checked 5 files: every one is whole."), timeout);
    QTRY_VERIFY_WITH_TIMEOUT(!corner->songsPackLabel->text().contains(QStringLiteral("damaged")),
                             timeout);
    // Still only the one request of the repair, so the second check read the files on disk without
    // asking the server for anything.
    QCOMPARE(m_server->accessLog().size(), requestsBefore + 1);
}

void GrownUpsViewControllerTest::checkWithNothingDownloaded() {
    serve(QStringLiteral("0"));
    const auto corner = openCorner();
    QVERIFY(corner);
    m_stage->clickAt(corner->checkFilesButton.get());
    QTRY_COMPARE_WITH_TIMEOUT(corner->actionResultLabel->text(),
                              QStringLiteral("Nothing has been downloaded to check."), timeout);
    QVERIFY(corner->checkFilesButton->isEnabled());
    // An empty log covers the whole test: neither opening the corner nor checking with no packs
    // there sends a request.
    QCOMPARE(m_server->accessLog(), QStringList());
}

void GrownUpsViewControllerTest::aboutKelTellsWhereItsContentIs() {
    serve(QStringLiteral("0"));
    const auto corner = openCorner();
    QVERIFY(corner);
    m_stage->clickAt(corner->aboutKelButton.get());
    const auto about = shownAlert();
    QVERIFY(about);
    QCOMPARE(about->title(), QStringLiteral("About Kel"));
    const QStringList lines = about->message().split(QLatin1Char('\n'));
    // The message is read line by line in a fixed order. value() gives an empty string for a line
    // that is not there, so a message that is too short fails the comparison instead of reading
    // past the list.
    QCOMPARE(lines.value(0), QStringLiteral("Version ") + buildBundleVersion());
    QVERIFY2(lines.value(1).contains(QStringLiteral("MIT License")), qPrintable(lines.value(1)));
    QCOMPARE(lines.value(2),
             QStringLiteral("Content server: ") + m_server->url().toDisplayString());
    QCOMPARE(lines.value(3), QStringLiteral("Content on this computer: ") + packsFolder());
    closeWith(Qt::Key_Return);
}

// Tab reaches Back and every action in turn; Space presses the one that has the keyboard.
void GrownUpsViewControllerTest::everyActionIsReachedWithTheKeyboard() {
    serve(QStringLiteral("0"));
    const auto corner = openCorner();
    QVERIFY(corner);
    QList<QWidget*> reached;
    // Twelve presses are more than the five controls looked for, which leaves room for other
    // widgets that take the focus on the way. The focus is noted before each Tab, so the widget
    // that has it at the start is included.
    for (int i = 0; i < 12; ++i) {
        if (QWidget* focused = QApplication::focusWidget(); focused && !reached.contains(focused))
            reached << focused;
        m_stage->press(Qt::Key_Tab);
    }
    for (QWidget* action : {static_cast<QWidget*>(buttonWith(corner->view(), "unwind", true)),
                            static_cast<QWidget*>(corner->getEverythingButton.get()),
                            static_cast<QWidget*>(corner->removeDownloadedContentButton.get()),
                            static_cast<QWidget*>(corner->checkFilesButton.get()),
                            static_cast<QWidget*>(corner->aboutKelButton.get())})
        QVERIFY2(reached.contains(action), qPrintable(action->objectName()));
    // This loop has no limit of its own; it ends because the check above has already shown that
    // Tab reaches this button.
    while (QApplication::focusWidget() != corner->aboutKelButton.get())
        m_stage->press(Qt::Key_Tab);
    m_stage->press(Qt::Key_Space);
    const auto about = shownAlert();
    QVERIFY(about);
    QCOMPARE(about->title(), QStringLiteral("About Kel"));
    closeWith(Qt::Key_Return);
}

// Supplies main() with the application object that widgets need. The class is declared in a source
// file, so the code generated for Q_OBJECT has to be included below, after the declaration.
QTEST_MAIN(GrownUpsViewControllerTest)
#include "GrownUpsViewControllerTest.moc"
