/*
 * Lays out and paints an alert card and keeps its lengths in proportion to the widget around it.
 * The constructor builds the labels and two empty nested layouts, which addTextField and
 * addActionButton fill later. On a change of parent an event filter moves to the new one, whose
 * resizes lead through followWindowSize to applyScale. That resizes what the card already holds
 * and stores m_scale, from which widgets added later take their size. Return, Enter and Escape
 * leave as signals, so the card itself closes nothing.
 */
#include "platform/ui/AlertView.h"

#include "platform/ui/Button.h"
#include "platform/ui/ScaledStyleSheet.h"
#include "platform/ui/TextField.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <mutex>

namespace {
const QColor cardColour(0xff, 0xfb, 0xf0);
const QColor inkColour(0x2b, 0x2b, 0x3a);
const QColor defaultActionColour(0x2e, 0x86, 0xde);
const QColor cancelActionColour(0x7a, 0x84, 0x99);
// The card's lengths in a window of 1024×768 or less; in a larger one they grow as a scene's type
// does (ScaledStyleSheet), so the alert stays as large a part of the screen.
constexpr int cardWidth = 600;
constexpr int cardCornerRadius = 28;
constexpr QMargins cardMargins(36, 32, 36, 32);
constexpr int cardSpacing = 20;
constexpr int titlePixels = 32;
constexpr int messagePixels = 26;
constexpr int fieldPixels = 28;
constexpr int fieldHeight = 64;
constexpr int fieldTextMargin = 12;
constexpr int fieldSpacing = 12;
constexpr int buttonPixels = 26;
constexpr int buttonHeight = 80;
constexpr int buttonSpacing = 16;

// Qt asks installed factories by class name; null passes the object on to the next one. The widget
// check makes the cast below valid.
QAccessibleInterface* alertAccessibility(const QString& className, QObject* object) {
    if (className == QLatin1String("AlertView") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Dialog);
    return nullptr;
}

void setPixelSize(QWidget* widget, int pixelSize) {
    // Changing a copy of the widget's own font keeps its other attributes, such as the title's
    // bold, through each rescale.
    QFont font = widget->font();
    font.setPixelSize(pixelSize);
    widget->setFont(font);
}

QLabel* makeLabel(const QString& text, bool bold, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(bold);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QPalette colours = label->palette();
    // The card's colour is fixed, so the ink is too: a dark desktop theme would otherwise put
    // light text on it.
    colours.setColor(QPalette::WindowText, inkColour);
    label->setPalette(colours);
    return label;
}
} // namespace

AlertView::AlertView(const QString& title, const QString& message, QWidget* parent)
    : QFrame(parent)
    , m_layout(new QVBoxLayout(this))
    , m_fields(new QVBoxLayout)
    , m_buttons(new QHBoxLayout) {
    static std::once_flag accessibilityInstalled;
    // Accessibility factories are global to the process, so one installation serves every alert.
    std::call_once(accessibilityInstalled,
                   [] { QAccessible::installFactory(&alertAccessibility); });
    setAccessibleName(title);
    setAccessibleDescription(message);
    setFocusPolicy(Qt::StrongFocus);

    m_title = makeLabel(title, true, this);
    m_title->setObjectName(QStringLiteral("alertTitle"));
    m_layout->addWidget(m_title);
    if (!message.isEmpty()) {
        m_message = makeLabel(message, false, this);
        m_message->setObjectName(QStringLiteral("alertMessage"));
        m_layout->addWidget(m_message);
    }
    m_layout->addLayout(m_fields);
    m_layout->addLayout(m_buttons);
    // Replaces the initial m_scale of 0, by which fields and buttons added before the card has a
    // parent would get zero sizes.
    applyScale(1);
}

