#include "platform/foundation/AbandonedLock.h"

#include <QFile>
#include <QFileInfo>
#include <QLockFile>

bool AbandonedLock::removeIfAbandoned(const QString& path) {
    const QFileInfo lock(path);
    if (lock.isSymLink())
        return QFile::remove(path);
    // It removes the file only if it can take the lock its owner would be holding.
    return lock.exists() && QLockFile(path).removeStaleLockFile();
}
