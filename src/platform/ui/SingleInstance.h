#pragma once

#include "platform/ui/LocalListener.h"

#include <QLockFile>
#include <QObject>

#include <functional>

class QDeadlineTimer;
class LocalSocket;

// One Kel at a time for each user's configuration folder. The first start holds a lock and
// listens on a local socket, both named after that folder; a later start asks the running Kel
// to come forward and then ends. A killed Kel leaves its socket and lock behind: nobody holds
// that lock any more, so the next start takes both over instead of knocking on a dead door.
// Only this user can knock; a caller that says nothing, garbage or too much is dropped.
// Thread rules: made and started on the main thread, whose event loop answers the knocks.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Start {
        First,          // this process is the running Kel now
        AlreadyRunning, // the running Kel has brought its window forward
        NoAnswer,       // a live Kel holds the lock but did not answer in time
    };

    // The key of a configuration folder: the same folder gives the same key, however spelled.
    static QString keyForConfigurationFolder(const QString& folder);

    // Lock and socket in the user's runtime folder, keyed by Kel's configuration folder.
    SingleInstance();

    // Becomes the running Kel or hands over to the running one; waits a while for a running Kel
    // that is still launching (its launch hold keeps it from answering).
    Start start();

    // What the running Kel does when a later start knocks: bring its window forward.
    void setComeForwardHandler(std::function<void()> handler);

private:
    SingleInstance(const QString& runtimeFolder, const QString& key);

    void listen();
    void answer(LocalSocket* caller);
    bool askRunningToComeForward(const QDeadlineTimer& deadline);

    QString m_runtimeFolder;
    QString m_socketPath;
    QLockFile m_lock;
    LocalListener m_listener;
    std::function<void()> m_comeForward;
};
