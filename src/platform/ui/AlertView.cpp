#include "platform/ui/AlertView.h"

#include "platform/ui/Button.h"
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
constexpr int cardWidth = 600;

QAccessibleInterface* alertAccessibility(const QString& className, QObject* object) {
    if (className == QLatin1String("AlertView") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Dialog);
    return nullptr;
}

QLabel* makeLabel(const QString& text, int pixelSize, bool bold, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, inkColour);
    label->setPalette(colours);
    return label;
}
} // namespace

AlertView::AlertView(const QString& title, const QString& message, QWidget* parent)
    : QFrame(parent)
    , m_fields(new QVBoxLayout)
    , m_buttons(new QHBoxLayout) {
    static std::once_flag accessibilityInstalled;
    std::call_once(accessibilityInstalled,
                   [] { QAccessible::installFactory(&alertAccessibility); });
    setAccessibleName(title);
    setAccessibleDescription(message);
    setFocusPolicy(Qt::StrongFocus);
    setFixedWidth(cardWidth);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(36, 32, 36, 32);
    layout->setSpacing(20);
    QLabel* titleLabel = makeLabel(title, 32, true, this);
    titleLabel->setObjectName(QStringLiteral("alertTitle"));
    layout->addWidget(titleLabel);
    if (!message.isEmpty()) {
        QLabel* messageLabel = makeLabel(message, 26, false, this);
        messageLabel->setObjectName(QStringLiteral("alertMessage"));
        layout->addWidget(messageLabel);
    }
    m_fields->setSpacing(12);
    layout->addLayout(m_fields);
    m_buttons->setSpacing(16);
    layout->addLayout(m_buttons);
}

void AlertView::addTextField(TextField* field) {
    field->setParent(this);
    QFont font = field->font();
    font.setPixelSize(28);
    field->setFont(font);
    field->setMinimumHeight(64);
    // Left-aligned: a centred field hides its placeholder while it has the focus.
    field->setTextMargins(12, 0, 12, 0);
    m_fields->addWidget(field);
    field->show();
    // The first field takes the keyboard when the alert appears.
    if (!focusProxy())
        setFocusProxy(field);
}

Button* AlertView::addActionButton(const QString& title, bool isCancel) {
    auto* button = new Button(this);
    button->setText(title);
    button->setColor(isCancel ? cancelActionColour : defaultActionColour);
    button->setMinimumHeight(80);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_buttons->addWidget(button);
    ++m_buttonCount;
    arrangeButtons();
    return button;
}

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
    card.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 28, 28);
    painter.fillPath(card, cardColour);
}
