// A second process for the tests that need one: settings written by one process and read by
// another, a process killed while it writes, console lines read through a pipe.
//
//   kel_test_helper defaults-set-integer KEY VALUE
//   kel_test_helper defaults-set-string KEY TEXT
//   kel_test_helper defaults-get KEY             prints the integer, then the text or <absent>
//   kel_test_helper defaults-count-forever KEY   writes 1, 2, 3... until killed, printing each
//   count
//                                                once it is written
//   kel_test_helper require-delegate none|other  asks for the AppDelegate when the application has
//                                                no delegate, or one of another class
//   kel_test_helper console-lines                writes console lines, then waits for standard
//   input
//                                                to close
//   kel_test_helper pack-fetch TAG...            fetches each tag's pack in turn from the content
//                                                URL (KEL_CONTENT_URL) into the XDG cache, printing
//                                                "served TAG FOLDER" or "failed TAG CODE" for each
//   kel_test_helper pack-update TAG...           the same, each request let go once served; then
//                                                waits for standard input to close while the
//                                                updates behind the requests run on
//   kel_test_helper play-video FILE              plays the video on Kel's player screen, in a
//                                                window, as a chapter plays, until killed
//   kel_test_helper pack-remove TAG...           removes each tag's pack from the XDG cache in
//                                                turn, as the grown-ups' corner does, printing
//                                                "removed TAG BYTES" or "busy TAG" for each
//   kel_test_helper pack-check TAG...            checks each tag's installed files in turn, as the
//                                                grown-ups' corner does, fetching the damaged ones
//                                                again, printing "checked TAG DAMAGED REPAIRED"
#include "app/AppDelegate.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerViewController.h"
#include "platform/packs/BundleResourceRequest.h"
#include "platform/packs/PackWorker.h"
#include "platform/packs/engine/PackFetchSettings.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QCoreApplication>
#include <QStringList>
#include <QUrl>

