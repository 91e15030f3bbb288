#include "platform/ui/Button.h"

#include "platform/ui/Image.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
const QColor defaultFace(0xf2, 0x8c, 0x28);
const QColor focusRing(0xff, 0xe0, 0x3d);
const QColor defaultMark(0xff, 0xd2, 0x3f);
const QColor markInk(0x1d, 0x35, 0x57);
const QColor defaultChosen(Qt::white);
constexpr qreal dimmedOpacity = 0.55;
constexpr qreal markRadius = 17.0;
constexpr qreal markInset = 8.0;
constexpr qreal ringWidth = 5.0;
constexpr qreal cornerRadius = 18.0;
constexpr int padding = 18;
constexpr int minimumSide = 72;
// The title's size the marks and corners above are drawn for; a larger title (a large window)
// draws them larger in proportion, so that they still show on a 4K screen.
constexpr qreal designTitlePixels = 24.0;
} // namespace

Button::Button(QWidget* parent)
    : QAbstractButton(parent)
    , m_color(defaultFace)
    , m_markColor(defaultMark)
    , m_chosenColor(defaultChosen) {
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

void Button::setMarkColor(const QColor& color) {
    m_markColor = color;
    update();
}

void Button::setChosenColor(const QColor& color) {
    m_chosenColor = color;
    update();
}

void Button::markNotHereYet(const QString& description) {
    rememberSceneDescription();
    m_notHereYet = true;
    m_notHereYetDescription = description;
    showDescription();
}

void Button::clearNotHereYetMark() {
    if (!m_notHereYet)
        return;
    m_notHereYet = false;
    showDescription();
}

void Button::markChosen(const QString& description) {
    rememberSceneDescription();
    m_chosen = true;
    m_chosenDescription = description;
    showDescription();
}

void Button::clearChosenMark() {
    if (!m_chosen)
        return;
    m_chosen = false;
    showDescription();
}

// The scene's own description, kept while a mark speaks in its place.
void Button::rememberSceneDescription() {
    if (!m_notHereYet && !m_chosen)
        m_sceneDescription = accessibleDescription();
}

void Button::showDescription() {
    setAccessibleDescription(m_notHereYet ? m_notHereYetDescription
                             : m_chosen   ? m_chosenDescription
                                          : m_sceneDescription);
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
        // The hint asks for the art's own size: what it grows to is the layout's to give.
        const QSizeF picture = naturalPictureSize(QSizeF(200, 140));
        width = std::max(width, int(picture.width()) + 2 * padding);
        // Room for a title of two lines under the picture.
        height += int(picture.height()) + (text().isEmpty() ? 0 : metrics.height() + padding / 2);
    }
    return QSize(std::max(width, minimumSide), std::max(height, minimumSide));
}

