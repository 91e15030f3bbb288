/*
 * Shows a presented view over its window's other widgets and later hands the window back. appear
 * disables the siblings, moves focus and starts the transition, at whose end a full-window screen
 * hides them. disappear ends a running transition, shows the siblings again and hides the overlay,
 * but leaves them disabled until giveBackWhatLiesBeneath is called, at the latest by the
 * destructor. m_disabled and m_hidden record what this overlay itself changed, so it undoes no
 * more than that.
 */
#include "platform/ui/PresentationOverlay.h"

#include "platform/ui/Focus.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QPainter>
#include <QPropertyAnimation>

namespace {
// An alpha of 150 out of 255 lets about 41% of what lies beneath show through.
const QColor dimming(0, 0, 0, 150);

// Queued on the application, not on an overlay, so `done` still runs if the overlay is deleted
// first. An empty `done` is allowed.
void runOnNextTurn(std::function<void()> done) {
    QMetaObject::invokeMethod(
        qApp,
        [done = std::move(done)] {
            if (done)
                done();
        },
        Qt::QueuedConnection);
}
} // namespace

PresentationOverlay::PresentationOverlay(QWidget* window, ViewController::PresentationStyle style,
                                         QWidget* presentedView)
    : QWidget(window)
    , m_style(style)
    , m_presentedView(presentedView) {
    setAttribute(Qt::WA_NoMousePropagation);
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // With an alignment the card keeps its own preferred size in the middle; without one the view
    // is stretched over the whole overlay.
    if (style == ViewController::PresentationStyle::CentredCard)
        layout->addWidget(presentedView, 0, 0, Qt::AlignCenter);
    else
        layout->addWidget(presentedView, 0, 0);
    presentedView->show();
    setGeometry(window->rect());
    window->installEventFilter(this);
}

PresentationOverlay::~PresentationOverlay() {
    giveBackWhatLiesBeneath();
}

void PresentationOverlay::appear(bool animated, std::function<void()> done) {
    // Must come before focusView: it notes the focused widget, which both disabling and the new
    // focus would change.
    blockWhatLiesBeneath();
    show();
    raise();
    if (m_presentedView)
        focusView(m_presentedView);
    // Without animation this runs from a queued call that can outlive the overlay: the covering is
    // then skipped, but the caller's completion still runs.
    auto appeared = [self = QPointer<PresentationOverlay>(this), done = std::move(done)] {
        if (self)
            self->coverWhatLiesBeneath();
        if (done)
            done();
    };
    if (!animated) {
        runOnNextTurn(std::move(appeared));
        return;
    }
    if (m_style == ViewController::PresentationStyle::CentredCard)
        runTransition(fade(0.0, 1.0), std::move(appeared));
    else
        runTransition(slide(QPoint(0, height()), QPoint(0, 0)), std::move(appeared));
}

void PresentationOverlay::disappear(bool animated, std::function<void()> done) {
    // Before m_leaving is set, so an appearance cut short completes normally, hiding the siblings
    // if it is full-window; the uncovering below then shows them again.
    finishTransition();
    m_leaving = true;
    // Shown before the overlay starts to go, so that the fade or slide reveals them rather than an
    // empty window.
    uncoverWhatLiesBeneath();
    if (!animated) {
        hide();
        runOnNextTurn(std::move(done));
        return;
    }
    QAbstractAnimation* animation = m_style == ViewController::PresentationStyle::CentredCard
                                        ? fade(1.0, 0.0)
                                        : slide(QPoint(0, 0), QPoint(0, height()));
    runTransition(animation, [this, done = std::move(done)] {
        hide();
        if (done)
            done();
    });
}

void PresentationOverlay::finishTransition() {
    if (m_transition && m_transition->state() == QAbstractAnimation::Running)
        m_transition->setCurrentTime(m_transition->totalDuration());
}

void PresentationOverlay::releasePresentedView() {
    if (!m_presentedView)
        return;
    layout()->removeWidget(m_presentedView);
    m_presentedView->hide();
    // Without a parent the view is no longer deleted with the overlay. It is hidden first, since a
    // parentless widget is a window of its own.
    m_presentedView->setParent(nullptr);
    m_presentedView = nullptr;
}

void PresentationOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), m_style == ViewController::PresentationStyle::CentredCard
                                 ? dimming
                                 : QColor(Qt::black));
}

bool PresentationOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // The resize is only observed: the window still handles it.
    return false;
}

void PresentationOverlay::blockWhatLiesBeneath() {
    m_previousFocus = QApplication::focusWidget();
    for (QObject* child : parentWidget()->children()) {
        auto* sibling = qobject_cast<QWidget*>(child);
        // Widgets already disabled explicitly are skipped, so giving back does not enable them.
        // With a second overlay over a first, the second leaves alone what the first disabled and
        // disables the first itself.
        if (!sibling || sibling == this || sibling->testAttribute(Qt::WA_ForceDisabled))
            continue;
        sibling->setEnabled(false);
        m_disabled.emplace_back(sibling);
    }
}

void PresentationOverlay::coverWhatLiesBeneath() {
    // Dismissed before it had appeared (both in one turn): what lies beneath stays in view.
    if (m_style != ViewController::PresentationStyle::FullWindow || m_leaving)
        return;
    for (const QPointer<QWidget>& widget : m_disabled) {
        // Widgets already hidden are not recorded, or uncovering would show them.
        if (widget && !widget->isHidden()) {
            widget->hide();
            m_hidden.emplace_back(widget);
        }
    }
}

void PresentationOverlay::uncoverWhatLiesBeneath() {
    for (const QPointer<QWidget>& widget : m_hidden) {
        if (widget)
            widget->show();
    }
    m_hidden.clear();
}

void PresentationOverlay::giveBackWhatLiesBeneath() {
    uncoverWhatLiesBeneath();
    for (const QPointer<QWidget>& widget : m_disabled) {
        if (widget)
            widget->setEnabled(true);
    }
    m_disabled.clear();
    // Last, because a widget that is still disabled or hidden cannot take the focus. Clearing the
    // pointer afterwards keeps a second call from pulling focus back again.
    if (m_previousFocus)
        m_previousFocus->setFocus(Qt::OtherFocusReason);
    m_previousFocus = nullptr;
}

void PresentationOverlay::runTransition(QAbstractAnimation* animation, std::function<void()> done) {
    m_transition = animation;
    connect(animation, &QAbstractAnimation::finished, this, [this, done = std::move(done)] {
        // The effect is the finishing animation's target: let go of it once that has returned,
        // unless a new transition has taken it up meanwhile.
        QMetaObject::invokeMethod(
            this,
            [this, effect = QPointer<QGraphicsEffect>(graphicsEffect())] {
                if (effect && graphicsEffect() == effect &&
                    !(m_transition && m_transition->state() == QAbstractAnimation::Running))
                    setGraphicsEffect(nullptr);
            },
            Qt::QueuedConnection);
        if (done)
            done();
    });
    // The animation deletes itself after stopping, though not at once; that is why other code
    // checks for the Running state and not just for a non-null m_transition.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

QAbstractAnimation* PresentationOverlay::fade(qreal from, qreal to) {
    auto* effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(from);
    // The widget takes the effect over and deletes the one it had. The effect covers the children
    // too, so card and dimming fade together.
    setGraphicsEffect(effect);
    return transition(effect, "opacity", from, to);
}

QAbstractAnimation* PresentationOverlay::slide(QPoint from, QPoint to) {
    return transition(this, "pos", from, to);
}

QAbstractAnimation* PresentationOverlay::transition(QObject* target, const QByteArray& property,
                                                    const QVariant& from, const QVariant& to) {
    auto* animation = new QPropertyAnimation(target, property, this);
    animation->setDuration(transitionMilliseconds);
    animation->setStartValue(from);
    animation->setEndValue(to);
    // Fast at first, then slowing: after 125 of the 250 milliseconds, 87.5% of the way is done, so
    // a slide from 800 to 0 is already at 100.
    animation->setEasingCurve(QEasingCurve::OutCubic);
    return animation;
}
