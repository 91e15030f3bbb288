#include "screens/ContentPackViewController.h"

#include "app/AppDelegate.h"
#include "content/ResourceManager.h"
#include "platform/foundation/Progress.h"
#include "platform/packs/BundleResourceRequest.h"
#include "platform/packs/engine/PackFetchSettings.h"
#include "platform/packs/engine/PackManifest.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/Storyboard.h"
#include "screens/ApplicationClasses.h"
#include "screens/music/TrackCatalogue.h"
#include "screens/story/ChapterCatalogue.h"
#include "support/HoldingHttpServer.h"
#include "support/NginxServer.h"
#include "support/PackFixture.h"
#include "support/ScreenProbes.h"
#include "support/TestSupport.h"
#include "support/WindowFixture.h"

#include <QAccessible>
#include <QStorageInfo>
#include <QtTest>

#include <thread>

using ScreenProbes::flushMainQueue;
using ScreenProbes::presentedOKAlert;

// What the screens whose media comes in a content pack have in common, on each of them as the real
// storyboard makes it: the fetch begun at load, its progress bar and the end of the fetch.

namespace {
constexpr int fetchTimeout = 30000;

// The screens that fetch a pack: their scene, and the tag of the pack they fetch.
struct PackScreen {
    const char* name;
    QString scene;
    QString tag;
};

const PackScreen packScreens[] = {
    {"story", QStringLiteral("ViewController"), QStringLiteral("Video")},
    {"music", QStringLiteral("MusicViewController"), QStringLiteral("Audio")},
};

const QString stillDownloading = QStringLiteral("Still downloading");

// The files of the screen's buttons that wait for the pack, and the button that never does.
struct PackButtons {
    QString action;
    QStringList files;
    std::optional<qint64> alwaysHereTag;
};

PackButtons packButtonsOf(const QString& tag) {
    if (tag == QStringLiteral("Video"))
        return {QStringLiteral("playChapter:"),
                {QStringLiteral("KelChapter2.mp4"), QStringLiteral("KelChapter3.mp4"),
                 QStringLiteral("KelChapter4.mp4")},
                qint64(0)};
    QStringList songs;
    for (qint64 trackTag = 0; trackTag < 8; ++trackTag)
        songs << trackForTag(trackTag).audioFileName + QStringLiteral(".mp3");
    return {QStringLiteral("trackSelected:"), songs, std::nullopt};
}

// The file each of the screen's buttons of that action plays: its tag's chapter or song.
QString fileOf(const QString& tag, qint64 buttonTag) {
    if (tag == QStringLiteral("Video"))
        return chapterVideoName(buttonTag) + QStringLiteral(".mp4");
    return trackForTag(buttonTag).audioFileName + QStringLiteral(".mp3");
}

// Each button of the action, by the file it plays: marked "not here yet" or not, and what it
// reads out beyond its name.
QStringList marksOf(QWidget* view, const QString& tag, const QString& action) {
    QStringList lines;
    for (Button* button : Storyboard::buttonsSending(view, action)) {
        lines << QStringLiteral("%1: %2, \"%3\"%4")
                     .arg(fileOf(tag, button->tag()),
                          button->isMarkedNotHereYet() ? QStringLiteral("marked")
                                                       : QStringLiteral("plain"),
                          QAccessible::queryAccessibleInterface(button)->text(
                              QAccessible::Description),
                          button->isEnabled() ? QString() : QStringLiteral(", disabled"));
    }
    lines.sort();
    return lines;
}

// How the fetch of the screen's pack goes in a test.
enum class Fetch {
    Running,         // the server holds the manifest request unanswered
    Succeeded,       // the pack is published in a folder
    UnknownTag,      // nothing is published: 4994
    OutOfSpace,      // the pack is larger than the cache's disk has room for: 4992
    InvalidManifest, // the manifest is not JSON: 4999
};

// The out-of-space case asks for 1 GiB more than the disk has free, which a pack may not exceed.
qint64 moreThanTheDiskHolds(const QString& cachePath) {
    QDir().mkpath(cachePath);
    return QStorageInfo(cachePath).bytesAvailable() + (qint64(1) << 30);
}

void addScreenColumns() {
    QTest::addColumn<QString>("scene");
    QTest::addColumn<QString>("tag");
}

// A row for the screen, its columns filled in up to the case's own.
QTestData& screenRow(const PackScreen& screen, const char* name) {
    return QTest::addRow("%s: %s", screen.name, name) << screen.scene << screen.tag;
}

// The screen's own views, the bar and what it is made of aside.
QList<QWidget*> viewsBesidesTheBar(ContentPackViewController& screen) {
    QWidget* bar = screen.progressView.get();
    QList<QWidget*> views = screen.view()->findChildren<QWidget*>();
    views.removeIf([bar](QWidget* view) { return view == bar || bar->isAncestorOf(view); });
    return views;
}

// How each view looks to the child: shown or not, usable or not, and its words.
QStringList looks(const QList<QWidget*>& views, QWidget* screenView) {
    QStringList lines;
    for (const QWidget* view : views) {
        lines << QStringLiteral("%1 %2: %3, %4, \"%5\"")
                     .arg(QString::fromLatin1(view->metaObject()->className()), view->objectName(),
                          view->isVisibleTo(screenView) ? QStringLiteral("shown")
                                                        : QStringLiteral("hidden"),
                          view->isEnabled() ? QStringLiteral("enabled")
                                            : QStringLiteral("disabled"),
                          view->property("text").toString());
    }
    return lines;
}
} // namespace

