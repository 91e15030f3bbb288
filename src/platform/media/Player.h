#pragma once

#include <QObject>
#include <QUrl>

#include <memory>

class PlayerItem;
class QAudioOutput;
class QMediaPlayer;
class QVideoSink;

// Plays one video file with its sound. When the item has played to its end, posts
// "AVPlayerItemDidPlayToEndTimeNotification" for it through the default notification centre, on
// the main thread.
class Player : public QObject {
    Q_OBJECT

public:
    static inline const QString didPlayToEndTimeNotification =
        QStringLiteral("AVPlayerItemDidPlayToEndTimeNotification");

    static std::shared_ptr<Player> initWithURL(const QUrl& url);
    ~Player() override;

    std::shared_ptr<PlayerItem> currentItem() const { return m_item; }

    void play();
    void pause();
    bool isPlaying() const;

    // Milliseconds.
    qint64 position() const;
    qint64 duration() const;
    void seek(qint64 position);

    // Where decoded frames go; the player screen's video view.
    void setVideoSink(QVideoSink* sink);

    // Why the file cannot be played, once that is known; empty while all is well.
    const QString& errorText() const { return m_errorText; }

Q_SIGNALS:
    void playingChanged(bool playing);
    void positionChanged(qint64 position);
    void durationChanged(qint64 duration);
    void failed(const QString& reason);

private:
    explicit Player(const QUrl& url);
    void reportFailure(const QString& reason);

    std::shared_ptr<PlayerItem> m_item;
    QMediaPlayer* m_mediaPlayer;
    QAudioOutput* m_audioOutput;
    QString m_errorText;
};
