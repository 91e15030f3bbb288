/*
 * Installs the built program once, moves the result, and checks the moved tree both as files and
 * by running the program from it. initTestCase does the install and sets m_root; if it fails, Qt
 * Test runs none of the cases. The cases share that one tree and reach it through installed(), so
 * they must leave it as they found it. Outside programs and kel itself run through runProcess,
 * each case with a TemporaryHome of its own.
 */
#include "support/Subprocess.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

// Kel as a family installs it: `cmake --install` into a staging folder (DESTDIR) under a prefix of
// its own, then moved somewhere else entirely, as a package manager would unpack it. What runs
// there must need nothing from the build tree.
class InstallTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void installsEveryFile_data();
    void installsEveryFile();
    void iconPicturesHaveTheirSizes_data();
    void iconPicturesHaveTheirSizes();
    void desktopFilesPassTheirValidators_data();
    void desktopFilesPassTheirValidators();
    void samplePacksAreInstalledWhole_data();
    void samplePacksAreInstalledWhole();
    void compressedDocumentsAreReproducible_data();
    void compressedDocumentsAreReproducible();
    void manualPageReadsWithoutWarnings();
    void manualPageNamesEveryOption();
    void runsFromTheMovedInstall();
    void readsTheInstalledBundleOnly();

private:
    // Takes a path without a leading slash, since m_root already ends in one: "bin/kel" becomes
    // m_root followed by bin/kel.
    QString installed(const QString& relativePath) const { return m_root + relativePath; }

    // Holds both the staging folder and the moved install, and deletes them when the test object
    // is destroyed.
    QTemporaryDir m_dir;
    QString m_root; // the moved install, ending in /
};

namespace {
const QString appId = QStringLiteral(KEL_TEST_APP_ID);

// Gives an empty object when the file can't be opened, isn't valid JSON or holds something other
// than an object. Callers therefore have to check that the values they need are there.
QJsonObject readJson(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}
} // namespace

void InstallTest::initTestCase() {
    QVERIFY(m_dir.isValid());
    const QString stage = m_dir.filePath(QStringLiteral("stage"));
    QProcess install;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // CMake puts DESTDIR in front of the prefix, so /opt/kel lands in stage/opt/kel and the real
    // /opt stays untouched.
    environment.insert(QStringLiteral("DESTDIR"), stage);
    install.setProcessEnvironment(environment);
    install.start(QStringLiteral(KEL_TEST_CMAKE_COMMAND),
                  {QStringLiteral("--install"), QStringLiteral(KEL_TEST_BINARY_DIR),
                   QStringLiteral("--prefix"), QStringLiteral("/opt/kel")});
    // Allows two minutes. The result is also false when cmake could not be started.
    QVERIFY(install.waitForFinished(120000));
    QVERIFY2(install.exitCode() == 0, install.readAllStandardError().constData());
    QVERIFY2(QFile::exists(stage + QStringLiteral("/opt/kel/bin/kel")), "DESTDIR was not honoured");

    // Only the parent folder is made: the rename below needs it, but kel itself must not exist
    // yet.
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("elsewhere"))));
    m_root = m_dir.filePath(QStringLiteral("elsewhere/kel")) + QLatin1Char('/');
    // A move, not a copy, so nothing is left at the staged path for the program to fall back on.
    // Both folders are inside m_dir, which keeps the rename on one file system.
    QVERIFY(QDir().rename(stage + QStringLiteral("/opt/kel"), m_root));
}

