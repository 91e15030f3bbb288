#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <deque>

#include <sys/types.h>

class LocalSocket;
class QSocketNotifier;

// Listens for callers on a local socket at a path in the file system, for its user alone: the
// socket file is made readable and writable by its owner only. Callers are accepted in the event
// loop, never waiting. At most mostOpenCallers accepted connections stay open: a newer caller
// closes the oldest, so callers that connect and never write cannot pile up.
// Thread rules: used on the thread that made it, whose event loop accepts the callers.
class LocalListener : public QObject {
    Q_OBJECT

public:
    explicit LocalListener(int mostOpenCallers, QObject* parent = nullptr);
    // Stops listening; removes the socket file if it is still the one this listener made.
    ~LocalListener() override;

    // Takes `path` over: whatever lies there is removed first (a link itself, never what it
    // names), so the path must be this process's own, held under its lock. False, with
    // errorString saying why, when it cannot listen there.
    bool listen(const QString& path);
    QString errorString() const { return m_errorString; }

Q_SIGNALS:
    // A new caller, a child of this listener; it may be deleted at any time, later at the latest
    // when mostOpenCallers newer ones have come.
    void callerConnected(LocalSocket* caller);

private:
    bool fail(const QString& what);
    void acceptCallers();
    void keepOpen(LocalSocket* caller);
    void stop();

    int m_mostOpenCallers;
    int m_descriptor = -1;
    QString m_path;
    dev_t m_device = 0; // of the socket file it made, to know it from another's
    ino_t m_inode = 0;
    QString m_errorString;
    QSocketNotifier* m_notifier = nullptr;    // a child
    std::deque<QPointer<LocalSocket>> m_open; // children, oldest first
};
