// The track benchmark: the real music scene in a window, its Otter Parade button pressed once the
// "Audio" fetch has ended, timed until the screen's audio player reports that playback has
// started. The file's check before playing counts. The main bundle is the folder given, which
// must hold the scenes; the songs come from the content URL (KEL_CONTENT_URL). Prints the
// milliseconds from the press, and the path of the file played.
#include "platform/foundation/Bundle.h"
#include "platform/media/AudioPlayer.h"
#include "platform/ui/Button.h"
#include "platform/ui/FirstFrameWatcher.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"
#include "screens/ApplicationClasses.h"
#include "screens/music/MusicViewController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

namespace {
constexpr int giveUpMilliseconds = 30000;
constexpr qint64 otterParade = 3;

[[noreturn]] void fail(const char* reason) {
    std::fprintf(stderr, "track_start: %s\n", reason);
    std::exit(1);
}

Button* trackButton(QWidget* view, qint64 tag) {
    for (Button* button : view->findChildren<Button*>()) {
        if (button->property("action") == QStringLiteral("trackSelected:") && button->tag() == tag)
            return button;
    }
    fail("the music scene has no Otter Parade button");
}

// Presses the track once the screen is up and its fetch has ended, and reports once it plays.
class TrackPress : public QObject {
public:
    explicit TrackPress(std::shared_ptr<MusicViewController> music)
        : m_music(std::move(music)) {}

    void pressWhenReady(bool sceneShown) {
        m_sceneShown = m_sceneShown || sceneShown;
        if (!m_sceneShown || !m_music->progressView->isHidden()) {
            QTimer::singleShot(5, this, [this] { pressWhenReady(false); });
            return;
        }
        press();
    }

private:
    void press() {
        Button* button = trackButton(m_music->view(), otterParade);
        AudioPlayer* before = m_music->audioPlayer.get();
        m_clock.start();
        button->click();
        if (m_music->presentedViewController())
            fail("pressing Otter Parade started no player (is the \"Audio\" pack there?)");
        // The file is checked off the main thread; the player comes with the answer.
        auto* waiting = new QTimer(this);
        connect(waiting, &QTimer::timeout, this, [this, before, waiting] {
            if (m_music->audioPlayer.get() == before)
                return;
            waiting->deleteLater();
            watch(m_music->audioPlayer.get());
        });
        waiting->start(1);
    }

    void watch(AudioPlayer* player) {
        m_file = player->url().toLocalFile();
        if (player->isPlaying())
            report();
        connect(player, &AudioPlayer::playingChanged, this, [this](bool playing) {
            if (playing)
                report();
        });
    }

    void report() {
        if (m_reported)
            return;
        m_reported = true;
        std::printf("%.1f %s\n", static_cast<double>(m_clock.nsecsElapsed()) / 1e6,
                    qPrintable(m_file));
        std::fflush(stdout);
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }

    std::shared_ptr<MusicViewController> m_music;
    bool m_sceneShown = false;
    bool m_reported = false;
    QElapsedTimer m_clock;
    QString m_file;
};
} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: track_start BUNDLE_FOLDER\n");
        return 2;
    }
    registerApplicationClasses();
    if (const auto problem = Bundle::loadMainBundle(QString::fromLocal8Bit(argv[1])))
        fail(qPrintable(problem->localizedDescription()));

    // Made first so that it goes last: the scene goes with it.
    Window window;
    auto controller = Storyboard::mainStoryboard().instantiateViewController(
        QStringLiteral("MusicViewController"));
    auto music = std::dynamic_pointer_cast<MusicViewController>(controller);
    if (!music)
        fail("the scene MusicViewController is not the music screen");
    window.setRootViewController(controller);
    TrackPress trackPress(music);
    new FirstFrameWatcher(&window, [&trackPress] { trackPress.pressWhenReady(true); });
    window.show();
    QTimer::singleShot(giveUpMilliseconds, [] { fail("playback did not start in time"); });
    return QApplication::exec();
}
