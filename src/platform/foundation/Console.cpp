/*
 * Sends each console line to the installed sink, or to standard output when there is none, with
 * one mutex guarding both the choice and the writing so that lines from several threads do not
 * mix.
 */
#include "platform/foundation/Console.h"

#include <QMutex>
#include <QMutexLocker>

#include <cstdio>

namespace {
QMutex sinkMutex;
Console::Sink currentSink;
} // namespace

void Console::print(const QString& text) {
    write(text);
}

void Console::printDebug(const QString& text) {
    write(QLatin1Char('"') + text + QLatin1Char('"'));
}

void Console::setSink(Sink sink) {
    QMutexLocker lock(&sinkMutex);
    currentSink = std::move(sink);
}

void Console::write(const QString& line) {
    QMutexLocker lock(&sinkMutex);
    if (currentSink) {
        // The sink runs with the mutex held, so it must not print or replace the sink itself.
        currentSink(line);
        return;
    }
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}