Q_DECLARE_METATYPE(Fetch)
Q_DECLARE_METATYPE(std::optional<QString>)

class ContentPackViewControllerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void loadingTheViewStartsTheFetch_data();
    void loadingTheViewStartsTheFetch();
    void endOfTheFetch_data();
    void endOfTheFetch();
    void progressNotifications_data();
    void progressNotifications();
    void buttonsTellWhatIsHere_data();
    void buttonsTellWhatIsHere();
    void refusedFetchIsTriedAgainUntilTheServerComesUp_data();
    void refusedFetchIsTriedAgainUntilTheServerComesUp();

private:
    // Publishes, or serves, the content of the row for the tag.
    void prepareContent(Fetch fetch, const QString& tag);
    // The scene from the real storyboard, not loaded yet.
    void instantiate(const QString& scene);
    // The scene, loaded and shown in a window. Ended fetches have ended when it returns.
    void openScreen(const QString& scene, const QString& tag, Fetch fetch);

    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<ConsoleRecorder> m_console;
    std::unique_ptr<QTemporaryDir> m_served;
    std::unique_ptr<HoldingHttpServer> m_server;
    std::shared_ptr<ContentPackViewController> m_screen;
    std::unique_ptr<WindowFixture> m_stage;
    bool m_barShownAtLoad = false;
    QStringList m_looksAtLoad;
};

void ContentPackViewControllerTest::initTestCase() {
    loadBuildMainBundle();
    registerApplicationClasses();
    // The story screen takes the application's delegate when it is made.
    Application::shared().setDelegate(std::make_shared<AppDelegate>());
}

void ContentPackViewControllerTest::cleanupTestCase() {
    Application::shared().setDelegate(nullptr);
}

void ContentPackViewControllerTest::init() {
    m_home = std::make_unique<TemporaryHome>();
    m_console = std::make_unique<ConsoleRecorder>();
    m_served = std::make_unique<QTemporaryDir>();
}

void ContentPackViewControllerTest::cleanup() {
    ScreenProbes::releaseContentPackScreen(std::move(m_screen), std::move(m_stage),
                                           std::move(m_server));
    m_served.reset();
    m_console.reset();
    m_home.reset();
}

void ContentPackViewControllerTest::prepareContent(Fetch fetch, const QString& tag) {
    const QString root = m_served->path();
    ResourceManager::shared().setFetchSettings(
        PackFetchSettings::standard(QUrl::fromLocalFile(root)));
    switch (fetch) {
    case Fetch::Running:
        m_server = ScreenProbes::holdTheFetches();
        break;
    case Fetch::Succeeded:
        PackFixture::publish(root, tag, QStringLiteral("v1"),
                             {{QStringLiteral("first.bin"), PackFixture::patternedBytes(4096, 1)},
                              {QStringLiteral("second.bin"), PackFixture::patternedBytes(512, 2)}});
        break;
    case Fetch::UnknownTag:
        break;
    case Fetch::OutOfSpace: {
        PackManifest manifest;
        manifest.tag = tag;
        manifest.version = QStringLiteral("v1");
        manifest.files = {{QStringLiteral("large.bin"), moreThanTheDiskHolds(m_home->cachePath()),
                           QByteArray(64, 'a')}};
        PackFixture::writeManifest(root, tag, manifest.toJson());
        break;
    }
    case Fetch::InvalidManifest:
        PackFixture::writeManifest(root, tag, "{\"format\":1,");
        break;
    }
}

