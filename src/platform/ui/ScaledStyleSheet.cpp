#include "platform/ui/ScaledStyleSheet.h"

#include <QEvent>
#include <QRegularExpression>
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
    applyForSize(view->width(), view->height());
    view->installEventFilter(this);
}

qreal ScaledStyleSheet::scaleForSize(int width, int height) {
    const qreal proportion = std::min(width / designWidth, height / designHeight);
    return std::max(1.0, std::floor(proportion / scaleStep) * scaleStep);
}

QString ScaledStyleSheet::scaled(const QString& styleSheet, qreal scale) {
    static const QRegularExpression length(QStringLiteral("(\\d+(?:\\.\\d+)?)px\\b"));
    QString result;
    qsizetype copied = 0;
    for (const QRegularExpressionMatch& match : length.globalMatch(styleSheet)) {
        result += QStringView(styleSheet).sliced(copied, match.capturedStart() - copied);
        result += QString::number(std::lround(match.captured(1).toDouble() * scale)) +
                  QStringLiteral("px");
        copied = match.capturedEnd();
    }
    result += QStringView(styleSheet).sliced(copied);
    return result;
}

bool ScaledStyleSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_view && event->type() == QEvent::Resize) {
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
