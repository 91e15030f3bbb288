#include "platform/ui/ScaledStyleSheet.h"

#include <QEvent>
#include <QResizeEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {
// The window the sheets are written for; at it and below, they apply as written.
constexpr qreal designWidth = 1024;
constexpr qreal designHeight = 768;
constexpr qreal scaleStep = 0.125;
} // namespace

void ScaledStyleSheet::install(QWidget* view, QString styleSheet) {
    new ScaledStyleSheet(view, std::move(styleSheet));
}

ScaledStyleSheet::ScaledStyleSheet(QWidget* view, QString styleSheet)
    : QObject(view)
    , m_view(view)
    , m_styleSheet(std::move(styleSheet)) {
    // Applied when the view is first polished, at the size it has then: a scene put into a
    // large window is styled once, for that window, not first for the size of its scene file.
    if (view->testAttribute(Qt::WA_WState_Polished))
        applyForSize(view->width(), view->height());
    view->installEventFilter(this);
}

qreal ScaledStyleSheet::scaleForSize(int width, int height) {
    const qreal proportion = std::min(width / designWidth, height / designHeight);
    return std::max(1.0, std::floor(proportion / scaleStep) * scaleStep);
}

namespace {
bool isDigitAt(QStringView text, qsizetype at) {
    return at >= 0 && at < text.size() && text[at].isDigit();
}

bool isWordCharacterAt(QStringView text, qsizetype at) {
    return at < text.size() && (text[at].isLetterOrNumber() || text[at] == u'_');
}

// Where the number written just before `unit` starts ("12", "1.5", ".5"), or `unit` when there is
// none.
qsizetype numberStartBefore(QStringView text, qsizetype unit) {
    qsizetype start = unit;
    while (isDigitAt(text, start - 1))
        --start;
    if (start == unit || start == 0 || text[start - 1] != u'.')
        return start;
    --start;
    while (isDigitAt(text, start - 1))
        --start;
    return start;
}
} // namespace

// Scanned by hand rather than with a regular expression: this runs as the first scene loads, and
// a pattern compiled then would cost that frame more than the scan.
QString ScaledStyleSheet::scaled(const QString& styleSheet, qreal scale) {
    const QStringView sheet(styleSheet);
    QString result;
    qsizetype copied = 0;
    for (qsizetype unit = sheet.indexOf(u"px"); unit >= 0; unit = sheet.indexOf(u"px", unit + 2)) {
        const qsizetype start = numberStartBefore(sheet, unit);
        if (start == unit || isWordCharacterAt(sheet, unit + 2))
            continue;
        result += sheet.sliced(copied, start - copied);
        result +=
            QString::number(std::lround(sheet.sliced(start, unit - start).toDouble() * scale)) +
            QStringLiteral("px");
        copied = unit + 2;
    }
    result += sheet.sliced(copied);
    return result;
}

bool ScaledStyleSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_view)
        return false;
    if (event->type() == QEvent::Polish && m_scale == 0)
        applyForSize(m_view->width(), m_view->height());
    if (event->type() == QEvent::Resize) {
        const QSize size = static_cast<QResizeEvent*>(event)->size();
        applyForSize(size.width(), size.height());
    }
    return QObject::eventFilter(watched, event);
}

void ScaledStyleSheet::applyForSize(int width, int height) {
    const qreal scale = scaleForSize(width, height);
    if (scale == m_scale)
        return;
    m_scale = scale;
    m_view->setStyleSheet(scaled(m_styleSheet, scale));
}
