/*
 * Checks how Bundle looks up resources and reads Info.json, first inside this process and then by
 * running kel as a separate program. The resource rows share one folder filled by initTestCase,
 * while the info dictionary tests make a fresh folder for each row. The rows of bad Info.json
 * files are used twice: once to check the Error that loadMainBundle returns, and once to check
 * that kel prints the problem and exits. The last two tests read the version kel prints, to show
 * which bundle it found beside a copied executable and in an installed tree.
 */
#include "platform/foundation/Bundle.h"
#include "platform/foundation/BundleErrors.h"

#include "support/Subprocess.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Creates missing parent folders first, so callers can name paths such as Resources/Info.json in
// an empty folder. Truncating means a second write to the same path replaces the first. The file
// is flushed and closed when it goes out of scope.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    file.write(bytes);
}

// A copy of kel in a folder of its own, with `Resources/Info.json` holding the given bytes (none
// when null): the bundle is looked for next to the executable.
QString copyKelWithInfo(const QTemporaryDir& folder, const QByteArray& info) {
    const QString executable = folder.filePath(QStringLiteral("kel"));
    // An empty path tells the caller that the copy failed, since the checking macros that return
    // nothing cannot be used in a function that returns a value.
    if (!QFile::copy(kelExecutable(), executable))
        return {};
    // Null and empty differ here: a null array leaves Info.json out, while an empty one writes a
    // file of no bytes.
    if (!info.isNull())
        writeFile(folder.filePath(QStringLiteral("Resources/Info.json")), info);
    return executable;
}
} // namespace

class BundleTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void findsPlainNamesInItsOwnFolderOnly_data();
    void findsPlainNamesInItsOwnFolderOnly();
    void infoDictionaryTellsTextFromOtherValuesAndAbsent_data();
    void infoDictionaryTellsTextFromOtherValuesAndAbsent();
    void badInfoDictionaryIsDescribedOnOneLine_data();
    void badInfoDictionaryIsDescribedOnOneLine();
    void kelStopsOnABadInfoDictionary_data();
    void kelStopsOnABadInfoDictionary();
    void kelFindsTheBundleNextToItsExecutable();
    void installedKelFindsItsBundle();

private:
    // Lives as long as the test object, so the files written once by initTestCase serve each
    // resource row, and the folder is removed at the end.
    QTemporaryDir m_bundle;
};

// Lays out the files the resource rows ask for, including some that exist but must not be found.
// With those present, an empty result shows that the name was refused, not merely that nothing was
// there.
void BundleTest::initTestCase() {
    QVERIFY(m_bundle.isValid());
    writeFile(m_bundle.filePath(QStringLiteral("LaunchScreen.svg")), "<svg/>");
    writeFile(m_bundle.filePath(QStringLiteral("README")), "no extension");
    writeFile(m_bundle.filePath(QStringLiteral("KelChapter1.sample.mp4")), "dots in the name");
    writeFile(m_bundle.filePath(QStringLiteral(".svg")), "only an extension");
    writeFile(m_bundle.filePath(QStringLiteral("images/Inside.svg")), "in a subfolder");
    QDir().mkpath(m_bundle.filePath(QStringLiteral("storyboards")));
    // Lands beside the bundle folder, in its parent, as the target for the rows that try to climb
    // out.
    writeFile(QDir(m_bundle.path()).absoluteFilePath(QStringLiteral("../Outside.svg")), "outside");
}

void BundleTest::findsPlainNamesInItsOwnFolderOnly_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("found"); // file name in the bundle, empty when none
    QTest::newRow("name and type") << QStringLiteral("LaunchScreen") << QStringLiteral("svg")
                                   << QStringLiteral("LaunchScreen.svg");
    QTest::newRow("dots in the name")
        << QStringLiteral("KelChapter1.sample") << QStringLiteral("mp4")
        << QStringLiteral("KelChapter1.sample.mp4");
    QTest::newRow("empty type: the name as it stands")
        << QStringLiteral("README") << QString() << QStringLiteral("README");
    // LaunchScreen.svg exists, but asking for LaunchScreen with no type must not guess the
    // extension.
    QTest::newRow("empty type does not add an extension")
        << QStringLiteral("LaunchScreen") << QString() << QString();
    QTest::newRow("missing file") << QStringLiteral("KelChapter2") << QStringLiteral("mp4")
                                  << QString();
    QTest::newRow("wrong type") << QStringLiteral("LaunchScreen") << QStringLiteral("png")
                                << QString();
    QTest::newRow("empty name, though .svg exists")
        << QString() << QStringLiteral("svg") << QString();
    QTest::newRow("subfolder path")
        << QStringLiteral("images/Inside") << QStringLiteral("svg") << QString();
    // Only the bundle's own folder is looked in: images/Inside.svg is not found by its bare name.
    QTest::newRow("file of a subfolder by its name")
        << QStringLiteral("Inside") << QStringLiteral("svg") << QString();
    QTest::newRow("parent folder")
        << QStringLiteral("../Outside") << QStringLiteral("svg") << QString();
    QTest::newRow("backslash") << QStringLiteral("..\\Outside") << QStringLiteral("svg")
                               << QString();
    // Joined with a dot this gives Outside.svg/../../Outside.svg, which tidies up to
    // ../Outside.svg, a file that exists. Checking the name alone would let it through, so the
    // type has to be checked too.
    QTest::newRow("separator in the type")
        << QStringLiteral("Outside") << QStringLiteral("svg/../../Outside.svg") << QString();
    // The path leads to a file that really is in the bundle, yet it is refused because a name may
    // not be a path. m_bundle can be used here because initTestCase runs before the data
    // functions.
    QTest::newRow("absolute path")
        << m_bundle.filePath(QStringLiteral("LaunchScreen")) << QStringLiteral("svg") << QString();
    QTest::newRow("a folder is not a file")
        << QStringLiteral("storyboards") << QString() << QString();
}