#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace {
void printLine(const QString& text) {
    std::fputs(qPrintable(text + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

int defaultsGet(const QString& key) {
    const UserDefaults defaults = UserDefaults::standardUserDefaults();
    printLine(QString::number(defaults.integerForKey(key)));
    printLine(defaults.stringForKey(key).value_or(QStringLiteral("<absent>")));
    return 0;
}

// Each count is printed once it is on disk, so the parent knows what the file must hold at least.
[[noreturn]] void countForever(const QString& key) {
    for (qint64 count = 1;; ++count) {
        UserDefaults::standardUserDefaults().setInteger(count, key);
        UserDefaults::synchronize();
        printLine(QString::number(count));
    }
}

// An application delegate that is not the AppDelegate.
class OtherDelegate : public ApplicationDelegate {
public:
    std::shared_ptr<Window> window() const override { return nullptr; }
    void setWindow(std::shared_ptr<Window>) override {}
};

int requireDelegate(const QString& which) {
    if (which == QLatin1String("other"))
        Application::shared().setDelegate(std::make_shared<OtherDelegate>());
    AppDelegate::requireShared("ViewController");
    return 0;
}

// One request at a time, so that a process killed at any moment is inside one step of one fetch.
int packFetch(const QStringList& tags) {
    int failures = 0;
    for (const QString& tag : tags) {
        auto request = BundleResourceRequest::initWithTags({tag});
        request->setLoadingPriority(BundleResourceRequest::LoadingPriorityUrgent);
        std::mutex mutex;
        std::condition_variable endedChanged;
        bool ended = false;
        std::optional<Error> outcome;
        request->beginAccessingResourcesWithCompletionHandler(
            [&](const std::optional<Error>& error) {
                const std::lock_guard lock(mutex);
                outcome = error;
                ended = true;
                endedChanged.notify_one();
            });
        std::unique_lock lock(mutex);
        endedChanged.wait(lock, [&ended] { return ended; });
        if (outcome) {
            ++failures;
            printLine(QStringLiteral("failed %1 %2").arg(tag).arg(outcome->code()));
        } else {
            printLine(QStringLiteral("served %1 %2").arg(tag, request->bundle().bundlePath()));
        }
    }
    return failures == 0 ? 0 : 1;
}

int packUpdate(const QStringList& tags) {
    const int status = packFetch(tags);
    while (std::fgetc(stdin) != EOF) {
    }
    return status;
}

// A window with its own application, so that the player screen's services (the desktop's media
// controls, the screensaver) go out on the session bus as Kel's do.
int playVideo(int argc, char** argv) {
    QApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Kel"));
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.size() != 2) {
        std::fprintf(stderr, "kel_test_helper: play-video FILE\n");
        return 2;
    }
    Window window;
    auto root = std::make_shared<ViewController>();
    window.setRootViewController(root);
    window.show();
    auto screen = std::make_shared<PlayerViewController>();
    screen->setPlayer(Player::initWithURL(QUrl::fromLocalFile(arguments[1])));
    root->presentViewController(screen, false, [screen] { screen->player()->play(); });
    return application.exec();
}

int packRemove(const QStringList& tags) {
    for (const QString& tag : tags) {
        std::mutex mutex;
        std::condition_variable endedChanged;
        std::optional<std::optional<PackStore::Removal>> outcome;
        PackWorker::shared().remove(tag, PackFetchSettings::standard(),
                                    [&](const std::optional<PackStore::Removal>& removal) {
                                        const std::lock_guard lock(mutex);
                                        outcome = removal;
                                        endedChanged.notify_one();
                                    });
        std::unique_lock lock(mutex);
        endedChanged.wait(lock, [&outcome] { return outcome.has_value(); });
        if (*outcome)
            printLine(QStringLiteral("removed %1 %2").arg(tag).arg((*outcome)->bytesFreed));
        else
            printLine(QStringLiteral("busy %1").arg(tag));
    }
    return 0;
}

int packCheck(const QStringList& tags) {
    for (const QString& tag : tags) {
        std::mutex mutex;
        std::condition_variable endedChanged;
        std::optional<PackCheckResult> outcome;
        PackWorker::shared().check(tag, PackFetchSettings::standard(), {},
                                   [&](const PackCheckResult& result) {
                                       const std::lock_guard lock(mutex);
                                       outcome = result;
                                       endedChanged.notify_one();
                                   });
        std::unique_lock lock(mutex);
        endedChanged.wait(lock, [&outcome] { return outcome.has_value(); });
        printLine(QStringLiteral("checked %1 %2 %3")
                      .arg(tag)
                      .arg(outcome->damaged.size())
                      .arg(outcome->repaired.size()));
    }
    return 0;
}

int consoleLines() {
    Console::print(QStringLiteral("plain line"));
    Console::printDebug(QStringLiteral("debug line"));
    Console::print(QStringLiteral("Ökologie ✓"));
    while (std::fgetc(stdin) != EOF) {
    }
    return 0;
}
} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && qstrcmp(argv[1], "play-video") == 0)
        return playVideo(argc, argv);
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    const QString command = arguments.value(0);
    if (command == QLatin1String("defaults-set-integer") && arguments.size() == 3) {
        UserDefaults::standardUserDefaults().setInteger(arguments[2].toLongLong(), arguments[1]);
        return 0;
    }
    if (command == QLatin1String("defaults-set-string") && arguments.size() == 3) {
        UserDefaults::standardUserDefaults().setObject(arguments[2], arguments[1]);
        return 0;
    }
    if (command == QLatin1String("defaults-get") && arguments.size() == 2)
        return defaultsGet(arguments[1]);
    if (command == QLatin1String("defaults-count-forever") && arguments.size() == 2)
        countForever(arguments[1]);
    if (command == QLatin1String("require-delegate") && arguments.size() == 2)
        return requireDelegate(arguments[1]);
    if (command == QLatin1String("console-lines"))
        return consoleLines();
    if (command == QLatin1String("pack-fetch") && arguments.size() >= 2)
        return packFetch(arguments.mid(1));
    if (command == QLatin1String("pack-update") && arguments.size() >= 2)
        return packUpdate(arguments.mid(1));
    if (command == QLatin1String("pack-check") && arguments.size() >= 2)
        return packCheck(arguments.mid(1));
    if (command == QLatin1String("pack-remove") && arguments.size() >= 2)
        return packRemove(arguments.mid(1));
    std::fprintf(stderr, "kel_test_helper: unknown command\n");
    return 2;
}
