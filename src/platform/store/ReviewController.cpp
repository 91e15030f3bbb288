/*
 * Records each review request twice: in a list in memory, which can be read and cleared, and as a
 * line in a log file, which clearing leaves alone.
 */
#include "platform/store/ReviewController.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QStandardPaths>

Q_LOGGING_CATEGORY(kelStore, "kel.store")

namespace {
// One list for the whole process, made at first use.
QList<QDateTime>& requests() {
    static QList<QDateTime> recorded;
    return recorded;
}
} // namespace

void ReviewController::requestReview() {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    requests().append(now);
    // Also kept in a log file, so that requests can be counted across launches.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                           QStringLiteral("/Kel");
    QDir().mkpath(folder);
    QFile log(folder + QStringLiteral("/review-requests.log"));
    // Without a log the request still counts in the list.
    if (log.open(QIODevice::Append | QIODevice::Text))
        log.write(now.toString(Qt::ISODate).toUtf8() + '\n');
    qCInfo(kelStore, "store review requested");
}

// Refers to the live list, so later requests and clearing show through it.
const QList<QDateTime>& ReviewController::recordedRequests() {
    return requests();
}

void ReviewController::clearRecordedRequests() {
    requests().clear();
}