void BundleTest::findsPlainNamesInItsOwnFolderOnly() {
    QFETCH(QString, name);
    QFETCH(QString, type);
    QFETCH(QString, found);
    const Bundle bundle(m_bundle.path());
    const std::optional<QString> path = bundle.pathForResource(name, type);
    const std::optional<QUrl> url = bundle.URLForResource(name, type);
    // Both lookups must agree: either neither finds the file, or the path and the URL name the
    // same one.
    if (found.isEmpty()) {
        QCOMPARE(path, std::nullopt);
        QCOMPARE(url, std::nullopt);
        return;
    }
    QCOMPARE(path, m_bundle.filePath(found));
    QCOMPARE(url, QUrl::fromLocalFile(m_bundle.filePath(found)));
}

// Separates three outcomes: a key with text, a key with some other value, and no key. Empty text
// still counts as text, and a JSON null still counts as present.
void BundleTest::infoDictionaryTellsTextFromOtherValuesAndAbsent_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("present");
    QTest::addColumn<bool>("isText");
    QTest::newRow("text") << QStringLiteral("CFBundleVersion") << true << true;
    QTest::newRow("empty text") << QStringLiteral("emptyText") << true << true;
    QTest::newRow("number") << QStringLiteral("number") << true << false;
    QTest::newRow("boolean") << QStringLiteral("boolean") << true << false;
    QTest::newRow("null") << QStringLiteral("null") << true << false;
    QTest::newRow("list") << QStringLiteral("list") << true << false;
    QTest::newRow("absent") << QStringLiteral("CFBundleShortVersionString") << false << false;
    QTest::newRow("keys are exact") << QStringLiteral("cfbundleversion") << false << false;
}

void BundleTest::infoDictionaryTellsTextFromOtherValuesAndAbsent() {
    QFETCH(QString, key);
    QFETCH(bool, present);
    QFETCH(bool, isText);
    QTemporaryDir folder;
    writeFile(folder.filePath(QStringLiteral("Info.json")),
              R"({"CFBundleVersion": "1.0", "emptyText": "", "number": 1.0, "boolean": true,
                  "null": null, "list": ["1.0"]})");
    // Success is reported as no error. The call also replaces what mainBundle returns for the
    // whole process, so each row loads its own folder before asking for a key.
    QCOMPARE(Bundle::loadMainBundle(folder.path()), std::nullopt);
    const QVariant value = Bundle::mainBundle().objectForInfoDictionaryKey(key);
    // An invalid QVariant means the key is absent, so the JSON null has to come back as a valid
    // QVariant that is not a string.
    QCOMPARE(value.isValid(), present);
    QCOMPARE(value.typeId() == QMetaType::QString, isText);
    QCOMPARE(Bundle::mainBundle().bundlePath(), folder.path());
}

// Each row pairs the bytes of Info.json with a phrase the description must contain and the code
// the error must carry. kelStopsOnABadInfoDictionary runs on these rows as well, so a row added
// here also starts kel once more.
void BundleTest::badInfoDictionaryIsDescribedOnOneLine_data() {
    QTest::addColumn<QByteArray>("info"); // null: no Info.json at all
    QTest::addColumn<QString>("problem");
    QTest::addColumn<qint64>("code");
    QTest::newRow("missing") << QByteArray() << QStringLiteral("cannot be read")
                             << qint64(BundleErrors::InfoUnreadable);
    // An empty but not null array: the file exists with no bytes, so the fault is in its JSON and
    // not in reading it.
    QTest::newRow("empty") << QByteArray("") << QStringLiteral("not valid JSON")
                           << qint64(BundleErrors::InfoNotJSON);
    QTest::newRow("cut off") << QByteArray(R"({"CFBundleVersion": "1.)")
                             << QStringLiteral("not valid JSON")
                             << qint64(BundleErrors::InfoNotJSON);
    // The length is given because the last two bytes are zeros, which would be lost if the array
    // were built from a plain C string.
    QTest::newRow("garbage") << QByteArray("\x89PNG\r\n\x1a\n\0\0", 10)
                             << QStringLiteral("not valid JSON")
                             << qint64(BundleErrors::InfoNotJSON);
    // This is valid JSON, but its top level is an array, which gets a code of its own.
    QTest::newRow("a list") << QByteArray(R"(["CFBundleVersion"])")
                            << QStringLiteral("not a JSON object")
                            << qint64(BundleErrors::InfoNotObject);
}

