/*
 * Counts bytes over fixed periods run by a single-shot timer. A period that reaches the floor
 * starts the next one; a stalled one ends the watch until start is called again.
 */
#include "platform/packs/network/PackStallWatch.h"

PackStallWatch::PackStallWatch(const PackFetchSettings& settings, QObject* parent)
    : QObject(parent)
    , m_floor(std::max<qint64>(1, settings.stallBytes)) {
    // The floor is at least 1, so a period without bytes is a stall even when the setting is 0.
    m_timer.setSingleShot(true);
    m_timer.setInterval(settings.stallTimeout);
    connect(&m_timer, &QTimer::timeout, this, &PackStallWatch::onPeriodEnd);
}

void PackStallWatch::start() {
    m_bytesThisPeriod = 0;
    m_timer.start();
}

void PackStallWatch::stop() {
    m_timer.stop();
}

void PackStallWatch::received(qint64 bytes) {
    m_bytesThisPeriod += bytes;
}

QString PackStallWatch::describeStall(qint64 bytes) const {
    if (bytes == 0)
        return QStringLiteral("nothing received for %1 ms").arg(m_timer.interval());
    return QStringLiteral("only %1 bytes received in %2 ms").arg(bytes).arg(m_timer.interval());
}

void PackStallWatch::onPeriodEnd() {
    const qint64 bytes = m_bytesThisPeriod;
    if (bytes >= m_floor) {
        start();
        return;
    }
    Q_EMIT stalled(bytes);
}
