/*
 * Checks the text Console prints and when it arrives. The first test captures lines inside this
 * process with a ConsoleRecorder; the second starts a helper program and reads its standard output
 * through a real pipe, because buffering shows only there.
 */
#include "platform/foundation/Console.h"

#include "support/Subprocess.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <QtTest>

class ConsoleTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void linesTakeThePlainOrDebugForm_data();
    void linesTakeThePlainOrDebugForm();
    void eachLineReachesAPipeAtOnce();
};

void ConsoleTest::linesTakeThePlainOrDebugForm_data() {
    QTest::addColumn<bool>("debugForm");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("line");
    QTest::newRow("plain") << false << QStringLiteral("Ok Button Pressed")
                           << QStringLiteral("Ok Button Pressed");
    QTest::newRow("debug") << true << QStringLiteral("KelChapter2")
                           << QStringLiteral("\"KelChapter2\"");
    QTest::newRow("debug, empty") << true << QString() << QStringLiteral("\"\"");
    // Quotes are put round the text without escaping those inside, so say "hi" becomes "say "hi"".
    QTest::newRow("debug keeps inner quotes")
        << true << QStringLiteral("say \"hi\"") << QStringLiteral("\"say \"hi\"\"");
}

void ConsoleTest::linesTakeThePlainOrDebugForm() {
    QFETCH(bool, debugForm);
    QFETCH(QString, text);
    QFETCH(QString, line);
    // Has to exist before anything is printed, to catch the line.
    ConsoleRecorder recorder;
    if (debugForm)
        Console::printDebug(text);
    else
        Console::print(text);
    QCOMPARE(recorder.lines(), QStringList{line});
}

// Standard output to a pipe is fully buffered unless flushed: the lines must arrive while the
// writer still runs (it waits for its standard input to close).
void ConsoleTest::eachLineReachesAPipeAtOnce() {
    TemporaryHome home;
    QProcess writer;
    writer.setProcessEnvironment(childEnvironment(home));
    writer.start(testHelperExecutable(), {QStringLiteral("console-lines")});
    QVERIFY(writer.waitForStarted());
    QStringList lines;
    while (lines.size() < 3) {
        // One read may bring several lines, so waiting is needed only when no complete line is
        // already buffered.
        if (!writer.canReadLine())
            QVERIFY2(writer.waitForReadyRead(30000), "no line came before the writer ended");
        while (writer.canReadLine())
            lines.append(QString::fromUtf8(writer.readLine()));
    }
    // Shows that the lines did not arrive merely because the writer's exit flushed them.
    QCOMPARE(writer.state(), QProcess::Running);
    QCOMPARE(lines, (QStringList{QStringLiteral("plain line\n"), QStringLiteral("\"debug line\"\n"),
                                 QStringLiteral("Ökologie ✓\n")}));
    // Ends the writer's standard input, which is what it waits for; without this waitForFinished
    // would run out of time.
    writer.closeWriteChannel();
    QVERIFY(writer.waitForFinished());
    QCOMPARE(writer.exitCode(), 0);
    QCOMPARE(writer.readAllStandardError(), QByteArray());
}

QTEST_GUILESS_MAIN(ConsoleTest)
#include "ConsoleTest.moc"