void InstallTest::installsEveryFile_data() {
    QTest::addColumn<QString>("path");
    // Paths are relative to the prefix. KEL_TEST_MODULE_DIR is joined to the file name at compile
    // time, so it has to be a string literal.
    const QString files[] = {
        QStringLiteral("bin/kel"),
        QStringLiteral(KEL_TEST_MODULE_DIR "/kel_media_engine.so"),
        QStringLiteral(KEL_TEST_MODULE_DIR "/kel_pack_network.so"),
        QStringLiteral("share/kel/Info.json"),
        QStringLiteral("share/kel/KelChapter1.mp4"),
        QStringLiteral("share/kel/images/LaunchScreen.svg"),
        QStringLiteral("share/kel/storyboards/ViewController.ui"),
        QStringLiteral("share/kel/packs/Video/manifest.json"),
        QStringLiteral("share/kel/packs/Audio/manifest.json"),
        QStringLiteral("share/applications/") + appId + QStringLiteral(".desktop"),
        QStringLiteral("share/metainfo/") + appId + QStringLiteral(".metainfo.xml"),
        QStringLiteral("share/icons/hicolor/scalable/apps/") + appId + QStringLiteral(".svg"),
        QStringLiteral("share/man/man1/kel.1.gz"),
        QStringLiteral("share/doc/kel/copyright"),
        QStringLiteral("share/doc/kel/changelog.gz"),
    };
    for (const QString& file : files)
        QTest::newRow(qPrintable(file)) << file;
}

void InstallTest::installsEveryFile() {
    QFETCH(QString, path);
    // isFile is false for a missing path, a folder and a link that leads nowhere.
    QVERIFY2(QFileInfo(installed(path)).isFile(), qPrintable(path));
}

void InstallTest::iconPicturesHaveTheirSizes_data() {
    QTest::addColumn<int>("size");
    for (int size : {48, 128, 256})
        QTest::newRow(qPrintable(QString::number(size))) << size;
}

void InstallTest::iconPicturesHaveTheirSizes() {
    QFETCH(int, size);
    // One arg call fills both places: 48 gives share/icons/hicolor/48x48/apps/.
    const QString folder = QStringLiteral("share/icons/hicolor/%1x%1/apps/").arg(size);
    const QImage picture(installed(folder + appId + QStringLiteral(".png")));
    // A missing file and one that can't be decoded both give a null image.
    QVERIFY(!picture.isNull());
    // Measures the decoded pixels, so a picture of another size put in this folder is caught.
    QCOMPARE(picture.size(), QSize(size, size));
    QVERIFY(picture.hasAlphaChannel()); // rounded corners over whatever the desktop shows
}

void InstallTest::desktopFilesPassTheirValidators_data() {
    QTest::addColumn<QString>("validator");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("file");
    QTest::newRow("launcher entry")
        << QStringLiteral("desktop-file-validate") << QStringList()
        << QStringLiteral("share/applications/") + appId + QStringLiteral(".desktop");
    // With --no-net the validator doesn't try to reach the links in the file, so the result
    // doesn't depend on a network.
    QTest::newRow("AppStream metainfo")
        << QStringLiteral("appstreamcli")
        << QStringList{QStringLiteral("validate"), QStringLiteral("--no-net")}
        << QStringLiteral("share/metainfo/") + appId + QStringLiteral(".metainfo.xml");
}

void InstallTest::desktopFilesPassTheirValidators() {
    QFETCH(QString, validator);
    QFETCH(QStringList, arguments);
    QFETCH(QString, file);
    TemporaryHome home;
    // The installed file goes last, after the validator's own options. The append changes only
    // this row's fetched copy of the list.
    const ProcessResult result = runProcess(validator, arguments << installed(file), home);
    // Complaints may come on either stream, so both are kept for the failure message and for the
    // emptiness check below.
    const QByteArray output = result.standardOutput + result.standardError;
    // A validator that is not on the machine fails the case here; it is not skipped.
    QVERIFY2(result.finished, qPrintable(validator + QStringLiteral(" did not run")));
    QVERIFY2(result.exitCode == 0, output.constData());
    // desktop-file-validate passes hints with exit 0: the entry is kept free of those too.
    if (validator == QLatin1String("desktop-file-validate"))
        QVERIFY2(output.isEmpty(), output.constData());
}

