#pragma once

#include <QWidget>

#include <memory>

class Player;
class QLabel;
class QPushButton;
class QSlider;
class VideoView;

// The full-window player screen's view: the video, play/pause, a scrubber with elapsed and
// remaining time, and Done. Space toggles playback, Escape means Done. A file that cannot be
// played shows a message in place of the video; Done still works.
class PlayerView : public QWidget {
    Q_OBJECT

public:
    explicit PlayerView(QWidget* parent = nullptr);
    ~PlayerView() override;

    void setPlayer(const std::shared_ptr<Player>& player);
    VideoView* videoView() const { return m_video; }

    // The text shown when the video cannot be played; empty otherwise.
    QString problemText() const;

Q_SIGNALS:
    void doneRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* makeControlBar();
    void togglePlayback();
    void showPlaying(bool playing);
    void showPosition(qint64 position);
    void showDuration(qint64 duration);
    void showProblem(const QString& reason);

    std::weak_ptr<Player> m_player;
    VideoView* m_video;
    QLabel* m_problem;
    QPushButton* m_done;
    QPushButton* m_playPause;
    QSlider* m_scrubber;
    QLabel* m_elapsed;
    QLabel* m_remaining;
};
