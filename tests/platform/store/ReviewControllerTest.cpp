/*
 * Asks for a review twice and checks that each request leaves only a record, in the controller's
 * list and in a log file, and opens no window.
 */
#include "platform/store/ReviewController.h"

#include "support/TestSupport.h"

#include <QApplication>
#include <QFile>
#include <QtTest>

class ReviewControllerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void eachRequestIsRecordedAndNothingIsShown();
};

void ReviewControllerTest::eachRequestIsRecordedAndNothingIsShown() {
    TemporaryHome home;
    // The requests are reached through static functions, so the count of two below needs an empty
    // start.
    ReviewController::clearRecordedRequests();
    const QDateTime before = QDateTime::currentDateTimeUtc();
    ReviewController::requestReview();
    ReviewController::requestReview();
    QCOMPARE(ReviewController::recordedRequests().size(), 2);
    // The second of slack allows for times kept in whole seconds: 10:00:05.700 cut to 10:00:05
    // lies before the moment taken here.
    QVERIFY(ReviewController::recordedRequests().first() >= before.addSecs(-1));
    QVERIFY(QApplication::topLevelWidgets().isEmpty());

    // The log outlives the process, so that requests can be counted across launches.
    QFile log(home.dataPath() + QStringLiteral("/Kel/review-requests.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = log.readAll().split('\n');
    QCOMPARE(lines.size(), 3); // two lines and the empty rest after the last line end
    QVERIFY(QDateTime::fromString(QString::fromUtf8(lines[0]), Qt::ISODate).isValid());

    ReviewController::clearRecordedRequests();
    QVERIFY(ReviewController::recordedRequests().isEmpty());
}

QTEST_MAIN(ReviewControllerTest)
#include "ReviewControllerTest.moc"