void ContentPackViewControllerTest::instantiate(const QString& scene) {
    m_screen = std::dynamic_pointer_cast<ContentPackViewController>(
        Storyboard::mainStoryboard().instantiateViewController(scene));
    QVERIFY2(m_screen, qPrintable(scene + QStringLiteral(" is no content-pack screen")));
    m_screen->setFetchRetryPauses(ScreenProbes::pausesLongerThanAnyTest);
}

void ContentPackViewControllerTest::openScreen(const QString& scene, const QString& tag,
                                               Fetch fetch) {
    prepareContent(fetch, tag);
    if (QTest::currentTestFailed())
        return;
    instantiate(scene);
    if (QTest::currentTestFailed())
        return;
    // The bar as the scene has it could already show: the fetch's start alone must show it. Its
    // end comes through the main queue, which has not run yet.
    m_screen->progressView->setHidden(true);
    m_screen->view();
    m_barShownAtLoad = !m_screen->progressView->isHidden();
    m_looksAtLoad = looks(viewsBesidesTheBar(*m_screen), m_screen->view());
    m_stage = std::make_unique<WindowFixture>(m_screen);
    if (fetch != Fetch::Running)
        QTRY_VERIFY_WITH_TIMEOUT(m_screen->progressView->isHidden(), fetchTimeout);
}

void ContentPackViewControllerTest::loadingTheViewStartsTheFetch_data() {
    addScreenColumns();
    for (const PackScreen& screen : packScreens)
        QTest::newRow(screen.name) << screen.scene << screen.tag;
}

void ContentPackViewControllerTest::loadingTheViewStartsTheFetch() {
    QFETCH(QString, scene);
    QFETCH(QString, tag);
    prepareContent(Fetch::Running, tag);
    instantiate(scene);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(!m_screen->request, "a fetch began before the view loaded");
    m_screen->progressView->setHidden(true);
    m_screen->progressView->setProgress(0.25f); // a value no notification carries

    m_screen->view(); // viewDidLoad: the fetch begins and its observer is registered
    QVERIFY(m_screen->request);
    QCOMPARE(m_screen->request->tags(), QSet<QString>{tag});
    QCOMPARE(m_screen->request->loadingPriority(), BundleResourceRequest::LoadingPriorityUrgent);
    QVERIFY(!m_screen->progressView->isHidden());
    QCOMPARE(m_screen->progressView->progress(), 0.25f);

    // Only the block that the registration's notification queued can touch the bar from here
    // on; it must read the fraction when it runs.
    const auto progress = m_screen->request->progress();
    progress->removeObserver(m_screen.get(), Progress::fractionCompletedKeyPath);
    progress->setFractionCompleted(0.5);
    flushMainQueue();
    QCOMPARE(m_screen->progressView->progress(), 0.5f);
}

void ContentPackViewControllerTest::endOfTheFetch_data() {
    addScreenColumns();
    QTest::addColumn<Fetch>("fetch");
    QTest::addColumn<bool>("outOfSpaceAlert");
    // Whether the screen fetches again by itself, after its first pause.
    QTest::addColumn<bool>("fetchesAgain");
    for (const PackScreen& screen : packScreens) {
        screenRow(screen, "success") << Fetch::Succeeded << false << false;
        screenRow(screen, "4992 out of space") << Fetch::OutOfSpace << true << false;
        screenRow(screen, "4994 unknown tag") << Fetch::UnknownTag << false << true;
        screenRow(screen, "4999 invalid manifest") << Fetch::InvalidManifest << false << true;
    }
}

