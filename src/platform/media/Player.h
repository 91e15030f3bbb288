#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>

class MediaEngine;
class MediaEngineLoader;
class PlayerItem;
class VideoPlayback;
class VideoView;

// Plays one video file with its sound. When the item has played to its end, posts
// "AVPlayerItemDidPlayToEndTimeNotification" for it through the default notification centre, on
// the main thread.
//
// The file is opened at the first play() or pause(), so that a video view given before then is in
// place from the first frame; the media engine is loaded then if it is not yet (its load begins
// when the player is made), and a player waits for it without holding up the main thread. An
// engine that cannot be loaded is reported as a failure at once, never tried again. A file that
// fails before its playback has got going is opened once more, from scratch, before the failure is
// reported: the media framework can stumble on a start (a frame handed over late, a sound device
// that comes and goes) and play the same file the next time. A player given a mending step asks it,
// once, before it reports a failure: the file may be damaged on disk and fetched again (its owner
// knows how); once mended, it is opened once more.
class Player : public QObject {
    Q_OBJECT

public:
    static inline const QString didPlayToEndTimeNotification =
        QStringLiteral("AVPlayerItemDidPlayToEndTimeNotification");

    // Called on the main thread with what it must call, on the main thread, once it knows whether
    // the file at the same URL has been mended.
    using Mending = std::function<void(std::function<void(bool mended)> done)>;

    // The engine comes from the loader, the process's unless another is given (which must outlive
    // the player).
    static std::shared_ptr<Player> initWithURL(const QUrl& url);
    static std::shared_ptr<Player> initWithURL(const QUrl& url, MediaEngineLoader& loader);
    ~Player() override;

    std::shared_ptr<PlayerItem> currentItem() const { return m_item; }

    void play();
    void pause();
    bool isPlaying() const;

    // Milliseconds.
    qint64 position() const;
    qint64 duration() const;
    void seek(qint64 position);

    // Where decoded frames go; the player screen's video view, which must tell the player (with
    // null) before it goes.
    void setVideoView(VideoView* view);

    // Set before the first play(); asked at most once.
    void setMending(Mending mending) { m_mending = std::move(mending); }

    // Why the file cannot be played, once that is known; empty while all is well.
    const QString& errorText() const { return m_errorText; }

Q_SIGNALS:
    void playingChanged(bool playing);
    void positionChanged(qint64 position);
    void durationChanged(qint64 duration);
    void failed(const QString& reason);

private:
    Player(const QUrl& url, MediaEngineLoader& loader);
    void openOnceTheEngineIsLoaded();
    void open(MediaEngine* engine);
    void goToWantedState();
    void openAgain();
    void handleFailure(const QString& reason);
    void askToMend(const QString& reason);
    void reportFailure(const QString& reason);
    void showPosition(qint64 position);
    void showEnd();
    void showFrames();

    std::shared_ptr<PlayerItem> m_item;
    MediaEngineLoader& m_loader;
    // Set once loaded; it outlives the player.
    MediaEngine* m_engine = nullptr;
    // The engine's player of the current attempt.
    std::unique_ptr<VideoPlayback> m_playback;
    QPointer<VideoView> m_videoView;
    bool m_waitsForTheEngine = false;
    bool m_wantsToPlay = false;
    bool m_hasGotGoing = false;
    bool m_hasRetried = false;
    Mending m_mending;
    QString m_errorText;
};
