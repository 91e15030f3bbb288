#include "platform/ui/Button.h"

#include "platform/foundation/Bundle.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class ButtonTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void keysPressIt_data();
    void keysPressIt();
    void tagAndAccessibleName();
    void notHereYetMark_data();
    void notHereYetMark();
    void pictureStaysOnItsFace_data();
    void pictureStaysOnItsFace();
    void pictureIsShownWholeOrNotAtAll_data();
    void pictureIsShownWholeOrNotAtAll();

private:
    QTemporaryDir m_bundle;
};

namespace {
const QColor mark(0x12, 0xc4, 0x7a); // a colour nothing else on the button has

QImage looksOf(Button& button) {
    return button.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

int pixelsOf(const QImage& image, const QColor& colour, const QRect& within = {}) {
    const QRect area = within.isNull() ? image.rect() : within;
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            count += image.pixelColor(x, y) == colour ? 1 : 0;
    }
    return count;
}

// How many rows of the image have a pixel of the colour.
int rowsWith(const QImage& image, const QColor& colour) {
    int rows = 0;
    for (int y = 0; y < image.height(); ++y)
        rows += pixelsOf(image, colour, QRect(0, y, image.width(), 1)) > 0 ? 1 : 0;
    return rows;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}
} // namespace

void ButtonTest::initTestCase() {
    QVERIFY(QDir(m_bundle.path()).mkpath(QStringLiteral("images")));
    writeFile(m_bundle.filePath(QStringLiteral("Info.json")), "{}");
    // A square of the mark's colour, so that every pixel of the picture can be found.
    writeFile(m_bundle.filePath(QStringLiteral("images/Square.svg")),
              "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'>"
              "<rect width='100' height='100' fill='#12c47a'/></svg>");
    QCOMPARE(Bundle::loadMainBundle(m_bundle.path()), std::nullopt);
}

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

void ButtonTest::pictureStaysOnItsFace_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("pictureShown");
    QTest::newRow("room for the picture and the title") << QSize(200, 260) << true;
    // The music screen's tiles in a small window: four lines of title fill the face.
    QTest::newRow("the title fills the face") << QSize(130, 110) << false;
}

// The picture is drawn in the room the title leaves, above it; with none left it is not drawn at
// all, rather than blown up over the title and past the face.
void ButtonTest::pictureStaysOnItsFace() {
    QFETCH(QSize, size);
    QFETCH(bool, pictureShown);
    Button button;
    button.setText(QStringLiteral("The Song of the Thistle Gloop"));
    button.setImageName(QStringLiteral("Square"));
    button.resize(size);
    const QImage looks = looksOf(button);
    const int picture = pixelsOf(looks, mark);
    QCOMPARE(picture > 0, pictureShown);
    // Whatever there is of it lies in the upper part of the face, clear of the title's last line.
    const QRect underTheTitle(0, size.height() - QFontMetrics(button.font()).height(), size.width(),
                              QFontMetrics(button.font()).height());
    QCOMPARE(pixelsOf(looks, mark, underTheTitle), 0);
}

void ButtonTest::pictureIsShownWholeOrNotAtAll_data() {
    QTest::addColumn<int>("width");
    QTest::newRow("a narrow tile") << 130;
    QTest::newRow("a wide tile") << 200;
}

// As a tile grows taller in steps of a pixel, from a face its title fills to one with room to
// spare, the picture is either absent or at least as tall as the title's capitals: never a speck
// that reads as a stain on the face.
void ButtonTest::pictureIsShownWholeOrNotAtAll() {
    QFETCH(int, width);
    Button button;
    button.setText(QStringLiteral("The Song of the Thistle Gloop"));
    button.setImageName(QStringLiteral("Square"));
    const int capitals = QFontMetrics(button.font()).capHeight();
    bool shown = false;
    for (int height = 80; height <= 260; ++height) {
        button.resize(width, height);
        const int pictureRows = rowsWith(looksOf(button), mark);
        if (pictureRows > 0 && pictureRows < capitals)
            QFAIL(qPrintable(QStringLiteral("%1 rows of picture at %2x%3, under the title's %4")
                                 .arg(pictureRows)
                                 .arg(width)
                                 .arg(height)
                                 .arg(capitals)));
        shown = shown || pictureRows > 0;
    }
    QVERIFY(shown);
}

QTEST_MAIN(ButtonTest)
#include "ButtonTest.moc"
