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
};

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

QTEST_MAIN(ButtonTest)
#include "ButtonTest.moc"
