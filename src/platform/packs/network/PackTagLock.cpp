#include "platform/packs/network/PackTagLock.h"

#include "platform/foundation/AbandonedLock.h"
#include "platform/packs/engine/OnDemandResourceErrors.h"
#include "platform/packs/engine/PackLogging.h"

using namespace OnDemandResourceErrors;

namespace {
constexpr std::chrono::milliseconds retryInterval{100};
} // namespace

PackTagLock::PackTagLock(QString lockFilePath, QString tag, std::chrono::milliseconds patience,
                         QObject* parent)
    : QObject(parent)
    , m_path(std::move(lockFilePath))
    , m_tag(std::move(tag))
    , m_patience(patience) {
    m_retryTimer.setSingleShot(true);
    m_retryTimer.setInterval(retryInterval);
    connect(&m_retryTimer, &QTimer::timeout, this, &PackTagLock::tryToLock);
}

PackTagLock::~PackTagLock() = default;

void PackTagLock::acquire() {
    m_lock = std::make_unique<QLockFile>(m_path);
    // Only a live process holds the lock: Qt clears one left by a process that died.
    m_lock->setStaleLockTime(0);
    m_deadline.reset();
    tryToLock();
}

bool PackTagLock::isLocked() const {
    return m_lock && m_lock->isLocked();
}

void PackTagLock::release() {
    m_retryTimer.stop();
    m_lock.reset();
}

void PackTagLock::tryToLock() {
    if (!m_lock)
        return;
    if (m_lock->tryLock(0)) {
        Q_EMIT acquired();
        return;
    }
    if (m_lock->error() != QLockFile::LockFailedError) {
        const QString reason = m_lock->error() == QLockFile::PermissionError
                                   ? QStringLiteral("its folder cannot be written")
                                   : QStringLiteral("cannot lock");
        m_lock.reset();
        Q_EMIT failed(makeError(StorageFailure, m_path + QStringLiteral(": ") + reason));
        return;
    }
    // Qt clears a lock whose process died, but not one that names no owner (its process killed
    // before writing its id), whatever its date: the wait would last for ever.
    if (AbandonedLock::removeIfAbandoned(m_path)) {
        qCWarning(kelPacks) << "removed the abandoned lock" << m_path;
        tryToLock();
        return;
    }
    waitForLock();
}

// The lock's holder lives (an abandoned lock is taken over), yet it may be stopped and never let
// go: the wait ends after the patience, with an error the requester may try again after.
void PackTagLock::waitForLock() {
    if (!m_deadline) {
        qCInfo(kelPacks) << "waiting for another process changing the" << m_tag << "pack";
        m_deadline = QDeadlineTimer(m_patience);
    }
    if (m_deadline->hasExpired()) {
        m_lock.reset();
        Q_EMIT failed(
            makeError(CacheBusy, QStringLiteral("%1: held by another process for over %2 ms")
                                     .arg(m_path)
                                     .arg(m_patience.count())));
        return;
    }
    m_retryTimer.start();
}