QSize Button::minimumSizeHint() const {
    // Never narrower than the title's longest word, never lower than its first line.
    const QFontMetrics metrics(font());
    int widestWord = 0;
    for (const QString& word : text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
        widestWord = std::max(widestWord, metrics.horizontalAdvance(word));
    return QSize(std::max(widestWord + 2 * padding, minimumSide),
                 std::max(metrics.height() + 2 * padding, minimumSide));
}

QSizeF Button::pictureSize(const QSizeF& room) const {
    // Vector art grows with the button, so that pictures fill a large window; a bitmap is never
    // blown up past its own size, where it would blur. Both keep their proportions.
    QSizeF picture = naturalPictureSize(room);
    if (m_image->isVector())
        picture.scale(room, Qt::KeepAspectRatio);
    return picture;
}

QSizeF Button::naturalPictureSize(const QSizeF& room) const {
    QSizeF picture = m_image->size();
    if (picture.width() > room.width() || picture.height() > room.height())
        picture.scale(room, Qt::KeepAspectRatio);
    return picture;
}

qreal Button::markScale() const {
    return std::max(1.0, QFontInfo(font()).pixelSize() / designTitlePixels);
}

QRectF Button::faceRect() const {
    return QRectF(rect()).adjusted(ringWidth, ringWidth, -ringWidth, -ringWidth);
}

void Button::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled() || m_notHereYet)
        painter.setOpacity(dimmedOpacity);
    QColor face = m_color;
    if (isDown())
        face = face.darker(125);
    else if (underMouse())
        face = face.lighter(112);
    const QRectF area = faceRect();
    const qreal corner = cornerRadius * markScale();
    QPainterPath shape;
    shape.addRoundedRect(area, corner, corner);
    painter.fillPath(shape, face);
    if (hasFocus()) {
        painter.setPen(QPen(focusRing, ringWidth));
        painter.drawRoundedRect(
            area.adjusted(-ringWidth / 2, -ringWidth / 2, ringWidth / 2, ringWidth / 2),
            corner + ringWidth / 2, corner + ringWidth / 2);
    }
    QRectF content = area.adjusted(padding / 2.0, padding / 2.0, -padding / 2.0, -padding / 2.0);
    const int textFlags = Qt::AlignCenter | Qt::TextShowMnemonic | Qt::TextWordWrap;
    if (m_image) {
        const QFontMetrics metrics(font());
        const qreal textHeight =
            text().isEmpty() ? 0.0
                             : metrics.boundingRect(content.toRect(), textFlags, text()).height() +
                                   padding / 2.0;
        const QRectF pictureArea = content.adjusted(0, 0, 0, -textHeight);
        // A title that takes the whole face leaves no room: the picture gives way to the words.
        // So does one that would be drawn no taller than the title's capitals, a mere speck.
        const QSizeF picture = pictureArea.isEmpty() ? QSizeF() : pictureSize(pictureArea.size());
        if (picture.height() > metrics.capHeight()) {
            const QRectF target(pictureArea.center().x() - picture.width() / 2,
                                pictureArea.center().y() - picture.height() / 2, picture.width(),
                                picture.height());
            m_image->drawInRect(painter, target);
        }
        content.setTop(content.bottom() - textHeight);
    }
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(content, textFlags, text());
    if (m_notHereYet)
        paintNotHereYetMark(painter, area);
    if (m_chosen)
        paintChosenMark(painter, area);
}

// A round badge with a downward arrow, at full strength over the dimmed face: on its way.
void Button::paintNotHereYetMark(QPainter& painter, const QRectF& face) const {
    painter.setOpacity(1.0);
    const qreal scale = markScale();
    const qreal radius = markRadius * scale;
    const qreal inset = markInset * scale;
    const QPointF centre(face.right() - inset - radius, face.top() + inset + radius);
    painter.setPen(QPen(markInk, 2.0 * scale));
    painter.setBrush(m_markColor);
    painter.drawEllipse(centre, radius, radius);
    const qreal arm = radius * 0.4;
    QPen arrow(markInk, 3.0 * scale, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(arrow);
    painter.setBrush(Qt::NoBrush);
    const QPointF tip = centre + QPointF(0, arm);
    painter.drawLine(centre - QPointF(0, radius * 0.55), tip);
    painter.drawPolyline(QPolygonF{tip + QPointF(-arm, -arm), tip, tip + QPointF(arm, -arm)});
    painter.drawLine(centre + QPointF(-arm, radius * 0.6), centre + QPointF(arm, radius * 0.6));
}

// A ring just inside the face, and a round badge with a play triangle in the top-left corner.
void Button::paintChosenMark(QPainter& painter, const QRectF& face) const {
    painter.setOpacity(1.0);
    const qreal scale = markScale();
    const qreal radius = markRadius * scale;
    const qreal inset = markInset * scale;
    const qreal ring = ringWidth * scale;
    const qreal corner = cornerRadius * scale;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(m_chosenColor, ring));
    painter.drawRoundedRect(face.adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2),
                            corner - ring / 2, corner - ring / 2);
    const QPointF centre(face.left() + inset + radius, face.top() + inset + radius);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_chosenColor);
    painter.drawEllipse(centre, radius, radius);
    const qreal arm = radius * 0.45;
    painter.setBrush(m_color);
    painter.drawPolygon(QPolygonF{centre + QPointF(-arm * 0.7, -arm), centre + QPointF(arm, 0),
                                  centre + QPointF(-arm * 0.7, arm)});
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
