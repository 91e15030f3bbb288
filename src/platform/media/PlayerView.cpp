#include "platform/media/PlayerView.h"

#include "platform/media/Player.h"
#include "platform/media/VideoView.h"
#include "platform/ui/ScaledStyleSheet.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedLayout>
#include <QStyle>
#include <QVBoxLayout>

namespace {
QString clockText(qint64 milliseconds) {
    const qint64 seconds = std::max<qint64>(milliseconds, 0) / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

bool movesHandle(const QSlider& slider, int value) {
    const auto pixel = [&slider](int of) {
        return QStyle::sliderPositionFromValue(slider.minimum(), slider.maximum(), of,
                                               slider.width());
    };
    return pixel(value) != pixel(slider.value());
}

// The focus ring's room is kept without the focus too: a button that gained a border on focus
// lost that room from its title, which was clipped.
const QString barStyle =
    QStringLiteral("QWidget#controlBar { background: rgba(0, 0, 0, 170); }"
                   "QLabel { color: white; font-size: 22px; }"
                   "QPushButton { color: white; background: #2a9d8f; border: 3px solid transparent;"
                   " border-radius: 12px; font-size: 24px; font-weight: bold; padding: 10px 24px;"
                   " min-height: 44px; }"
                   "QPushButton:focus { border-color: #f1faee; }"
                   "QSlider::groove:horizontal { height: 8px; border-radius: 4px;"
                   " background: rgba(255, 255, 255, 90); }"
                   "QSlider::sub-page:horizontal { border-radius: 4px; background: #2a9d8f; }"
                   "QSlider::handle:horizontal { width: 28px; margin: -10px 0; border-radius: 14px;"
                   " background: #ffffff; }"
                   "QLabel#problem { font-size: 30px; padding: 40px; }");
} // namespace

PlayerView::PlayerView(QWidget* parent)
    : QWidget(parent)
    , m_video(new VideoView)
    , m_problem(new QLabel)
    , m_done(new QPushButton(QStringLiteral("Done")))
    , m_playPause(new QPushButton(QStringLiteral("Play")))
    , m_scrubber(new QSlider(Qt::Horizontal))
    , m_elapsed(new QLabel(clockText(0)))
    , m_remaining(new QLabel(QStringLiteral("-") + clockText(0))) {
    setAutoFillBackground(true);
    setPalette(QPalette(Qt::black));
    // Its type and buttons grow with the window, as the scenes' do.
    ScaledStyleSheet::install(this, barStyle);
    setFocusPolicy(Qt::StrongFocus);

    m_problem->setAlignment(Qt::AlignCenter);
    m_problem->setWordWrap(true);
    m_problem->setObjectName(QStringLiteral("problem"));
    m_problem->hide();

    auto* screen = new QVBoxLayout(this);
    screen->setContentsMargins(0, 0, 0, 0);
    screen->setSpacing(0);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(16, 16, 16, 0);
    top->addWidget(m_done);
    top->addStretch();
    screen->addLayout(top);
    auto* middle = new QStackedLayout;
    middle->setStackingMode(QStackedLayout::StackAll);
    middle->addWidget(m_problem);
    middle->addWidget(m_video);
    screen->addLayout(middle, 1);
    screen->addWidget(makeControlBar());

    m_done->setAccessibleName(QStringLiteral("Done"));
    connect(m_done, &QPushButton::clicked, this, &PlayerView::doneRequested);
    connect(m_playPause, &QPushButton::clicked, this, &PlayerView::togglePlayback);
}

// The player may outlive this view; it must stop sending frames to a sink about to go.
PlayerView::~PlayerView() {
    if (auto player = m_player.lock())
        player->setVideoView(nullptr);
}

QWidget* PlayerView::makeControlBar() {
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("controlBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(16);
    m_scrubber->setAccessibleName(QStringLiteral("Position in the chapter"));
    m_scrubber->setMinimumHeight(44);
    // In milliseconds: an arrow key moves five seconds, Page Up and Down half a minute.
    m_scrubber->setSingleStep(5000);
    m_scrubber->setPageStep(30000);
    row->addWidget(m_playPause);
    row->addWidget(m_elapsed);
    row->addWidget(m_scrubber, 1);
    row->addWidget(m_remaining);
    // Every move of the handle but the player's own reports seeks: a drag, a click on the
    // groove, the keyboard, a screen reader setting the value.
    connect(m_scrubber, &QSlider::valueChanged, this, [this](int position) {
        if (auto player = m_player.lock())
            player->seek(position);
    });
    return bar;
}

void PlayerView::setPlayer(const std::shared_ptr<Player>& player) {
    m_player = player;
    player->setVideoView(m_video);
    connect(player.get(), &Player::playingChanged, this, &PlayerView::showPlaying);
    connect(player.get(), &Player::positionChanged, this, &PlayerView::showPosition);
    connect(player.get(), &Player::durationChanged, this, &PlayerView::showDuration);
    connect(player.get(), &Player::failed, this, &PlayerView::showProblem);
    showDuration(player->duration());
    showPlaying(player->isPlaying());
    if (!player->errorText().isEmpty())
        showProblem(player->errorText());
}

QString PlayerView::problemText() const {
    return m_problem->isVisible() ? m_problem->text() : QString();
}

void PlayerView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape)
        Q_EMIT doneRequested();
    else if (event->key() == Qt::Key_Space && !m_done->hasFocus())
        togglePlayback();
    else
        QWidget::keyPressEvent(event);
}

void PlayerView::togglePlayback() {
    auto player = m_player.lock();
    if (!player)
        return;
    if (player->isPlaying())
        player->pause();
    else
        player->play();
}

void PlayerView::showPlaying(bool playing) {
    const QString label = playing ? QStringLiteral("Pause") : QStringLiteral("Play");
    m_playPause->setText(label);
    m_playPause->setAccessibleName(label);
}

// The player reports its position several times a second. The clocks change once a second (a
// label given its own text again does not repaint), and the scrubber is moved only when its handle
// would move by a pixel.
void PlayerView::showPosition(qint64 position) {
    if (!m_scrubber->isSliderDown() && movesHandle(*m_scrubber, static_cast<int>(position))) {
        const QSignalBlocker reportNotSeek(m_scrubber);
        m_scrubber->setValue(static_cast<int>(position));
    }
    m_elapsed->setText(clockText(position));
    m_remaining->setText(QStringLiteral("-") + clockText(m_scrubber->maximum() - position));
}

void PlayerView::showDuration(qint64 duration) {
    {
        const QSignalBlocker reportNotSeek(m_scrubber);
        m_scrubber->setRange(0, static_cast<int>(std::max<qint64>(duration, 0)));
    }
    showPosition(m_scrubber->value());
}

void PlayerView::showProblem(const QString& reason) {
    m_problem->setText(QStringLiteral("Sorry, this chapter can't be played.\n\n") + reason);
    m_problem->show();
    m_video->hide();
    m_playPause->setEnabled(false);
    m_scrubber->setEnabled(false);
}
