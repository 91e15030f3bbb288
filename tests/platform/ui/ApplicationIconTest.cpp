/*
 * Checks that applicationIcon takes a desktop entry's icon from the current theme when it is
 * there, and otherwise still returns a picture that can be drawn. Setup loads the bundle first,
 * since its picture is copied into a small theme in a temporary folder, and then makes that theme
 * current. The two data rows differ in whether this theme holds the name asked for.
 */
#include "platform/ui/ApplicationIcon.h"

#include "platform/foundation/Bundle.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Kel's icon comes from the icon theme under the desktop entry's name, else from the bundle.
class ApplicationIconTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void themeFirstThenTheBundledPicture_data();
    void themeFirstThenTheBundledPicture();

private:
    QTemporaryDir m_themes;
};

namespace {
const QString themeName = QStringLiteral("KelTestTheme");

// The file is closed as it goes out of scope, so its bytes are on disk before the theme is looked
// up.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    file.write(bytes);
}
} // namespace

void ApplicationIconTest::initTestCase() {
    loadBuildMainBundle();
    // An icon theme of the test's own, holding the bundle's picture under the application id.
    const QString theme = m_themes.filePath(themeName);
    writeFile(theme + QStringLiteral("/index.theme"),
              "[Icon Theme]\nName=KelTestTheme\nDirectories=apps\n\n"
              "[apps]\nSize=48\nType=Scalable\nMinSize=16\nMaxSize=512\n");
    QFile bundled(Bundle::mainBundle().bundlePath() + QStringLiteral("/images/Kel.svg"));
    QVERIFY2(bundled.open(QIODevice::ReadOnly), "the bundle carries no icon");
    writeFile(theme + QStringLiteral("/apps/" KEL_TEST_APP_ID ".svg"), bundled.readAll());
    // The search path is the folder that holds the theme's folder: Qt adds the theme's name and
    // looks for index.theme there.
    QIcon::setThemeSearchPaths({m_themes.path()});
    QIcon::setThemeName(themeName);
}

void ApplicationIconTest::themeFirstThenTheBundledPicture_data() {
    QTest::addColumn<QString>("desktopEntry");
    QTest::addColumn<QString>("themeIconName"); // empty: the bundled picture
    QTest::newRow("the theme has it")
        << QStringLiteral(KEL_TEST_APP_ID) << QStringLiteral(KEL_TEST_APP_ID);
    QTest::newRow("the theme lacks it") << QStringLiteral("org.example.Missing") << QString();
}

void ApplicationIconTest::themeFirstThenTheBundledPicture() {
    QFETCH(QString, desktopEntry);
    QFETCH(QString, themeIconName);
    const QIcon icon = applicationIcon(desktopEntry, Bundle::mainBundle());
    // QIcon::name() is empty for an icon not made from a theme, so it tells which source answered.
    QCOMPARE(icon.name(), themeIconName);
    QVERIFY(!icon.pixmap(48, 48).isNull());
}

QTEST_MAIN(ApplicationIconTest)
#include "ApplicationIconTest.moc"
