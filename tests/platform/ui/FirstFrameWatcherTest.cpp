/*
 * Checks that FirstFrameWatcher calls back once, and only after its widget has painted. The
 * callback stores the widget's paint count at that moment, so the list's length gives the number
 * of calls and its first entry their order against the paint.
 */
#include "platform/ui/FirstFrameWatcher.h"

#include <QWidget>
#include <QtTest>

namespace {
class CountingWidget : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};
} // namespace

class FirstFrameWatcherTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void callsBackOnceAfterTheFirstPaint();
};

void FirstFrameWatcherTest::callsBackOnceAfterTheFirstPaint() {
    CountingWidget widget;
    widget.resize(200, 100);
    QList<int> paintsSeen;
    new FirstFrameWatcher(&widget, [&] { paintsSeen.append(widget.paints); });
    QCoreApplication::processEvents();
    QVERIFY(paintsSeen.isEmpty()); // nothing painted while hidden

    widget.show();
    QTRY_COMPARE_WITH_TIMEOUT(paintsSeen.size(), 1, 10000);
    QVERIFY(paintsSeen.first() >= 1); // called after the paint, not before

    widget.repaint();
    QTRY_VERIFY_WITH_TIMEOUT(widget.paints >= 2, 10000);
    // Gives a second callback queued by the repaint the chance to arrive before the calls are
    // counted.
    QCoreApplication::processEvents();
    QCOMPARE(paintsSeen.size(), 1);
}

QTEST_MAIN(FirstFrameWatcherTest)
#include "FirstFrameWatcherTest.moc"
