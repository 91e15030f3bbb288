#include "platform/ui/Button.h"

#include "platform/ui/Image.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
const QColor defaultFace(0xf2, 0x8c, 0x28);
const QColor focusRing(0xff, 0xe0, 0x3d);
constexpr qreal ringWidth = 5.0;
constexpr qreal cornerRadius = 18.0;
constexpr int padding = 18;
constexpr int minimumSide = 72;
} // namespace

Button::Button(QWidget* parent)
    : QAbstractButton(parent)
    , m_color(defaultFace) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    QFont large = font();
    large.setPixelSize(26);
    large.setBold(true);
    setFont(large);
    QPalette colours = palette();
    colours.setColor(QPalette::ButtonText, Qt::white);
    setPalette(colours);
}

Button::~Button() = default;

void Button::setColor(const QColor& color) {
    m_color = color;
    update();
}

void Button::setImageName(const QString& name) {
    m_imageName = name;
    m_image = name.isEmpty() ? nullptr : Image::imageNamed(name);
    updateGeometry();
    update();
}

QSize Button::sizeHint() const {
    const QFontMetrics metrics(font());
    const QSize textSize = metrics.size(Qt::TextShowMnemonic, text());
    int width = textSize.width() + 2 * padding;
    int height = textSize.height() + 2 * padding;
    if (m_image) {
        const QSizeF picture = m_image->size().scaled(QSizeF(200, 140), Qt::KeepAspectRatio);
        width = std::max(width, int(picture.width()) + 2 * padding);
        height += int(picture.height()) + (text().isEmpty() ? 0 : padding / 2);
    }
    return QSize(std::max(width, minimumSide), std::max(height, minimumSide));
}

QSize Button::minimumSizeHint() const {
    return QSize(minimumSide, minimumSide);
}

QRectF Button::faceRect() const {
    return QRectF(rect()).adjusted(ringWidth, ringWidth, -ringWidth, -ringWidth);
}

void Button::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.55);
    QColor face = m_color;
    if (isDown())
        face = face.darker(125);
    else if (underMouse())
        face = face.lighter(112);
    const QRectF area = faceRect();
    QPainterPath shape;
    shape.addRoundedRect(area, cornerRadius, cornerRadius);
    painter.fillPath(shape, face);
    if (hasFocus()) {
        painter.setPen(QPen(focusRing, ringWidth));
        painter.drawRoundedRect(
            area.adjusted(-ringWidth / 2, -ringWidth / 2, ringWidth / 2, ringWidth / 2),
            cornerRadius + ringWidth / 2, cornerRadius + ringWidth / 2);
    }
    QRectF content = area.adjusted(padding / 2.0, padding / 2.0, -padding / 2.0, -padding / 2.0);
    const QFontMetrics metrics(font());
    if (m_image) {
        QRectF pictureArea = content;
        if (!text().isEmpty())
            pictureArea.setBottom(content.bottom() - metrics.height() - padding / 2.0);
        const QSizeF picture = m_image->size().scaled(pictureArea.size(), Qt::KeepAspectRatio);
        const QRectF target(pictureArea.center().x() - picture.width() / 2,
                            pictureArea.center().y() - picture.height() / 2, picture.width(),
                            picture.height());
        m_image->drawInRect(painter, target);
        content.setTop(pictureArea.bottom());
    }
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(content, Qt::AlignCenter | Qt::TextShowMnemonic | Qt::TextWordWrap, text());
}

void Button::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !event->isAutoRepeat()) {
        click();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}
