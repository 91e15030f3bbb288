#pragma once

#include "platform/media/engine/AudioPlayback.h"

#include <QUrl>

#include <memory>

class QAudioOutput;
class QMediaPlayer;

// An AudioPlayback on a QMediaPlayer with its sound output. Main thread only.
class QtAudioPlayback : public AudioPlayback {
public:
    QtAudioPlayback(const QUrl& url, Reports reports);
    ~QtAudioPlayback() override;

    void play() override;
    void pause() override;
    bool isPlaying() const override { return m_playing; }
    qint64 position() const override;
    void setPosition(qint64 position) override;

private:
    void updatePlaying();

    QUrl m_url;
    Reports m_reports;
    // Its sound output is a child.
    std::unique_ptr<QMediaPlayer> m_player;
    bool m_playing = false;
};
