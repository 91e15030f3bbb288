/*
 * Checks how a shared module is found and loaded: which paths are candidates and in what order,
 * which of them is taken, and what is reported when it yields nothing usable. candidates() builds
 * the list of paths, resolve() takes the first that exists and looks up the factory in it, and
 * make() goes one step further and calls the factory. The tests work with a real module from the
 * build, a text file posing as a library, and paths in a temporary folder where nothing exists.
 */
#include "platform/foundation/SharedModule.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// What the test module's factory makes: nothing.
struct NoEngine {
    // make() is given no factory name as an argument, so the engine type carries it, together with
    // the factory's signature.
    static constexpr const char* factoryName = "kelMakeNoEngine";
    using Factory = NoEngine* (*)();
};

const QString what = QStringLiteral("test module");
const QString module = QStringLiteral(KEL_TEST_NO_ENGINE_MODULE);

// The whole of a failure text: `text`, then what matches `rest`.
QRegularExpression failureText(const QString& text, const QString& rest = QString()) {
    // The text is escaped because paths contain dots, while `rest` is used as a pattern. With both
    // empty the result is ^$, which matches only an empty failure, as expected on success.
    return QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(text) + rest +
                              QLatin1Char('$'));
}
} // namespace

class SharedModuleTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void candidatesAreInOrderAndEachOnce_data();
    void candidatesAreInOrderAndEachOnce();
    void theFirstCandidateThatExistsIsTheOneLoaded_data();
    void theFirstCandidateThatExistsIsTheOneLoaded();
    void aFactoryThatMakesNothingIsAFailure();

private:
    // Only forms a path in the temporary folder; no file is created there.
    QString missing(const QString& name) const { return m_folder.filePath(name); }

    QTemporaryDir m_folder;
    QString m_notALibrary;
};

// Makes a file that exists but is no library, so looking for it succeeds and loading it fails. It
// is closed, and so written out, when the local QFile goes out of scope.
void SharedModuleTest::initTestCase() {
    QVERIFY(m_folder.isValid());
    m_notALibrary = m_folder.filePath(QStringLiteral("text.so"));
    QFile text(m_notALibrary);
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("not a shared object\n");
}

void SharedModuleTest::candidatesAreInOrderAndEachOnce_data() {
    QTest::addColumn<QString>("installDir");
    QTest::addColumn<QString>("buildPath");
    QTest::addColumn<QStringList>("candidates");
    const QString executableDir = QCoreApplication::applicationDirPath();
    const QFileInfo executableFolder(executableDir);
    const QString beside = executableDir + QStringLiteral("/m.so");
    // path() drops the last folder: for an executable in /x/bin this gives /x/lib/kel/m.so.
    const QString installed = executableFolder.path() + QStringLiteral("/lib/kel/m.so");
    const QString build = QStringLiteral("/build/m.so");
    const QString lib = QStringLiteral("lib/kel");
    QTest::newRow("no build path") << lib << QString() << QStringList{beside, installed};
    QTest::newRow("the build tree's last") << lib << build << QStringList{beside, installed, build};
    // The build path equals the first candidate, so it is dropped and the earlier place in the
    // order stays.
    QTest::newRow("the build tree's beside the executable")
        << lib << beside << QStringList{beside, installed};
    // The install folder has the name of the executable's own folder: with /x/bin it leads to
    // /x/bin/m.so again, which is listed once.
    QTest::newRow("installed beside the executable")
        << executableFolder.fileName() << build << QStringList{beside, build};
}

// The install folder is found from the executable's parent, with no ".." left in the path: the
// same module is never a candidate twice.
void SharedModuleTest::candidatesAreInOrderAndEachOnce() {
    QFETCH(QString, installDir);
    QFETCH(QString, buildPath);
    QFETCH(QStringList, candidates);
    QCOMPARE(SharedModule::candidates(QStringLiteral("m.so"), installDir, buildPath), candidates);
}

void SharedModuleTest::theFirstCandidateThatExistsIsTheOneLoaded_data() {
    QTest::addColumn<QStringList>("candidates");
    QTest::addColumn<QByteArray>("factoryName");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("resolved");
    QTest::addColumn<QRegularExpression>("failure");
    const QString first = missing(QStringLiteral("first.so"));
    const QString second = missing(QStringLiteral("second.so"));
    QTest::newRow("missing ones passed over")
        << QStringList{first, module} << QByteArray("kelMakeNoEngine") << module << true
        << failureText(QString());
    // The path stays empty because no candidate was chosen; the failure lists all of them in
    // order.
    QTest::newRow("none exists: every one named")
        << QStringList{first, second} << QByteArray("kelMakeNoEngine") << QString() << false
        << failureText(QStringLiteral("no test module at %1, %2").arg(first, second));
    // The first that exists is the module: a later one is never tried in its stead.
    QTest::newRow("the first that exists cannot be loaded")
        << QStringList{first, m_notALibrary, module} << QByteArray("kelMakeNoEngine")
        << m_notALibrary << false
        << failureText(QStringLiteral("cannot load the test module %1: ").arg(m_notALibrary),
                       QStringLiteral(".+"));
    // The module itself loads, so its path is reported even though there is no factory to return.
    QTest::newRow("no such factory")
        << QStringList{module} << QByteArray("kelMakeSomethingElse") << module << false
        << failureText(
               QStringLiteral("cannot load the test module %1: it has no kelMakeSomethingElse()")
                   .arg(module));
}

// A failure names the module and its path, and says why: the loader's own error where it could
// not load it.
void SharedModuleTest::theFirstCandidateThatExistsIsTheOneLoaded() {
    QFETCH(QStringList, candidates);
    QFETCH(QByteArray, factoryName);
    QFETCH(QString, path);
    QFETCH(bool, resolved);
    QFETCH(QRegularExpression, failure);
    const SharedModule::Resolved found =
        SharedModule::resolve(candidates, factoryName.constData(), what);
    QCOMPARE(found.path, path);
    QCOMPARE(found.factory != nullptr, resolved);
    QVERIFY2(failure.match(found.failure).hasMatch(), qPrintable(found.failure));
}

void SharedModuleTest::aFactoryThatMakesNothingIsAFailure() {
    // The factory is found and called but returns null, which has to count as a failure and not as
    // a null engine without a reason.
    const SharedModule::Made<NoEngine> made = SharedModule::make<NoEngine>({module}, what);
    QVERIFY(!made.engine);
    QCOMPARE(made.path, module);
    QCOMPARE(made.failure,
             QStringLiteral("cannot load the test module %1: it made no engine").arg(module));
}

QTEST_GUILESS_MAIN(SharedModuleTest)
#include "SharedModuleTest.moc"
