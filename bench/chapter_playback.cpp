// The playback benchmark: the real story scene in a window, its Chapter 1 button pressed once the
// "Video" fetch has ended, and the player screen playing the chapter. Once the first frame has
// been painted and playback has run for the warm-up, measures a window of playback and prints
//   CPU seconds per playback second, peak resident MiB, frames the video view painted
// The main bundle is the folder given, which must hold the scenes and KelChapter1.mp4. A chapter
// that fails to start (the player gives up, or no frame in time) fails the run.
#include "PlaybackMeter.h"

#include "app/AppDelegate.h"
#include "platform/foundation/Bundle.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerView.h"
#include "platform/media/PlayerViewController.h"
#include "platform/media/VideoView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/FirstFrameWatcher.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"
#include "screens/ApplicationClasses.h"
#include "screens/story/StoryViewController.h"

#include <QApplication>
#include <QEvent>

namespace {
Button* chapter1Button(QWidget* view) {
    for (Button* button : view->findChildren<Button*>()) {
        if (button->property("action") == QStringLiteral("playChapter:") && button->tag() == 0)
            return button;
    }
    PlaybackMeter::fail("the story scene has no Chapter 1 button");
}

// Counts the paint events of the video view: the frames a child would see.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(PlaybackMeter& meter)
        : m_meter(meter) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            m_meter.countFrame();
        return false;
    }

private:
    PlaybackMeter& m_meter;
};

// Presses Chapter 1 as a child would, once the scene is up and its bar has gone, and starts the
// meter once the chapter plays and its first frame is on screen.
class ChapterPress : public QObject {
public:
    ChapterPress(std::shared_ptr<StoryViewController> story, PlaybackWindow window)
        : m_story(std::move(story))
        , m_meter(window, [this] { return m_player ? m_player->position() : 0; })
        , m_paints(m_meter) {}

    void pressWhenReady(bool sceneShown) {
        m_sceneShown = m_sceneShown || sceneShown;
        if (!m_sceneShown || !m_story->progressView->isHidden()) {
            QTimer::singleShot(5, this, [this] { pressWhenReady(false); });
            return;
        }
        chapter1Button(m_story->view())->click();
        const auto screen =
            std::dynamic_pointer_cast<PlayerViewController>(m_story->presentedViewController());
        if (!screen)
            PlaybackMeter::fail("pressing Chapter 1 presented no player screen");
        m_player = screen->player();
        connect(m_player.get(), &Player::failed, this,
                [](const QString& reason) { PlaybackMeter::fail(qPrintable(reason)); });
        connect(m_player.get(), &Player::playingChanged, this, [this](bool playing) {
            m_playing = m_playing || playing;
            startMeterOnceShown();
        });
        VideoView* video = screen->playerView()->videoView();
        video->installEventFilter(&m_paints);
        connect(video, &VideoView::firstFramePainted, this, [this] {
            m_framePainted = true;
            startMeterOnceShown();
        });
    }

private:
    void startMeterOnceShown() {
        if (m_playing && m_framePainted)
            m_meter.playbackStarted();
    }

    std::shared_ptr<StoryViewController> m_story;
    std::shared_ptr<Player> m_player;
    PlaybackMeter m_meter;
    PaintCounter m_paints;
    bool m_sceneShown = false;
    bool m_playing = false;
    bool m_framePainted = false;
};
} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const auto window = PlaybackWindow::fromArguments(argc, argv, "chapter_playback BUNDLE");
    registerApplicationClasses();
    if (const auto problem = Bundle::loadMainBundle(QString::fromLocal8Bit(argv[1])))
        PlaybackMeter::fail(qPrintable(problem->localizedDescription()));
    Application::shared().setDelegate(std::make_shared<AppDelegate>());

    // Made first so that it goes last: the scene, and the player it presents, go with it.
    Window kelWindow;
    auto controller =
        Storyboard::mainStoryboard().instantiateViewController(QStringLiteral("ViewController"));
    auto story = std::dynamic_pointer_cast<StoryViewController>(controller);
    if (!story)
        PlaybackMeter::fail("the scene ViewController is not the story screen");
    kelWindow.setRootViewController(controller);
    ChapterPress chapterPress(story, window);
    new FirstFrameWatcher(&kelWindow, [&chapterPress] { chapterPress.pressWhenReady(true); });
    kelWindow.show();
    const int result = QApplication::exec();
    Application::shared().setDelegate(nullptr);
    return result;
}