void AlertView::applyScale(qreal scale) {
    m_scale = scale;
    // Lengths are scaled from the constants each time, so rounding never accumulates: at 1.5 the
    // card is 900 wide and the title 48 pixels.
    const auto scaled = [scale](int length) { return qRound(length * scale); };
    setFixedWidth(scaled(cardWidth));
    m_layout->setContentsMargins(scaled(cardMargins.left()), scaled(cardMargins.top()),
                                 scaled(cardMargins.right()), scaled(cardMargins.bottom()));
    m_layout->setSpacing(scaled(cardSpacing));
    setPixelSize(m_title, scaled(titlePixels));
    if (m_message)
        setPixelSize(m_message, scaled(messagePixels));
    m_fields->setSpacing(scaled(fieldSpacing));
    // Layouts do not own widgets: fields and buttons are direct children of the card, so this
    // search finds them without a separate list.
    for (TextField* field : findChildren<TextField*>(Qt::FindDirectChildrenOnly)) {
        setPixelSize(field, scaled(fieldPixels));
        field->setMinimumHeight(scaled(fieldHeight));
        field->setTextMargins(scaled(fieldTextMargin), 0, scaled(fieldTextMargin), 0);
    }
    m_buttons->setSpacing(scaled(buttonSpacing));
    for (Button* button : findChildren<Button*>(Qt::FindDirectChildrenOnly)) {
        setPixelSize(button, scaled(buttonPixels));
        button->setMinimumHeight(scaled(buttonHeight));
    }
    // The corner radius is read from m_scale only while painting, so a new scale needs a repaint.
    update();
}

void AlertView::followWindowSize() {
    QWidget* window = parentWidget();
    if (!window)
        return;
    const qreal scale = ScaledStyleSheet::scaleForSize(window->width(), window->height());
    if (scale != m_scale)
        applyScale(scale);
}

bool AlertView::event(QEvent* event) {
    // At this event parentWidget() is still the old parent, at ParentChange already the new one;
    // the filter has to come off here.
    if (event->type() == QEvent::ParentAboutToChange && parentWidget())
        parentWidget()->removeEventFilter(this);
    if (event->type() == QEvent::ParentChange && parentWidget()) {
        parentWidget()->installEventFilter(this);
        followWindowSize();
    }
    return QFrame::event(event);
}

bool AlertView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        followWindowSize();
    return QFrame::eventFilter(watched, event);
}

void AlertView::addTextField(TextField* field) {
    field->setParent(this);
    // Left-aligned, within its margins: a centred field hides its placeholder while it has the
    // focus.
    const auto scaled = [this](int length) { return qRound(length * m_scale); };
    setPixelSize(field, scaled(fieldPixels));
    field->setMinimumHeight(scaled(fieldHeight));
    field->setTextMargins(scaled(fieldTextMargin), 0, scaled(fieldTextMargin), 0);
    m_fields->addWidget(field);
    // setParent() hides a widget, so the field must be shown again explicitly.
    field->show();
    // The first field takes the keyboard when the alert appears.
    if (!focusProxy())
        setFocusProxy(field);
}

Button* AlertView::addActionButton(const QString& title, bool isCancel) {
    auto* button = new Button(this);
    button->setText(title);
    button->setColor(isCancel ? cancelActionColour : defaultActionColour);
    setPixelSize(button, qRound(buttonPixels * m_scale));
    button->setMinimumHeight(qRound(buttonHeight * m_scale));
    // Buttons in a row share its width: at scale 1, 600 less 72 of margins and 16 of spacing
    // leaves 512 for two.
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_buttons->addWidget(button);
    ++m_buttonCount;
    arrangeButtons();
    return button;
}

// Runs after each addition; a third button turns the existing row into a column in place, without
// adding the first two again.
void AlertView::arrangeButtons() {
    // Two choices sit side by side; more stack up, each as wide as the card.
    m_buttons->setDirection(m_buttonCount > 2 ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

void AlertView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Q_EMIT defaultKeyPressed();
        event->accept();
        return;
    case Qt::Key_Escape:
        Q_EMIT cancelKeyPressed();
        event->accept();
        return;
    default:
        QFrame::keyPressEvent(event);
    }
}

void AlertView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    const qreal radius = cardCornerRadius * m_scale;
    // The one-pixel inset keeps the antialiased edge from being clipped at the widget's border.
    card.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius, radius);
    painter.fillPath(card, cardColour);
}
