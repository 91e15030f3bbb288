/*
 * Tests the command line at two levels. The first two tests call CommandLine::parse directly and
 * look at which alternative of the returned variant they get: the options to run with, or an Exit
 * with a code and a text. The last one starts the real program and checks that the same answers
 * reach the right output stream and exit code. Help and version end with 0, bad input with 2, and
 * the usage text has to name every option in one shared list.
 */
#include "platform/ui/CommandLine.h"

#include "support/Subprocess.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {
// Spelled as the usage prints them, value name included, since the tests search the printed text
// for each entry. An option added to the program is checked in the usage only once it is listed
// here.
const QStringList allOptions = {
    QStringLiteral("--help"), QStringLiteral("--version"), QStringLiteral("--content-url <URL>"),
    QStringLiteral("--fullscreen"), QStringLiteral("--quit-after-first-frame")};

} // namespace

class CommandLineTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsTheOptions_data();
    void readsTheOptions();
    void endsTheProcessWhenItMust_data();
    void endsTheProcessWhenItMust();
    void kelAnswersHelpVersionAndBadOptions_data();
    void kelAnswersHelpVersionAndBadOptions();
};

void CommandLineTest::readsTheOptions_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QUrl>("contentURL");
    QTest::addColumn<bool>("fullscreen");
    QTest::addColumn<bool>("quitAfterFirstFrame");
    // With no arguments the content URL is an empty QUrl and both switches are off; the other rows
    // change only what their arguments name.
    QTest::newRow("none") << QStringList() << QUrl() << false << false;
    QTest::newRow("full screen") << QStringList{QStringLiteral("--fullscreen")} << QUrl() << true
                                 << false;
    QTest::newRow("quit after the first frame")
        << QStringList{QStringLiteral("--quit-after-first-frame")} << QUrl() << false << true;
    QTest::newRow("content URL") << QStringList{QStringLiteral("--content-url"),
                                                QStringLiteral("https://cdn.example.org/kel")}
                                 << QUrl(QStringLiteral("https://cdn.example.org/kel")) << false
                                 << false;
    QTest::newRow("content folder, relative to where kel runs")
        << QStringList{QStringLiteral("--content-url=packs"), QStringLiteral("--fullscreen")}
        << QUrl::fromLocalFile(QDir::current().absoluteFilePath(QStringLiteral("packs"))) << true
        << false;
}

void CommandLineTest::readsTheOptions() {
    QFETCH(QStringList, arguments);
    QFETCH(QUrl, contentURL);
    QFETCH(bool, fullscreen);
    QFETCH(bool, quitAfterFirstFrame);
    // The program's name goes first, as in a real argument list, so the row's own arguments start
    // at index 1. The version given here shows up in no row.
    const auto parsed =
        CommandLine::parse(QStringList{QStringLiteral("kel")} + arguments, QStringLiteral("1.0"));
    // QFAIL returns from the test, so the options below are not touched when parse answered with
    // an Exit; its text says why.
    if (const auto* exit = std::get_if<CommandLine::Exit>(&parsed))
        QFAIL(qPrintable(exit->text));
    const auto* options = std::get_if<CommandLine>(&parsed);
    QCOMPARE(options->contentURL, contentURL);
    QCOMPARE(options->fullscreen, fullscreen);
    QCOMPARE(options->quitAfterFirstFrame, quitAfterFirstFrame);
}

void CommandLineTest::endsTheProcessWhenItMust_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("code");
    // Without usage this is the whole text, not just its start.
    QTest::addColumn<QString>("start"); // of the text; the usage names the running program
    QTest::addColumn<bool>("withUsage");
    QTest::newRow("help") << QStringList{QStringLiteral("--help")} << 0 << QStringLiteral("Usage: ")
                          << true;
    QTest::newRow("h") << QStringList{QStringLiteral("-h")} << 0 << QStringLiteral("Usage: ")
                       << true;
    QTest::newRow("version") << QStringList{QStringLiteral("--version")} << 0
                             << QStringLiteral("Kel 2.1.0\n") << false;
    QTest::newRow("v") << QStringList{QStringLiteral("-v")} << 0 << QStringLiteral("Kel 2.1.0\n")
                       << false;
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--bogus")} << 2
                                    << QStringLiteral("Unknown option 'bogus'.\nUsage: ") << true;
    // Errors are looked for before help is answered: a mistyped option beside --help still gives
    // code 2, with the usage after the message.
    QTest::newRow("unknown option wins over help")
        << QStringList{QStringLiteral("--help"), QStringLiteral("--bogus")} << 2
        << QStringLiteral("Unknown option 'bogus'.\nUsage: ") << true;
    QTest::newRow("content URL without its value")
        << QStringList{QStringLiteral("--content-url")} << 2
        << QStringLiteral("Missing value after '--content-url'.\nUsage: ") << true;
    QTest::newRow("content URL of another scheme")
        << QStringList{QStringLiteral("--content-url"), QStringLiteral("ftp://127.0.0.1/packs")}
        << 2 << QStringLiteral("Not a content URL: 'ftp://127.0.0.1/packs' ") << true;
    // The space in the host makes the URL invalid although its scheme is http, so checking the
    // scheme alone would let it through.
    QTest::newRow("content URL that is no URL")
        << QStringList{QStringLiteral("--content-url=http://exa mple.org")} << 2
        << QStringLiteral("Not a content URL: 'http://exa mple.org' ") << true;
    // An empty value differs from a missing one: the option is there and has a value, which is
    // then refused as a URL.
    QTest::newRow("empty content URL") << QStringList{QStringLiteral("--content-url=")} << 2
                                       << QStringLiteral("Not a content URL: '' ") << true;
    QTest::newRow("bad content URL wins over help")
        << QStringList{QStringLiteral("--help"), QStringLiteral("--content-url=gopher://x")} << 2
        << QStringLiteral("Not a content URL: 'gopher://x' ") << true;
    QTest::newRow("stray argument")
        << QStringList{QStringLiteral("story")} << 2
        << QStringLiteral("Unexpected argument: story\nUsage: ") << true;
}

