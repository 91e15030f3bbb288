/*
 * Paints a plain background with the launch image centred over it, and records that it has
 * painted. `waitUntilPainted` runs the event loop by hand until that record is set, so other
 * pending events are handled during the wait too.
 */
#include "platform/ui/LaunchScreen.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QSvgRenderer>

LaunchScreen::LaunchScreen(const QString& imagePath, QWidget* parent)
    : QWidget(parent)
    , m_renderer(new QSvgRenderer(this)) {
    // Without an image the screen is plain sky; loading an empty path would only warn.
    if (!imagePath.isEmpty())
        m_renderer->load(imagePath);
    setAccessibleName(QStringLiteral("Kel is starting"));
}

void LaunchScreen::waitUntilPainted() {
    // The top-level window is shown, since this widget may be a child in it.
    window()->show();
    QElapsedTimer elapsed;
    elapsed.start();
    // Gives up after 3 seconds; each pass handles events for at most about 20 ms before both
    // conditions are tested again.
    while (!m_painted && elapsed.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

void LaunchScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0x2a, 0x4d, 0x7a));
    if (m_renderer->isValid()) {
        QSizeF size = m_renderer->defaultSize();
        size.scale(QSizeF(this->size()), Qt::KeepAspectRatio);
        const QRectF target((width() - size.width()) / 2, (height() - size.height()) / 2,
                            size.width(), size.height());
        m_renderer->render(&painter, target);
    }
    // Set even when there was no valid image, so the wait still ends.
    m_painted = true;
}
