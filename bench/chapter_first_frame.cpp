// The chapter benchmark: the real story scene in a window, its Chapter 1 button pressed once the
// "Video" fetch has ended, timed until the player screen has painted the chapter's first frame.
// The main bundle is the folder given, which must hold the scenes and KelChapter1.mp4.
// Prints two figures in milliseconds from the press: to the first painted frame, and to the start
// of playback (which waits for the animated presentation of the player screen). With
// --skip-transition the presentation is brought to its end as soon as the press has been handled,
// which gives the time the press costs apart from the transition.
#include "app/AppDelegate.h"
#include "platform/foundation/Bundle.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerView.h"
#include "platform/media/PlayerViewController.h"
#include "platform/media/VideoView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/FirstFrameWatcher.h"
#include "platform/ui/PresentationOverlay.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"
#include "screens/ApplicationClasses.h"
#include "screens/story/StoryViewController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

namespace {
constexpr int giveUpMilliseconds = 30000;

[[noreturn]] void fail(const char* reason) {
    std::fprintf(stderr, "chapter_first_frame: %s\n", reason);
    std::exit(1);
}

Button* chapter1Button(QWidget* view) {
    for (Button* button : view->findChildren<Button*>()) {
        if (button->property("action") == QStringLiteral("playChapter:") && button->tag() == 0)
            return button;
    }
    fail("the story scene has no Chapter 1 button");
}

double milliseconds(qint64 nanoseconds) {
    return static_cast<double>(nanoseconds) / 1e6;
}

// Presses Chapter 1 and reports once its first frame has been painted.
class ChapterPress : public QObject {
public:
    ChapterPress(std::shared_ptr<StoryViewController> story, bool skipTransition)
        : m_story(std::move(story))
        , m_skipTransition(skipTransition) {}

    void pressWhenReady(bool sceneShown) {
        m_sceneShown = m_sceneShown || sceneShown;
        // A child presses once the screen is up and the bar has gone.
        if (!m_sceneShown || !m_story->progressView->isHidden()) {
            QTimer::singleShot(5, this, [this] { pressWhenReady(false); });
            return;
        }
        press();
    }

private:
    void press() {
        Button* button = chapter1Button(m_story->view());
        m_clock.start();
        button->click();
        const auto screen =
            std::dynamic_pointer_cast<PlayerViewController>(m_story->presentedViewController());
        if (!screen)
            fail("pressing Chapter 1 presented no player screen");
        connect(screen->player().get(), &Player::playingChanged, this, [this](bool playing) {
            if (playing && m_playbackStarted < 0) {
                m_playbackStarted = m_clock.nsecsElapsed();
                reportOnceBothAreKnown();
            }
        });
        connect(screen->player().get(), &Player::failed, this,
                [](const QString& reason) { fail(qPrintable(reason)); });
        connect(screen->playerView()->videoView(), &VideoView::firstFramePainted, this, [this] {
            m_firstFramePainted = m_clock.nsecsElapsed();
            reportOnceBothAreKnown();
        });
        if (m_skipTransition)
            finishPresentation(*screen);
    }

    // The first frame may come before playback starts (it is shown as the screen slides in).
    void reportOnceBothAreKnown() {
        if (m_firstFramePainted < 0 || m_playbackStarted < 0)
            return;
        std::printf("%.1f %.1f\n", milliseconds(m_firstFramePainted),
                    milliseconds(m_playbackStarted));
        std::fflush(stdout);
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }

    // Runs the presentation's completion, so playback starts, at once.
    static void finishPresentation(PlayerViewController& screen) {
        auto* overlay = qobject_cast<PresentationOverlay*>(screen.view()->parentWidget());
        if (!overlay)
            fail("the player screen is not in a presentation overlay");
        overlay->finishTransition();
    }

    std::shared_ptr<StoryViewController> m_story;
    const bool m_skipTransition;
    bool m_sceneShown = false;
    QElapsedTimer m_clock;
    qint64 m_playbackStarted = -1;
    qint64 m_firstFramePainted = -1;
};
} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const bool skipTransition = argc == 3 && qstrcmp(argv[2], "--skip-transition") == 0;
    if (argc < 2 || (argc == 3 && !skipTransition) || argc > 3) {
        std::fprintf(stderr, "usage: chapter_first_frame BUNDLE_FOLDER [--skip-transition]\n");
        return 2;
    }
    registerApplicationClasses();
    if (const auto problem = Bundle::loadMainBundle(QString::fromLocal8Bit(argv[1])))
        fail(qPrintable(problem->localizedDescription()));
    Application::shared().setDelegate(std::make_shared<AppDelegate>());

    // Made first so that it goes last: the scene, and the player it presents, go with it.
    Window window;
    auto controller =
        Storyboard::mainStoryboard().instantiateViewController(QStringLiteral("ViewController"));
    auto story = std::dynamic_pointer_cast<StoryViewController>(controller);
    if (!story)
        fail("the scene ViewController is not the story screen");
    window.setRootViewController(controller);
    ChapterPress chapterPress(story, skipTransition);
    new FirstFrameWatcher(&window, [&chapterPress] { chapterPress.pressWhenReady(true); });
    window.show();
    QTimer::singleShot(giveUpMilliseconds, [] { fail("no first frame painted in time"); });
    const int result = QApplication::exec();
    Application::shared().setDelegate(nullptr);
    return result;
}
