#pragma once

#include <QDateTime>
#include <QList>

// Stands in for the store's review prompt: nothing is shown to the child, each request is
// recorded so that tests can read them.
class ReviewController {
public:
    static void requestReview();

    static const QList<QDateTime>& recordedRequests();
    static void clearRecordedRequests();
};
