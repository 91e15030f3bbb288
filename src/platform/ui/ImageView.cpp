/*
 * Shows a picture centred and scaled to fit, and keeps what layouts and screen readers are told in
 * step with it. Both ways of setting a picture go through `setImage`, which replaces the
 * description and asks for a new layout and a repaint. The height follows the width only while
 * that is switched on and the picture has a real size.
 */
#include "platform/ui/ImageView.h"

#include "platform/ui/Image.h"

#include <QAccessibleWidget>
#include <QPainter>

namespace {
// Null leaves the object to the other accessibility factories, so only this class is presented as
// a graphic.
QAccessibleInterface* pictureInterface(const QString& className, QObject* object) {
    if (className != QLatin1String("ImageView") || !object->isWidgetType())
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Graphic);
}
} // namespace

ImageView::ImageView(QWidget* parent)
    : QWidget(parent) {
    // A static initialiser runs once in the process, so further views do not install the factory
    // again.
    static const bool pictureInterfaceInstalled = [] {
        QAccessible::installFactory(pictureInterface);
        return true;
    }();
    Q_UNUSED(pictureInterfaceInstalled);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

ImageView::~ImageView() = default;

void ImageView::setImage(std::shared_ptr<Image> image) {
    m_image = std::move(image);
    m_imageName.clear();
    // A page that shows another picture says so: a name left from the one before would be wrong.
    if (m_image && !m_image->title().isEmpty())
        setAccessibleName(m_image->title());
    setAccessibleDescription(m_image ? m_image->words() : QString());
    updateGeometry();
    update();
}

QString ImageView::imageName() const {
    return m_imageName;
}

// The name is stored after `setImage`, which clears it. It is kept even when no such asset is
// found, and it serves as the accessible name only if neither the picture nor the scene gave one.
void ImageView::setImageName(const QString& name) {
    setImage(name.isEmpty() ? nullptr : Image::imageNamed(name));
    m_imageName = name;
    if (accessibleName().isEmpty())
        setAccessibleName(name);
}

void ImageView::setHeightFollowsWidth(bool follows) {
    m_heightFollowsWidth = follows;
    // Layouts consult the size policy, so the flag has to be copied there too.
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(follows);
    setSizePolicy(policy);
}

bool ImageView::hasHeightForWidth() const {
    // An empty size is ruled out here, which keeps `heightForWidth` from dividing by zero.
    return m_heightFollowsWidth && m_image && !m_image->size().isEmpty();
}

int ImageView::heightForWidth(int width) const {
    if (!hasHeightForWidth())
        return -1;
    // A 400 by 300 picture given a width of 200 asks for a height of 150; fractions are cut off.
    return int(width * m_image->size().height() / m_image->size().width());
}

QSize ImageView::sizeHint() const {
    return m_image ? m_image->size().toSize() : QSize(0, 0);
}

void ImageView::paintEvent(QPaintEvent*) {
    if (!m_image)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF fitted = m_image->size().scaled(QSizeF(size()), Qt::KeepAspectRatio);
    // In a view of 200 by 200 that picture is drawn 200 by 150, with 25 left above and below.
    const QRectF target((width() - fitted.width()) / 2, (height() - fitted.height()) / 2,
                        fitted.width(), fitted.height());
    m_image->drawInRect(painter, target);
}
