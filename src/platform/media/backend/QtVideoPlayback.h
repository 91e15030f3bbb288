#pragma once

#include "platform/media/engine/VideoPlayback.h"

#include <QMediaPlayer>
#include <QUrl>

#include <memory>

// A VideoPlayback on a QMediaPlayer with its sound output. Main thread only.
class QtVideoPlayback : public VideoPlayback {
public:
    QtVideoPlayback(const QUrl& url, Reports reports);
    ~QtVideoPlayback() override;

    void play() override;
    void pause() override;
    bool isPlaying() const override;
    qint64 position() const override { return m_player->position(); }
    qint64 duration() const override { return m_player->duration(); }
    void seek(qint64 position) override { m_player->setPosition(position); }
    void setVideoFrames(VideoFrames* frames) override;
    void silence() override;

private:
    void openOnce();
    void showStatus(QMediaPlayer::MediaStatus status);

    QUrl m_url;
    Reports m_reports;
    // Its sound output is a child.
    std::unique_ptr<QMediaPlayer> m_player;
};
