/*
 * Tests that the launch screen is visible and painted by the time waitUntilPainted returns, and
 * that painting it does not set up the fonts. The first test samples two pixels of the grabbed
 * screen to tell picture from background. The second starts this same test program again as a
 * child for each row, because fonts are set up once per process and the parent may have done so
 * already; an environment variable tells the child which part to play.
 */
#include "platform/ui/LaunchScreen.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

namespace {
// The background colour, compared exactly; the launch image must not have it at its middle, or the
// first two rows could not tell the two apart.
const QColor sky(0x2a, 0x4d, 0x7a);
const QString bundleLaunchImage = QStringLiteral(KEL_TEST_BUNDLE_DIR "/images/LaunchScreen.svg");
const char* const paintingChild = "KEL_LAUNCH_SCREEN_CHILD";
} // namespace

class LaunchScreenTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void isOnScreenAndPaintedWhenTheWaitReturns_data();
    void isOnScreenAndPaintedWhenTheWaitReturns();
    void paintsWithoutSettingUpTheFonts_data();
    void paintsWithoutSettingUpTheFonts();

private:
    QTemporaryDir m_folder;
};

void LaunchScreenTest::isOnScreenAndPaintedWhenTheWaitReturns_data() {
    QTest::addColumn<QString>("image");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("skyAtTheEdge");
    QTest::addColumn<bool>("skyInTheMiddle");
    QTest::newRow("image fills a window of its shape")
        << bundleLaunchImage << QSize(400, 300) << false << false;
    // The picture keeps its shape: at 300 high it is 400 wide and covers x from 200 to 600. The
    // sample at x = 2 is therefore sky, and the one at x = 400 is picture.
    QTest::newRow("image centred in a wide window")
        << bundleLaunchImage << QSize(800, 300) << true << false;
    QTest::newRow("no image: plain sky") << QString() << QSize(400, 300) << true << true;
}

void LaunchScreenTest::isOnScreenAndPaintedWhenTheWaitReturns() {
    QFETCH(QString, image);
    QFETCH(QSize, size);
    QFETCH(bool, skyAtTheEdge);
    QFETCH(bool, skyInTheMiddle);
    // Any warning fails the row, including the one with no image: an empty path has to be accepted
    // quietly.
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

void LaunchScreenTest::paintsWithoutSettingUpTheFonts_data() {
    QTest::addColumn<QString>("image");
    QTest::addColumn<bool>("fontsSetUp");
    const QString withWords = m_folder.filePath(QStringLiteral("Words.svg"));
    QFile words(withWords);
    QVERIFY(words.open(QIODevice::WriteOnly));
    words.write("<svg xmlns='http://www.w3.org/2000/svg' width='400' height='300'>"
                "<text x='20' y='150' font-size='40'>Kel</text></svg>");
    words.close();
    QTest::newRow("the bundle's launch image") << bundleLaunchImage << false;
    // The counterpart that proves the method: text does need fonts, so Fontconfig's complaint has
    // to appear here. Without this row, a complaint that never came would look like success.
    QTest::newRow("a launch image with words") << withWords << true;
}

// The fonts' set-up (fontconfig's, some 10 ms) waits for the launch hold, where it runs on a pool
// thread: painting the launch screen must not start it. Seen in a child process whose fontconfig
// has no configuration file, and says so once it sets up.
void LaunchScreenTest::paintsWithoutSettingUpTheFonts() {
    QFETCH(QString, image);
    QFETCH(bool, fontsSetUp);
    // Only the child gets here with the variable set; it paints and returns before the code that
    // starts a process, so it does not start children of its own.
    if (qEnvironmentVariableIsSet(paintingChild)) {
        LaunchScreen screen(image);
        screen.resize(400, 300);
        screen.waitUntilPainted();
        QVERIFY(screen.hasBeenPainted());
        std::fputs("launch screen painted\n", stdout);
        // Flushed at once, so that the marker keeps its place among the messages on standard
        // error, which the parent reads merged with it.
        std::fflush(stdout);
        return;
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(paintingChild), QStringLiteral("1"));
    environment.insert(QStringLiteral("FONTCONFIG_FILE"),
                       m_folder.filePath(QStringLiteral("absent/fonts.conf")));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The function's name and the row's tag, joined by a colon, make Qt Test run just this row in
    // the child.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("paintsWithoutSettingUpTheFonts:") +
                 QString::fromUtf8(QTest::currentDataTag())});
    QVERIFY2(child.waitForFinished(120000), "the child did not finish");
    const QString output = QString::fromLocal8Bit(child.readAll());
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             qPrintable(output));
    // What the test's own ending does with fonts afterwards does not count.
    const qsizetype painted = output.indexOf(QStringLiteral("launch screen painted"));
    QVERIFY2(painted >= 0, qPrintable(output));
    // Only what came before the marker is searched, and the result has to match both ways: a
    // complaint for the image with words, none for the bundle's.
    QVERIFY2(output.left(painted).contains(QStringLiteral("Fontconfig")) == fontsSetUp,
             qPrintable(output));
}

QTEST_MAIN(LaunchScreenTest)
#include "LaunchScreenTest.moc"
