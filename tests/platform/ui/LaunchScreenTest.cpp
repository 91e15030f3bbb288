#include "platform/ui/LaunchScreen.h"

#include <QtTest>

namespace {
const QColor sky(0x2a, 0x4d, 0x7a);
}

class LaunchScreenTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void isOnScreenAndPaintedWhenTheWaitReturns_data();
    void isOnScreenAndPaintedWhenTheWaitReturns();
};

void LaunchScreenTest::isOnScreenAndPaintedWhenTheWaitReturns_data() {
    QTest::addColumn<QString>("image");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("skyAtTheEdge");
    QTest::addColumn<bool>("skyInTheMiddle");
    const QString launchImage = QStringLiteral(KEL_TEST_BUNDLE_DIR "/images/LaunchScreen.svg");
    QTest::newRow("image fills a window of its shape")
        << launchImage << QSize(400, 300) << false << false;
    QTest::newRow("image centred in a wide window")
        << launchImage << QSize(800, 300) << true << false;
    QTest::newRow("no image: plain sky") << QString() << QSize(400, 300) << true << true;
}

void LaunchScreenTest::isOnScreenAndPaintedWhenTheWaitReturns() {
    QFETCH(QString, image);
    QFETCH(QSize, size);
    QFETCH(bool, skyAtTheEdge);
    QFETCH(bool, skyInTheMiddle);
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    LaunchScreen screen(image);
    screen.resize(size);
    QVERIFY(!screen.hasBeenPainted());
    screen.waitUntilPainted();
    QVERIFY(screen.isVisible());
    QVERIFY(screen.hasBeenPainted());

    const QImage frame = screen.grab().toImage();
    QCOMPARE(frame.pixelColor(2, size.height() / 2) == sky, skyAtTheEdge);
    QCOMPARE(frame.pixelColor(size.width() / 2, size.height() / 2) == sky, skyInTheMiddle);
}

QTEST_MAIN(LaunchScreenTest)
#include "LaunchScreenTest.moc"