void ContentPackViewControllerTest::endOfTheFetch() {
    QFETCH(QString, scene);
    QFETCH(QString, tag);
    QFETCH(Fetch, fetch);
    QFETCH(bool, outOfSpaceAlert);
    QFETCH(bool, fetchesAgain);
    if (fetch == Fetch::OutOfSpace &&
        moreThanTheDiskHolds(m_home->cachePath()) > PackManifest::maximumPackSize)
        QSKIP("this disk has more free space than a pack can be large");
    openScreen(scene, tag, fetch);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(m_barShownAtLoad, "the bar does not show while the fetch runs");
    QVERIFY(m_screen->progressView->isHidden());
    // Whatever the fetch's end presents, it has done so by the time its main-queue block ran.
    flushMainQueue();
    if (!outOfSpaceAlert) {
        QVERIFY(!m_screen->presentedViewController());
    } else {
        QVERIFY(presentedOKAlert(
            *m_screen, QStringLiteral("Not Enough Space"),
            QStringLiteral("You don't have enough storage left to download this resource."),
            AlertAction::Style::Cancel));
        // Escape chooses the cancel action.
        m_stage->press(Qt::Key_Escape);
        QTRY_VERIFY(!m_screen->presentedViewController());
    }
    // The end of the fetch touches the bar only: the rest of the screen is as the load left it.
    QCOMPARE(looks(viewsBesidesTheBar(*m_screen), m_screen->view()), m_looksAtLoad);
    QCOMPARE(m_console->lines(), QStringList());
    QCOMPARE(m_screen->scheduledRetryPause(),
             fetchesAgain ? std::optional(ScreenProbes::pausesLongerThanAnyTest.first)
                          : std::nullopt);
}

void ContentPackViewControllerTest::progressNotifications_data() {
    addScreenColumns();
    QTest::addColumn<std::optional<QString>>("keyPath");
    QTest::addColumn<bool>("withContext");
    QTest::addColumn<bool>("fromAnotherThread");
    QTest::addColumn<bool>("shownOnTheBar");
    const auto fraction = std::optional<QString>(Progress::fractionCompletedKeyPath);
    for (const PackScreen& screen : packScreens) {
        screenRow(screen, "fractionCompleted") << fraction << false << false << true;
        screenRow(screen, "fractionCompleted from a download thread")
            << fraction << false << true << true;
        screenRow(screen, "non-null context") << fraction << true << false << false;
        screenRow(screen, "another key path")
            << std::optional<QString>(QStringLiteral("completedUnitCount")) << false << false
            << false;
        screenRow(screen, "absent key path") << std::optional<QString>() << false << false << false;
    }
}

void ContentPackViewControllerTest::progressNotifications() {
    QFETCH(QString, scene);
    QFETCH(QString, tag);
    QFETCH(std::optional<QString>, keyPath);
    QFETCH(bool, withContext);
    QFETCH(bool, fromAnotherThread);
    QFETCH(bool, shownOnTheBar);
    openScreen(scene, tag, Fetch::Running);
    if (QTest::currentTestFailed())
        return;
    flushMainQueue(); // the registration's own update
    QCOMPARE(m_screen->progressView->progress(), 0.0f);

    const auto observed = std::make_shared<Progress>();
    observed->setFractionCompleted(0.75);
    int contextTarget = 0;
    void* context = withContext ? &contextTarget : nullptr;
    const auto notify = [&] {
        m_screen->observeValueForKeyPath(keyPath, observed, {{QStringLiteral("new"), 0.75}},
                                         context);
    };
    if (fromAnotherThread)
        std::thread(notify).join();
    else
        notify();
    // Never set from inside the notification: only later, from the main queue.
    QCOMPARE(m_screen->progressView->progress(), 0.0f);
    flushMainQueue();
    QCOMPARE(m_screen->progressView->progress(), shownOnTheBar ? 0.75f : 0.0f);
    QVERIFY(!m_screen->progressView->isHidden());
    // Read out with what it downloads.
    const QString what =
        tag == QStringLiteral("Video") ? QStringLiteral("the story") : QStringLiteral("the songs");
    QCOMPARE(QAccessible::queryAccessibleInterface(m_screen->progressView.get())
                 ->text(QAccessible::Value),
             QStringLiteral("Downloading %1: %2 %").arg(what).arg(shownOnTheBar ? 75 : 0));
}

void ContentPackViewControllerTest::buttonsTellWhatIsHere_data() {
    addScreenColumns();
    QTest::addColumn<bool>("wholePack");
    for (const PackScreen& screen : packScreens) {
        screenRow(screen, "the whole pack") << true;
        screenRow(screen, "a pack without its first file") << false;
    }
}

