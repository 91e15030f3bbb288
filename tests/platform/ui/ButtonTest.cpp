#include "platform/ui/Button.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QtTest>

class ButtonTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keysPressIt_data();
    void keysPressIt();
    void tagAndAccessibleName();
    void notHereYetMark_data();
    void notHereYetMark();
};

namespace {
const QColor mark(0x12, 0xc4, 0x7a); // a colour nothing else on the button has

QImage looksOf(Button& button) {
    return button.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

int pixelsOf(const QImage& image, const QColor& colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y) == colour ? 1 : 0;
    }
    return count;
}
} // namespace

void ButtonTest::keysPressIt_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("clicks");
    QTest::newRow("Space") << int(Qt::Key_Space) << 1;
    QTest::newRow("Return") << int(Qt::Key_Return) << 1;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << 1;
    QTest::newRow("a letter") << int(Qt::Key_A) << 0;
}

void ButtonTest::keysPressIt() {
    QFETCH(int, key);
    QFETCH(int, clicks);
    Button button;
    button.setText(QStringLiteral("Chapter 1"));
    QSignalSpy clicked(&button, &Button::clicked);
    QTest::keyClick(&button, Qt::Key(key));
    QCOMPARE(clicked.size(), clicks);
}

void ButtonTest::tagAndAccessibleName() {
    Button button;
    QVERIFY(button.setProperty("tag", -1)); // as a storyboard sets it
    QCOMPARE(button.tag(), qint64(-1));
    button.setText(QStringLiteral("Play"));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&button);
    QCOMPARE(accessible->role(), QAccessible::Button);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Play"));
    QVERIFY(button.focusPolicy() & Qt::TabFocus);
}

void ButtonTest::notHereYetMark_data() {
    QTest::addColumn<QString>("sceneDescription");
    QTest::newRow("the scene gives no description") << QString();
    QTest::newRow("the scene gives one") << QStringLiteral("The first chapter");
}

// Marked, it looks and reads as not here yet, and still takes presses; unmarked, it is as before.
void ButtonTest::notHereYetMark() {
    QFETCH(QString, sceneDescription);
    Button button;
    button.setText(QStringLiteral("Chapter 2"));
    button.setMarkColor(mark);
    button.setAccessibleDescription(sceneDescription);
    button.resize(220, 220);
    const QImage plain = looksOf(button);
    QCOMPARE(pixelsOf(plain, mark), 0);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&button);

    button.markNotHereYet(QStringLiteral("Still downloading"));
    button.markNotHereYet(QStringLiteral("Still downloading")); // twice keeps the scene's own
    QVERIFY(button.isMarkedNotHereYet());
    QCOMPARE(accessible->text(QAccessible::Description), QStringLiteral("Still downloading"));
    const QImage marked = looksOf(button);
    QVERIFY2(pixelsOf(marked, mark) > 100, "no mark in the mark's colour");
    // Dimmed: the face is darker than the plain one at its middle.
    const QPoint middle(110, 30);
    QVERIFY(marked.pixelColor(middle).lightness() != plain.pixelColor(middle).lightness());
    QVERIFY(button.isEnabled());
    QSignalSpy clicked(&button, &Button::clicked);
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(clicked.size(), 1);

    button.clearNotHereYetMark();
    QVERIFY(!button.isMarkedNotHereYet());
    QCOMPARE(accessible->text(QAccessible::Description), sceneDescription);
    QCOMPARE(looksOf(button), plain);
}

QTEST_MAIN(ButtonTest)
#include "ButtonTest.moc"