void InstallTest::samplePacksAreInstalledWhole_data() {
    QTest::addColumn<QString>("tag");
    QTest::newRow("Video") << QStringLiteral("Video");
    QTest::newRow("Audio") << QStringLiteral("Audio");
}

void InstallTest::samplePacksAreInstalledWhole() {
    QFETCH(QString, tag);
    const QString pack = installed(QStringLiteral("share/kel/packs/") + tag + QLatin1Char('/'));
    const QJsonObject manifest = readJson(pack + QStringLiteral("manifest.json"));
    const QString version = manifest.value(QStringLiteral("version")).toString();
    // Also catches a missing or broken manifest, for which readJson returns an empty object.
    QVERIFY(!version.isEmpty());
    const QJsonArray files = manifest.value(QStringLiteral("files")).toArray();
    // Without this, an empty list would skip the loop and the case would pass having checked
    // nothing.
    QVERIFY(!files.isEmpty());
    for (const QJsonValue& file : files) {
        const QString name = file[QStringLiteral("name")].toString();
        // The manifest lies beside a folder named after its version, and the listed files are
        // inside that folder: Video/manifest.json, then Video/VERSION/NAME.
        const QFileInfo installedFile(pack + version + QLatin1Char('/') + name);
        QVERIFY2(installedFile.isFile(), qPrintable(name));
        // toInteger keeps the size as a 64-bit number, the type QFileInfo::size returns, as
        // QCOMPARE needs matching types.
        QCOMPARE(installedFile.size(), file[QStringLiteral("size")].toInteger());
    }
}

void InstallTest::compressedDocumentsAreReproducible_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("manual page") << QStringLiteral("share/man/man1/kel.1.gz");
    QTest::newRow("changelog") << QStringLiteral("share/doc/kel/changelog.gz");
}

// gzip -9n, as Debian asks: no file name and no date in the header, so that the same sources give
// the same package.
void InstallTest::compressedDocumentsAreReproducible() {
    QFETCH(QString, path);
    QFile file(installed(path));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The fixed part of a gzip header is ten bytes: three for the format, one of flags, four for
    // the time, one for the compression level and one for the system. The offsets below follow
    // that order.
    const QByteArray header = file.read(10);
    QCOMPARE(header.size(), 10);
    QCOMPARE(header.left(3), QByteArray("\x1f\x8b\x08")); // gzip, deflate
    // Bit 3 of the flags says that a file name follows the header. Flags of 0x08 would fail the
    // check, while 0x00 passes.
    const char nameFlag = 0x08;
    QVERIFY2((header.at(3) & nameFlag) == 0, "the original file name is stored");
    QCOMPARE(header.mid(4, 4), QByteArray(4, '\0')); // no modification time
    QCOMPARE(header.at(8), '\x02');                  // best compression
}

void InstallTest::manualPageReadsWithoutWarnings() {
    TemporaryHome home;
    // The -l option reads the given file instead of searching the installed manuals, and -E fixes
    // the output encoding whatever the locale is.
    const ProcessResult result =
        runProcess(QStringLiteral("man"),
                   {QStringLiteral("--warnings"), QStringLiteral("-E"), QStringLiteral("UTF-8"),
                    QStringLiteral("-l"), installed(QStringLiteral("share/man/man1/kel.1.gz"))},
                   home);
    QVERIFY2(result.finished, "man did not run");
    QVERIFY2(result.exitCode == 0, result.standardError.constData());
    // Formatting warnings go to standard error and need not change the exit code, so the stream
    // itself has to be empty.
    QVERIFY2(result.standardError.isEmpty(), result.standardError.constData());
    // Shows that the page was really rendered, as an empty page would give no warnings either.
    QVERIFY(result.standardOutput.contains("--quit-after-first-frame"));
}

