#pragma once

#include <QMutex>
#include <QRegularExpression>
#include <QStringList>
#include <QtMessageHandler>

// Records the messages of one logging category while it lives, from whichever thread they come,
// and passes every message on to the handler it found (Qt Test's, so that ignoreMessage and
// failOnWarning still see them). One at a time.
class LogRecorder {
public:
    explicit LogRecorder(const char* category);
    ~LogRecorder();
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    // How many recorded messages match.
    int count(const QRegularExpression& pattern) const;

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message);

    const char* m_category;
    QtMessageHandler m_previous;
    mutable QMutex m_mutex;
    QStringList m_messages;
};
