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
    QTest::addColumn<bool>("imageShown");
    QTest::newRow("the bundle's launch image")
        << QStringLiteral(KEL_TEST_BUNDLE_DIR "/images/LaunchScreen.svg") << true;
    QTest::newRow("no image: plain sky") << QString() << false;
}

void LaunchScreenTest::isOnScreenAndPaintedWhenTheWaitReturns() {
    QFETCH(QString, image);
    QFETCH(bool, imageShown);
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    LaunchScreen screen(image);
    screen.resize(400, 300);
    QVERIFY(!screen.hasBeenPainted());
    screen.waitUntilPainted();
    QVERIFY(screen.isVisible());
    QVERIFY(screen.hasBeenPainted());

    const QImage frame = screen.grab().toImage();
    QCOMPARE(frame.pixelColor(2, 2), sky); // the margin around the image
    QCOMPARE(frame.pixelColor(200, 150) != sky, imageShown);
}

QTEST_MAIN(LaunchScreenTest)
#include "LaunchScreenTest.moc"
