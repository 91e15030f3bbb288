/*
 * Turns the widget's box layout between a column and a row. The setters and each resize end in
 * turn(), which acts only when the direction changes: it saves the column's stretches on the way
 * to a row and restores them on the way back.
 */
#include "platform/ui/TurningBox.h"

#include <QBoxLayout>

TurningBox::TurningBox(QWidget* parent)
    : QWidget(parent) {}

void TurningBox::setSideBySideWidth(int width) {
    m_sideBySideWidth = width;
    turn();
}

void TurningBox::setSideBySideAspect(qreal aspect) {
    m_sideBySideAspect = aspect;
    turn();
}

void TurningBox::setSideBySideStretch(const QString& stretch) {
    m_sideBySideStretch = stretch;
    turn();
}

bool TurningBox::isSideBySide() const {
    // With the default limits 1200 by 800 is just side by side; 1200 by 900 would need a width of
    // 1350.
    return width() >= m_sideBySideWidth && width() >= height() * m_sideBySideAspect;
}

void TurningBox::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    turn();
}

void TurningBox::turn() {
    auto* box = qobject_cast<QBoxLayout*>(layout());
    if (!box)
        return;
    const QBoxLayout::Direction direction =
        isSideBySide() ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // Without this a second pass in a row would save the row's stretches as the column's.
    if (box->direction() == direction)
        return;
    if (direction == QBoxLayout::LeftToRight) {
        m_stackedStretch.clear();
        const QStringList sideBySide = m_sideBySideStretch.split(QLatin1Char(','));
        for (int index = 0; index < box->count(); ++index) {
            m_stackedStretch.append(box->stretch(index));
            // Missing or non-numeric entries count as 0: "2,1" gives three items 2, 1 and 0.
            box->setStretch(index, sideBySide.value(index).toInt());
        }
    } else {
        for (int index = 0; index < box->count() && index < m_stackedStretch.size(); ++index)
            box->setStretch(index, m_stackedStretch[index]);
    }
    box->setDirection(direction);
}
