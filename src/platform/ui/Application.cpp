#include "platform/ui/Application.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/MainThreadSleepWork.h"
#include "platform/packs/PackWorker.h"
#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/ApplicationIcon.h"
#include "platform/ui/CommandLine.h"
#include "platform/ui/FirstFrameWatcher.h"
#include "platform/ui/FontSetUp.h"
#include "platform/ui/Image.h"
#include "platform/ui/LaunchScreen.h"
#include "platform/ui/SingleInstance.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/UiLogging.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowStateFile.h"

#include <QApplication>
#include <QDesktopServices>

#include <chrono>
#include <cstdio>
#include <cstdlib>

Application& Application::shared() {
    static Application application;
    return application;
}

void Application::setDelegate(std::shared_ptr<ApplicationDelegate> delegate) {
    m_delegate = std::move(delegate);
}

void Application::openURL(const QUrl& url, const QVariantMap&,
                          const std::function<void(bool)>& completion) {
    const bool opened = m_opener ? m_opener(url) : QDesktopServices::openUrl(url);
    if (!opened)
        qCWarning(kelUi, "could not open %s", qPrintable(url.toDisplayString()));
    if (completion)
        completion(opened);
}

void Application::setURLOpener(URLOpener opener) {
    m_opener = std::move(opener);
}