// Until the pack is installed, its files' buttons say they are not here yet; once it is, those of
// the files it holds are plain, and only those. They take presses all along.
void ContentPackViewControllerTest::buttonsTellWhatIsHere() {
    QFETCH(QString, scene);
    QFETCH(QString, tag);
    QFETCH(bool, wholePack);
    const PackButtons buttons = packButtonsOf(tag);
    QStringList published = buttons.files;
    if (!wholePack)
        published.removeFirst();
    PackFixture::Files files;
    for (const QString& file : published)
        files.append({file, PackFixture::patternedBytes(256, 3)});
    ResourceManager::shared().setFetchSettings(
        PackFetchSettings::standard(QUrl::fromLocalFile(m_served->path())));
    PackFixture::publish(m_served->path(), tag, QStringLiteral("v1"), files);
    instantiate(scene);
    if (QTest::currentTestFailed())
        return;

    const auto expectedMarks = [&](const QStringList& here) {
        QStringList lines;
        for (const QString& file : buttons.files) {
            lines << (here.contains(file) ? file + QStringLiteral(": plain, \"\"")
                                          : file + QStringLiteral(": marked, \"") +
                                                stillDownloading + QStringLiteral("\""));
        }
        if (buttons.alwaysHereTag)
            lines << fileOf(tag, *buttons.alwaysHereTag) + QStringLiteral(": plain, \"\"");
        lines.sort();
        return lines;
    };
    m_screen->view(); // the fetch begins; its end comes through the main queue
    QCOMPARE(marksOf(m_screen->view(), tag, buttons.action), expectedMarks({}));
    m_stage = std::make_unique<WindowFixture>(m_screen);
    QTRY_VERIFY_WITH_TIMEOUT(m_screen->progressView->isHidden(), fetchTimeout);
    QCOMPARE(marksOf(m_screen->view(), tag, buttons.action), expectedMarks(published));
}

void ContentPackViewControllerTest::refusedFetchIsTriedAgainUntilTheServerComesUp_data() {
    addScreenColumns();
    for (const PackScreen& screen : packScreens)
        QTest::newRow(screen.name) << screen.scene << screen.tag;
}

// Nothing installed and the server down: the screen fetches again by itself, and once the server
// is up the pack arrives without a press.
void ContentPackViewControllerTest::refusedFetchIsTriedAgainUntilTheServerComesUp() {
    QFETCH(QString, scene);
    QFETCH(QString, tag);
    const PackButtons buttons = packButtonsOf(tag);
    PackFixture::Files files;
    for (const QString& file : buttons.files)
        files.append({file, PackFixture::patternedBytes(256, 4)});
    PackFixture::publish(m_served->path(), tag, QStringLiteral("v1"), files);
    NginxServer server(m_served->path()); // its port is chosen, nothing listens there yet
    ResourceManager::shared().setFetchSettings(PackFetchSettings::standard(server.url()));
    instantiate(scene);
    if (QTest::currentTestFailed())
        return;
    m_screen->setFetchRetryPauses({std::chrono::milliseconds(20), std::chrono::milliseconds(200)});
    m_screen->view();
    m_stage = std::make_unique<WindowFixture>(m_screen);

    // The first fetch has failed once the next is due.
    QTRY_VERIFY_WITH_TIMEOUT(m_screen->scheduledRetryPause(), fetchTimeout);
    QVERIFY(!m_screen->presentedViewController());
    QVERIFY(server.start());
    const QString firstFile = buttons.files.first().section(QLatin1Char('.'), 0, 0);
    const QString type = buttons.files.first().section(QLatin1Char('.'), 1);
    QTRY_VERIFY_WITH_TIMEOUT(m_screen->request->bundle().pathForResource(firstFile, type),
                             4 * fetchTimeout);
    QTRY_VERIFY(m_screen->progressView->isHidden());
    QVERIFY(!m_screen->scheduledRetryPause());
    QVERIFY(!m_screen->presentedViewController());
    QCOMPARE(m_console->lines(), QStringList());
    for (Button* button : Storyboard::buttonsSending(m_screen->view(), buttons.action))
        QVERIFY(!button->isMarkedNotHereYet());
}

QTEST_MAIN(ContentPackViewControllerTest)
#include "ContentPackViewControllerTest.moc"