void CommandLineTest::endsTheProcessWhenItMust() {
    QFETCH(QStringList, arguments);
    QFETCH(int, code);
    QFETCH(QString, start);
    QFETCH(bool, withUsage);
    // This version is what the two version rows expect back, as "Kel 2.1.0" and a newline.
    const auto parsed =
        CommandLine::parse(QStringList{QStringLiteral("kel")} + arguments, QStringLiteral("2.1.0"));
    const auto* exit = std::get_if<CommandLine::Exit>(&parsed);
    QVERIFY(exit);
    QCOMPARE(exit->code, code);
    QVERIFY2(exit->text.startsWith(start), qPrintable(exit->text));
    QVERIFY(exit->text.endsWith(QLatin1Char('\n')));
    // The version answer has to match to the last character, so nothing may follow it; the texts
    // with usage are compared by their start, then searched for each option.
    if (!withUsage) {
        QCOMPARE(exit->text, start);
        return;
    }
    for (const QString& option : allOptions)
        QVERIFY2(exit->text.contains(option), qPrintable(option));
}

void CommandLineTest::kelAnswersHelpVersionAndBadOptions_data() {
    QTest::addColumn<QString>("argument");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("output"); // the start of standard output, or of standard error
    QTest::newRow("help") << QStringLiteral("--help") << 0 << QStringLiteral("Usage: ");
    // The expected version comes from the build's bundle, not from a constant, so this row need
    // not change with a release.
    QTest::newRow("version") << QStringLiteral("--version") << 0
                             << QStringLiteral("Kel ") + buildBundleVersion() + QLatin1Char('\n');
    QTest::newRow("unknown option") << QStringLiteral("--no-such-option") << 2
                                    << QStringLiteral("Unknown option 'no-such-option'.\nUsage: ");
    QTest::newRow("content URL of another scheme")
        << QStringLiteral("--content-url=ftp://127.0.0.1/packs") << 2
        << QStringLiteral("Not a content URL: 'ftp://127.0.0.1/packs' ");
}

void CommandLineTest::kelAnswersHelpVersionAndBadOptions() {
    QFETCH(QString, argument);
    QFETCH(int, code);
    QFETCH(QString, output);
    // Were the bundle's version empty, the version row would expect "Kel " and a newline, and a
    // program that printed no version could pass.
    QVERIFY(!buildBundleVersion().isEmpty());
    TemporaryHome home;
    const ProcessResult result = runProcess(kelExecutable(), {argument}, home);
    QVERIFY(result.finished);
    QCOMPARE(result.exitCode, code);
    // Answers asked for belong on standard output and complaints on standard error. The other
    // stream has to stay empty, so code 2 with anything on standard output fails.
    const QString printed =
        QString::fromUtf8(code == 0 ? result.standardOutput : result.standardError);
    const QByteArray silent = code == 0 ? result.standardError : result.standardOutput;
    QVERIFY2(printed.startsWith(output), qPrintable(printed));
    QCOMPARE(silent, QByteArray());
    if (argument != QLatin1String("--version")) {
        for (const QString& option : allOptions)
            QVERIFY2(printed.contains(option), qPrintable(option));
    }
    // The home is new for each row, so a settings file in it could only come from this run.
    QVERIFY(!QFile::exists(home.configPath() + QStringLiteral("/Kel/Kel.conf"))); // no launch
}

QTEST_GUILESS_MAIN(CommandLineTest)
#include "CommandLineTest.moc"