namespace {
[[noreturn]] void exitWith(int code, const QString& text) {
    std::fputs(qPrintable(text), code == 0 ? stdout : stderr);
    std::exit(code);
}

CommandLine parseCommandLineOrExit(const QStringList& arguments) {
    if (const auto problem = Bundle::loadMainBundle())
        exitWith(1, QStringLiteral("kel: ") + problem->localizedDescription() + QLatin1Char('\n'));
    const QVariant bundleVersion =
        Bundle::mainBundle().objectForInfoDictionaryKey(QStringLiteral("CFBundleVersion"));
    const QString version = bundleVersion.typeId() == QMetaType::QString
                                ? bundleVersion.toString()
                                : QStringLiteral("(version unknown)");
    auto parsed = CommandLine::parse(arguments, version);
    if (auto* exit = std::get_if<CommandLine::Exit>(&parsed))
        exitWith(exit->code, exit->text);
    return std::get<CommandLine>(parsed);
}

std::shared_ptr<ApplicationDelegate> createDelegate(const QString& className) {
    auto delegate = ClassRegistry<ApplicationDelegate>::create(className);
    if (!delegate)
        qFatal("applicationMain: no application delegate class named '%s' is registered",
               qPrintable(className));
    return delegate;
}

QString launchImagePath() {
    const Bundle& bundle = Bundle::mainBundle();
    const QString name =
        bundle.objectForInfoDictionaryKey(QStringLiteral("KelLaunchImage")).toString();
    return Bundle(bundle.bundlePath() + QStringLiteral("/images"))
        .pathForResource(name, QStringLiteral("svg"))
        .value_or(QString());
}

// The first scene is the one Info.json names; a scene that does not load stops the application.
std::shared_ptr<ViewController> prepareInitialScene(Window& window) {
    const QString scene = Bundle::mainBundle()
                              .objectForInfoDictionaryKey(QStringLiteral("KelInitialScene"))
                              .toString();
    std::shared_ptr<ViewController> controller =
        Storyboard::mainStoryboard().instantiateViewController(scene);
    window.prepareRootViewController(controller);
    return controller;
}

long long monotonicNanoseconds() {
    return std::chrono::nanoseconds(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void forwardStateChanges(QApplication& qtApplication,
                         const std::shared_ptr<ApplicationDelegate>& delegate) {
    QObject::connect(&qtApplication, &QGuiApplication::applicationStateChanged, &qtApplication,
                     [delegate](Qt::ApplicationState state) {
                         Application& application = Application::shared();
                         if (state == Qt::ApplicationActive)
                             delegate->applicationDidBecomeActive(application);
                         else if (state == Qt::ApplicationInactive)
                             delegate->applicationWillResignActive(application);
                         else if (state == Qt::ApplicationHidden)
                             delegate->applicationDidEnterBackground(application);
                     });
    QObject::connect(&qtApplication, &QCoreApplication::aboutToQuit, &qtApplication,
                     [delegate] { delegate->applicationWillTerminate(Application::shared()); });
}
} // namespace

int applicationMain(int argc, char** argv, const QString& delegateClassName,
                    const std::function<void(const CommandLine&)>& takeCommandLine) {
    // --help, --version and a bad option are answered before any display is needed.
    const CommandLine options = [&] {
        QCoreApplication commandLineOnly(argc, argv);
        return parseCommandLineOrExit(QCoreApplication::arguments());
    }();
    QApplication qtApplication(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kel"));
    // The desktop matches the window to its launcher entry by this name.
    const QString desktopEntry =
        Bundle::mainBundle()
            .objectForInfoDictionaryKey(QStringLiteral("CFBundleIdentifier"))
            .toString();
    QGuiApplication::setDesktopFileName(desktopEntry);
    if (takeCommandLine)
        takeCommandLine(options);

    // A second start only brings the running Kel forward: nothing launches, nothing is counted.
    SingleInstance instance;
    const SingleInstance::Start start = instance.start();
    if (start == SingleInstance::Start::AlreadyRunning) {
        qCInfo(kelUi, "Kel is already running: its window was brought forward");
        return 0;
    }
    if (start == SingleInstance::Start::NoAnswer)
        exitWith(1, QStringLiteral("kel: Kel is already running but does not answer\n"));

    auto delegate = createDelegate(delegateClassName);
    Application::shared().setDelegate(delegate);
    auto window = std::make_shared<Window>();
    delegate->setWindow(window);
    instance.setComeForwardHandler([window = std::weak_ptr<Window>(window)] {
        if (auto shown = window.lock())
            shown->bringToFront();
    });

    auto* launchScreen = new LaunchScreen(launchImagePath());
    window->setContentWidget(launchScreen);
    // The kiosk fills the screen and keeps nothing of where a window was.
    const WindowStateFile windowState(WindowStateFile::defaultPath());
    if (options.fullscreen)
        window->enterKioskMode();
    else
        window->openWhereItFits(windowState.load());
    launchScreen->waitUntilPainted();
    const long long launchScreenPainted = monotonicNanoseconds();
    // While the launch screen holds, the pictures of the scenes are parsed and the fonts set up
    // on pool threads.
    Image::warmBundleImagesInTheBackground();
    FontSetUp::startInTheBackground();

    // The first scene is made ready during the launch hold, which the delegate's launch sleeps
    // through, so that it shows the moment the hold ends (or now, when nothing sleeps).
    std::shared_ptr<ViewController> initialScene;
    MainThreadSleepWork initialScenePreparation(
        [&initialScene, &window] { initialScene = prepareInitialScene(*window); });
    delegate->applicationDidFinishLaunchingWithOptions(Application::shared(), {});
    initialScenePreparation.finish();
    window->setRootViewController(initialScene);
    new FirstFrameWatcher(window->contentWidget(), [launchScreenPainted, desktopEntry,
                                                    quit = options.quitAfterFirstFrame] {
        qCDebug(kelStartup, "launch screen painted at %lld ns, first scene at %lld ns",
                launchScreenPainted, monotonicNanoseconds());
        // The first scene holds the pictures it shows; the others need not stay parsed.
        Image::letGoOfWarmedImages();
        // Needed by no frame of Kel's own, so it waits until the first scene is up: the icon,
        // an SVG, goes through an icon engine plugin.
        QGuiApplication::setWindowIcon(applicationIcon(desktopEntry, Bundle::mainBundle()));
        // exit(), not quit(): quit() first asks the windows to close, and the kiosk's refuses.
        if (quit)
            QCoreApplication::exit(0);
    });
    forwardStateChanges(qtApplication, delegate);
    const int result = QApplication::exec();
    if (!window->isInKioskMode())
        windowState.save(window->placement());
    // Fetches still under way let go of what they hold (the screens waiting on them) here, on the
    // main thread, while the window and the application are still whole.
    PackWorker::shared().stop();
    delegate->setWindow(nullptr);
    Application::shared().setDelegate(nullptr);
    return result;
}
