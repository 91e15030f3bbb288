#pragma once

#include <QString>

// Whether anyone still holds a lock file of QLockFile's making, judged by the one fact only a
// live owner keeps true: QLockFile takes an advisory lock on its file before it writes its id
// into it, and holds it until it lets go. A file that nobody holds so is abandoned, whatever it
// says: empty or cut short by a kill, garbage, naming another host, dated in the future. A
// symbolic link is never a lock QLockFile made. Never waits; safe from any thread.
namespace AbandonedLock {

// Removes the lock file at `path` when no live process holds it (a link is removed itself, never
// what it points at); true when it was removed.
bool removeIfAbandoned(const QString& path);

} // namespace AbandonedLock
