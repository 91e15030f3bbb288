/*
 * Puts a static function in place as Qt's message handler for as long as the recorder lives, and
 * reaches the recorder through a file-wide pointer. One mutex guards that pointer, another the
 * recorded texts.
 */
#include "support/LogRecorder.h"

#include <cstring>

namespace {
// Held for a whole message, so that a recorder never goes while another thread records into it.
QMutex currentMutex;
LogRecorder* current = nullptr;
} // namespace

LogRecorder::LogRecorder(const char* category)
    : m_category(category) {
    QMutexLocker lock(&currentMutex);
    current = this;
    m_previous = qInstallMessageHandler(&LogRecorder::handle);
}

LogRecorder::~LogRecorder() {
    QMutexLocker lock(&currentMutex);
    qInstallMessageHandler(m_previous);
    current = nullptr;
}

int LogRecorder::count(const QRegularExpression& pattern) const {
    QMutexLocker lock(&m_mutex);
    return static_cast<int>(m_messages.filter(pattern).size());
}

void LogRecorder::handle(QtMsgType type, const QMessageLogContext& context,
                         const QString& message) {
    QMutexLocker lock(&currentMutex);
    LogRecorder* recorder = current;
    if (!recorder)
        return;
    // Compares the text, since equal category names may sit at different addresses. A message
    // without a category is not recorded, only passed on.
    if (context.category && std::strcmp(context.category, recorder->m_category) == 0) {
        QMutexLocker messagesLock(&recorder->m_mutex);
        recorder->m_messages.append(message);
    }
    if (recorder->m_previous)
        recorder->m_previous(type, context, message);
}
