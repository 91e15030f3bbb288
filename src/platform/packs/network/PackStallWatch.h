#pragma once

#include "platform/packs/engine/PackFetchSettings.h"

#include <QObject>
#include <QTimer>

// Tells when a transfer has stalled: a stall timeout went by bringing fewer bytes than the
// settings' floor. None at all is the plain stall; a server dripping a byte at a time would
// otherwise keep a fetch going for days while never looking stalled. Lives on the download thread.
class PackStallWatch : public QObject {
    Q_OBJECT

public:
    PackStallWatch(const PackFetchSettings& settings, QObject* parent = nullptr);

    // Starts a fresh period (a request sent, a paused transfer going on).
    void start();
    void stop();
    void received(qint64 bytes);

    // "nothing received for N ms", or how little was.
    QString describeStall(qint64 bytes) const;

Q_SIGNALS:
    // The bytes the last period brought.
    void stalled(qint64 bytes);

private:
    void onPeriodEnd();

    QTimer m_timer;
    qint64 m_floor;
    qint64 m_bytesThisPeriod = 0;
};
