#pragma once

#include "platform/foundation/Error.h"

#include <QDeadlineTimer>
#include <QLockFile>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

// The lock of one pack tag (`<Tag>/.lock`), held by the one fetch or check, in any process, that
// changes the tag's folder. Taken without blocking the download thread: tried again every 100 ms
// while a live owner holds it, taken over at once from an owner that is gone (whatever the file
// says), and given up on after the patience, since a live owner may be stopped and never let go.
// The tag folder must exist. Lives on the download thread.
class PackTagLock : public QObject {
    Q_OBJECT

public:
    // `tag` only names the pack in the log.
    PackTagLock(QString lockFilePath, QString tag, std::chrono::milliseconds patience,
                QObject* parent = nullptr);
    ~PackTagLock() override;

    // Emits `acquired` or `failed`, at once or later; nothing once released meanwhile.
    void acquire();
    bool isLocked() const;
    // Lets the lock go, or stops waiting for it.
    void release();

    QString path() const { return m_path; }

Q_SIGNALS:
    void acquired();
    void failed(const Error& error);

private:
    void tryToLock();
    void waitForLock();

    QString m_path;
    QString m_tag;
    std::chrono::milliseconds m_patience;
    std::unique_ptr<QLockFile> m_lock;
    QTimer m_retryTimer;
    // Set once the lock is first found held: when the wait for it gives up.
    std::optional<QDeadlineTimer> m_deadline;
};
