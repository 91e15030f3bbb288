#include "platform/ui/FontSetUp.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QThreadPool>

void FontSetUp::startInTheBackground() {
    QThreadPool::globalInstance()->start([] {
        QFontDatabase::families();
        // The font the scenes use finds its fallbacks: those are kept for every thread. The
        // engine made here is this thread's own.
        QFontMetricsF(QGuiApplication::font()).height();
    });
}