// Every option kel's usage lists is in the manual page, as roff writes it (\-\-content\-url).
void InstallTest::manualPageNamesEveryOption() {
    TemporaryHome home;
    const ProcessResult help =
        runProcess(installed(QStringLiteral("bin/kel")), {QStringLiteral("--help")}, home);
    QVERIFY(help.finished);
    QCOMPARE(help.exitCode, 0);
    // Unpacks to standard output, which leaves the installed file in place for the other cases.
    const ProcessResult page = runProcess(
        QStringLiteral("gzip"),
        {QStringLiteral("-dc"), installed(QStringLiteral("share/man/man1/kel.1.gz"))}, home);
    QVERIFY(page.finished);
    QCOMPARE(page.exitCode, 0);
    const QString source = QString::fromUtf8(page.standardOutput);

    // The lookbehind refuses a hyphen that follows a word character or another hyphen, so
    // "first-frame" in running text gives no match, while "--content-url" is taken whole. Short
    // options such as -h match too.
    const QRegularExpression option(QStringLiteral("(?<![\\w-])--?[a-z][a-z-]*"));
    QStringList options;
    for (const QRegularExpressionMatch& match :
         option.globalMatch(QString::fromUtf8(help.standardOutput)))
        options << match.captured();
    // Makes sure the pattern found options at all; with an empty list the loop below would pass
    // without a single check.
    QVERIFY2(options.contains(QStringLiteral("--content-url")), help.standardOutput.constData());
    for (const QString& name : std::as_const(options)) {
        QString roff = name;
        // The literal is a backslash and a hyphen. An option listed twice in the usage is simply
        // looked up twice.
        roff.replace(QLatin1Char('-'), QStringLiteral("\\-"));
        QVERIFY2(source.contains(roff), qPrintable(name + QStringLiteral(" is not in kel.1")));
    }
}

void InstallTest::runsFromTheMovedInstall() {
    TemporaryHome home;
    const QString kel = installed(QStringLiteral("bin/kel"));
    const ProcessResult version = runProcess(kel, {QStringLiteral("--version")}, home);
    QVERIFY(version.finished);
    QCOMPARE(version.exitCode, 0);
    // Compares the whole output, so an extra line fails too. The expected version comes from the
    // build, while the program has to find its own in the moved install.
    QCOMPARE(QString::fromUtf8(version.standardOutput),
             QStringLiteral("Kel ") + buildBundleVersion() + QLatin1Char('\n'));

    const ProcessResult smoke = runProcess(kel, {QStringLiteral("--quit-after-first-frame")}, home);
    QVERIFY(smoke.finished);
    QVERIFY2(smoke.exitCode == 0, smoke.standardError.constData());
    // An exit code of 0 is not enough: a mention of kel.ui on standard error fails the case as
    // well.
    QVERIFY2(!smoke.standardError.contains("kel.ui"), smoke.standardError.constData());
}

// With the installed Info.json gone, the moved Kel must fail, naming where it looked: nothing of
// the build tree stands in for the install.
void InstallTest::readsTheInstalledBundleOnly() {
    TemporaryHome home;
    const QString info = installed(QStringLiteral("share/kel/Info.json"));
    QVERIFY(QFile::rename(info, info + QStringLiteral(".away")));
    const ProcessResult result =
        runProcess(installed(QStringLiteral("bin/kel")), {QStringLiteral("--version")}, home);
    // Put back before the result is judged, because a failing QVERIFY returns at once and would
    // leave the shared install without its Info.json.
    QVERIFY(QFile::rename(info + QStringLiteral(".away"), info));
    QVERIFY(result.finished);
    // The same command exits with 0 in runsFromTheMovedInstall, so the missing file is what makes
    // the difference.
    QCOMPARE(result.exitCode, 1);
    // cleanPath drops the slash at the end of m_root, so the search is for the plain folder name,
    // however the reported path goes on.
    QVERIFY2(result.standardError.contains(QDir::cleanPath(m_root).toUtf8()),
             result.standardError.constData());
}

// The test itself opens no window and QImage needs no GUI application, so a QCoreApplication is
// enough; kel runs as a process of its own.
QTEST_GUILESS_MAIN(InstallTest)
#include "InstallTest.moc"