void BundleTest::badInfoDictionaryIsDescribedOnOneLine() {
    QFETCH(QByteArray, info);
    QFETCH(QString, problem);
    QFETCH(qint64, code);
    QTemporaryDir folder;
    if (!info.isNull())
        writeFile(folder.filePath(QStringLiteral("Info.json")), info);
    const std::optional<Error> error = Bundle::loadMainBundle(folder.path());
    QVERIFY(error);
    QCOMPARE(error->domain(), BundleErrors::domain);
    QCOMPARE(error->code(), code);
    const QString& description = error->localizedDescription();
    // The description has to open with the full path of the file, then a colon and a space, so
    // that a reader knows which file to mend.
    QVERIFY2(
        description.startsWith(folder.filePath(QStringLiteral("Info.json")) + QStringLiteral(": ")),
        qPrintable(description));
    QVERIFY2(description.contains(problem), qPrintable(description));
    // kel's error output is expected to be a single line, which a line break in here would split.
    QVERIFY(!description.contains(QLatin1Char('\n')));
}

void BundleTest::kelStopsOnABadInfoDictionary_data() {
    // Reuses the columns and rows as they are; the test below simply does not fetch the code
    // column.
    badInfoDictionaryIsDescribedOnOneLine_data();
}

void BundleTest::kelStopsOnABadInfoDictionary() {
    QFETCH(QByteArray, info);
    QFETCH(QString, problem);
    TemporaryHome home;
    QTemporaryDir folder;
    const QString kel = copyKelWithInfo(folder, info);
    QVERIFY(!kel.isEmpty());
    // The temporary home keeps the child's settings apart from the user's, and lets the test look
    // for a Kel.conf afterwards.
    const ProcessResult result = runProcess(kel, {}, home);
    QVERIFY(result.finished);
    QCOMPARE(result.exitCode, 1);
    // The complaint belongs on standard error alone, so nothing may appear on standard output.
    QCOMPARE(result.standardOutput, QByteArray());
    const QStringList lines = result.errorLines();
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().contains(folder.filePath(QStringLiteral("Resources/Info.json"))),
             qPrintable(lines.first()));
    QVERIFY2(lines.first().contains(problem), qPrintable(lines.first()));
    QVERIFY(!QFile::exists(home.configPath() + QStringLiteral("/Kel/Kel.conf"))); // not launched
}

void BundleTest::kelFindsTheBundleNextToItsExecutable() {
    TemporaryHome home;
    QTemporaryDir folder;
    // The version is made up for this test, so seeing it printed shows that the copy read the
    // Info.json in its own folder.
    const QString kel = copyKelWithInfo(folder, R"({"CFBundleVersion": "9.8.7-copy"})");
    const ProcessResult result = runProcess(kel, {QStringLiteral("--version")}, home);
    QVERIFY(result.finished);
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.standardOutput, QByteArray("Kel 9.8.7-copy\n"));
}

void BundleTest::installedKelFindsItsBundle() {
    TemporaryHome home;
    QTemporaryDir prefix;
    // Installs the built tree under a temporary prefix, so that kel runs from bin while its bundle
    // lies in share/kel, not in a folder beside the executable.
    const ProcessResult install =
        runProcess(QStringLiteral(KEL_TEST_CMAKE_COMMAND),
                   {QStringLiteral("--install"), QStringLiteral(KEL_TEST_BINARY_DIR),
                    QStringLiteral("--prefix"), prefix.path()},
                   home);
    QVERIFY2(install.finished && install.exitCode == 0, install.standardError.constData());
    QVERIFY(QFile::exists(prefix.filePath(QStringLiteral("share/kel/Info.json"))));
    const ProcessResult result =
        runProcess(prefix.filePath(QStringLiteral("bin/kel")), {QStringLiteral("--version")}, home);
    QVERIFY(result.finished);
    QCOMPARE(result.exitCode, 0);
    // With an empty version the comparison below would accept a kel that printed no version at
    // all.
    QVERIFY(!buildBundleVersion().isEmpty());
    QCOMPARE(QString::fromUtf8(result.standardOutput),
             QStringLiteral("Kel ") + buildBundleVersion() + QLatin1Char('\n'));
}

QTEST_GUILESS_MAIN(BundleTest)
#include "BundleTest.moc"
