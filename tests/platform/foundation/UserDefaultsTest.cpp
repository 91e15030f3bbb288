/*
 * Runs the settings store against real files, each test in a temporary home of its own. Values are
 * set and read in this process, by a helper program, or planted as raw bytes in the settings file,
 * and then checked both through the store and on disk. Reads must see a set value at once, while
 * the file itself is compared only after synchronize() or after the writing process has ended. The
 * later tests cover what the store does with files it cannot use, with a writer killed halfway and
 * with a lock that somebody else holds or left behind.
 */
#include "platform/foundation/UserDefaults.h"

#include "support/FileSystemEvents.h"
#include "support/Subprocess.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QtTest>

#include <atomic>
#include <thread>

#include <limits>

#include <sys/stat.h>

namespace {
// The tests also spell this name out in the raw file contents they plant and expect, so it can't
// be changed here alone.
const QString countKey = QStringLiteral("numberOfTimesLaunched");
const QString versionKey = QStringLiteral("lastVersion");

// A file that can't be opened and an empty file both give an empty array, so a test that must tell
// them apart asks QFile::exists() as well.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes the parent folders first, since a new home need not have the settings folder yet. A failed
// check marks the test as failed but returns only from this function, not from the test that
// called it.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Runs the helper in the given home and returns its output as lines. A helper that fails or never
// finishes gives one line with its error text, so the caller's comparison fails and shows the
// reason.
QStringList helperOutput(const TemporaryHome& home, const QStringList& arguments) {
    const ProcessResult result = runProcess(testHelperExecutable(), arguments, home);
    if (!result.finished || result.exitCode != 0)
        return {QStringLiteral("helper failed: ") + QString::fromUtf8(result.standardError)};
    // Skipping empty parts drops the piece after the last line break, so that "4\n4\n" becomes two
    // items and no output becomes an empty list.
    return QString::fromUtf8(result.standardOutput).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
} // namespace

// QtTest runs the private slots in the order declared here; a slot ending in _data fills the table
// of rows for the slot of the same name.
class UserDefaultsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void storeLivesUnderTheXdgConfigFolder();
    void absentKeysReadZeroAndAbsent();
    void integersReadBackAtOnce_data();
    void integersReadBackAtOnce();
    void textReadsBackAtOnce_data();
    void textReadsBackAtOnce();
    void writesAreOnDiskInOrderOnceSynchronized();
    void valuesPersistAcrossProcesses_data();
    void valuesPersistAcrossProcesses();
    void damagedFileReadsEmptyAndIsKeptAside_data();
    void damagedFileReadsEmptyAndIsKeptAside();
    void settingsFileThatIsNotKelsIsSetAsideUnread_data();
    void settingsFileThatIsNotKelsIsSetAsideUnread();
    void soundFilesAreNotSetAside_data();
    void soundFilesAreNotSetAside();
    void processKilledWhileWritingLeavesTheFileIntact();
    void ownerlessLockLeftByAKilledWriterDoesNotStallWrites_data();
    void ownerlessLockLeftByAKilledWriterDoesNotStallWrites();
    void writeWhileAnotherHoldsTheLockReturnsAtOnceAndReadsBack();
};

void UserDefaultsTest::storeLivesUnderTheXdgConfigFolder() {
    // The home must exist before the store is asked for its path, because the path lies inside it.
    TemporaryHome home;
    QCOMPARE(UserDefaults::standardFilePath(), home.configPath() + QStringLiteral("/Kel/Kel.conf"));
}

void UserDefaultsTest::absentKeysReadZeroAndAbsent() {
    TemporaryHome home;
    const UserDefaults defaults = UserDefaults::standardUserDefaults();
    QCOMPARE(defaults.integerForKey(countKey), 0);
    QCOMPARE(defaults.stringForKey(versionKey), std::nullopt);
    // Reading alone must not create the settings file.
    QVERIFY(!QFile::exists(UserDefaults::standardFilePath()));
}

void UserDefaultsTest::integersReadBackAtOnce_data() {
    QTest::addColumn<qint64>("value");
    QTest::newRow("one") << qint64(1);
    QTest::newRow("zero") << qint64(0);
    QTest::newRow("negative") << qint64(-42);
    // The two limits need all 64 bits: a store that went through a double would give back a
    // rounded number.
    QTest::newRow("largest") << std::numeric_limits<qint64>::max();
    QTest::newRow("smallest") << std::numeric_limits<qint64>::min();
}

void UserDefaultsTest::integersReadBackAtOnce() {
    QFETCH(qint64, value);
    TemporaryHome home;
    UserDefaults::standardUserDefaults().setInteger(value, countKey);
    // A second object reads what the first one set, with no synchronize() between them, so a new
    // value has to be visible beyond the object that took it.
    QCOMPARE(UserDefaults::standardUserDefaults().integerForKey(countKey), value);
}

void UserDefaultsTest::textReadsBackAtOnce_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("version") << QStringLiteral("1.0");
    QTest::newRow("empty text is not absent") << QString(QLatin1String(""));
    // These characters have a meaning in INI syntax: section brackets, the key separator, comment
    // signs, quotes and the escape sign. Written raw, they could end the value early or change how
    // the line is parsed.
    QTest::newRow("INI punctuation") << QStringLiteral("[General] a=b ; # \"quoted\" \\ @at");
    QTest::newRow("line breaks") << QStringLiteral("one\ntwo\r\nthree");
    QTest::newRow("non-ASCII") << QStringLiteral("Ökologie ✓ 生物");
    // Has to come back with its zeros, not as the number 7.
    QTest::newRow("looks like a number") << QStringLiteral("007");
}

// Every read goes through the damage check, so these also show that nothing Kel writes is ever
// mistaken for a damaged file.
void UserDefaultsTest::textReadsBackAtOnce() {
    QFETCH(QString, text);
    TemporaryHome home;
    UserDefaults::standardUserDefaults().setObject(text, versionKey);
    // The result is an optional, and one without a value equals no text, so a lost key fails every
    // row.
    QCOMPARE(UserDefaults::standardUserDefaults().stringForKey(versionKey), text);
    QVERIFY(!QFile::exists(UserDefaults::standardFilePath() + QStringLiteral(".damaged")));
}

void UserDefaultsTest::writesAreOnDiskInOrderOnceSynchronized() {
    TemporaryHome home;
    UserDefaults defaults = UserDefaults::standardUserDefaults();
    // Twenty writes to one key, with no wait between them: the file must end with 20, which fails
    // if an earlier write lands after a later one.
    for (int count = 1; count <= 20; ++count)
        defaults.setInteger(count, countKey);
    defaults.setObject(QStringLiteral("1.0.0"), versionKey);
    // The file may lag behind the values in memory until this returns, so it is read only
    // afterwards.
    UserDefaults::synchronize();
    const QByteArray onDisk = readFile(UserDefaults::standardFilePath());
    QVERIFY(onDisk.contains("lastVersion=1.0.0\n"));
    QVERIFY2(onDisk.contains("numberOfTimesLaunched=20\n"), onDisk.constData());
}

void UserDefaultsTest::valuesPersistAcrossProcesses_data() {
    QTest::addColumn<QStringList>("write");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("read"); // the integer, then the text or <absent>
    const QString version = QStringLiteral("lastVersion");
    const QString count = QStringLiteral("numberOfTimesLaunched");
    // The helper reads the same key as an integer and as text, so a stored 4 is expected twice.
    QTest::newRow("count") << QStringList{QStringLiteral("defaults-set-integer"), count,
                                          QStringLiteral("4")}
                           << count << QStringList{QStringLiteral("4"), QStringLiteral("4")};
    QTest::newRow("largest count") << QStringList{QStringLiteral("defaults-set-integer"), count,
                                                  QStringLiteral("9223372036854775807")}
                                   << count
                                   << QStringList{QStringLiteral("9223372036854775807"),
                                                  QStringLiteral("9223372036854775807")};
    // "1.0.0" is no integer, so the integer read gives 0 while the text comes back whole.
    QTest::newRow("version") << QStringList{QStringLiteral("defaults-set-string"), version,
                                            QStringLiteral("1.0.0")}
                             << version
                             << QStringList{QStringLiteral("0"), QStringLiteral("1.0.0")};
    // Writes one key and reads the other, which must stay absent: 0 as an integer, <absent> as
    // text.
    QTest::newRow("other key stays absent")
        << QStringList{QStringLiteral("defaults-set-string"), version, QStringLiteral("1.0")}
        << count << QStringList{QStringLiteral("0"), QStringLiteral("<absent>")};
}

void UserDefaultsTest::valuesPersistAcrossProcesses() {
    QFETCH(QStringList, write);
    QFETCH(QString, key);
    QFETCH(QStringList, read);
    TemporaryHome home;
    // A successful write prints nothing. The reader is a second process, so it can only see what
    // the first one brought to disk before it ended.
    QCOMPARE(helperOutput(home, write), QStringList());
    QCOMPARE(helperOutput(home, {QStringLiteral("defaults-get"), key}), read);
}

void UserDefaultsTest::damagedFileReadsEmptyAndIsKeptAside_data() {
    QTest::addColumn<QByteArray>("damaged");
    QByteArray garbage;
    // The formula gives the same bytes on every run: 11, 84, 157, 230, then 303 - 256 = 47. As 73
    // is odd, 256 steps pass through every byte value once, so the 512 bytes hold each value
    // twice, NUL and line breaks included.
    for (int i = 0; i < 512; ++i)
        garbage.append(static_cast<char>((i * 73 + 11) % 256));
    QTest::newRow("binary garbage") << garbage;
    // The length is given because the constructor would otherwise stop at the first NUL: 10 bytes
    // of section line, 24 of the count's line and 8 NULs make 42.
    QTest::newRow("NUL bytes after the values")
        << QByteArray("[General]\nnumberOfTimesLaunched=9\n\0\0\0\0\0\0\0\0", 42);
    QTest::newRow("all NUL bytes") << QByteArray(64, '\0');
    QTest::newRow("text that is not INI") << QByteArray("Dear diary,\ntoday numberOfTimesLaunched");
    // Ends inside a key, with neither a separator nor a line break. The count before it is
    // readable, yet the whole file is to count as damaged.
    QTest::newRow("cut-off line") << QByteArray("[General]\nnumberOfTimesLaunched=9\nlastVers");
    QTest::newRow("unclosed section") << QByteArray("[General\nnumberOfTimesLaunched=9\n");
    // The bytes 0xff and 0xfe occur nowhere in valid UTF-8.
    QTest::newRow("not UTF-8") << QByteArray("[General]\nnumberOfTimesLaunched=9\nx=\xff\xfe\n");
}

void UserDefaultsTest::damagedFileReadsEmptyAndIsKeptAside() {
    QFETCH(QByteArray, damaged);
    TemporaryHome home;
    const QString path = UserDefaults::standardFilePath();
    writeFile(path, damaged);

    // Has to be registered before the first read, which gives the warning. QtTest also fails the
    // row if the warning never comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Kel.conf was damaged; "
                                                                         "kept aside as .*")));
    UserDefaults defaults = UserDefaults::standardUserDefaults();
    // Several rows hold a readable count of 9, so 0 shows that nothing is salvaged from a damaged
    // file.
    QCOMPARE(defaults.integerForKey(countKey), 0);
    QCOMPARE(defaults.stringForKey(versionKey), std::nullopt);
    QCOMPARE(readFile(path + QStringLiteral(".damaged")), damaged);

    // The store must be usable again straight away: the new file holds this value alone, and
    // writing it must leave the copy kept aside as it was.
    defaults.setInteger(1, countKey);
    QCOMPARE(UserDefaults::standardUserDefaults().integerForKey(countKey), 1);
    UserDefaults::synchronize();
    QCOMPARE(readFile(path), QByteArray("[General]\nnumberOfTimesLaunched=1\n"));
    QCOMPARE(readFile(path + QStringLiteral(".damaged")), damaged);
}

void UserDefaultsTest::settingsFileThatIsNotKelsIsSetAsideUnread_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("a link to an endless device") << QStringLiteral("link to /dev/zero");
    QTest::newRow("a FIFO nobody writes") << QStringLiteral("fifo");
    QTest::newRow("far larger than Kel writes, though sound") << QStringLiteral("2 MiB");
}

// Reading such a file would never end (a device, a FIFO) or is not worth it; the launch goes on,
// in a process of its own so that a read that never ends fails the row instead of the suite.
void UserDefaultsTest::settingsFileThatIsNotKelsIsSetAsideUnread() {
    QFETCH(QString, kind);
    TemporaryHome home;
    const QString path = UserDefaults::standardFilePath();
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    if (kind == QLatin1String("link to /dev/zero")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    } else if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else {
        // Valid INI, padded with comment lines, so that size is the only reason to set it aside.
        // The shift binds before the comparison, so the loop runs until the size passes 2097152:
        // 34 bytes and 20361 lines of 103 bytes make 2097217.
        QByteArray sound = "[General]\nnumberOfTimesLaunched=3\n";
        while (sound.size() <= 2 << 20)
            sound += "; " + QByteArray(100, 'x') + '\n';
        writeFile(path, sound);
    }

    const ProcessResult result = runProcess(
        testHelperExecutable(),
        {QStringLiteral("defaults-set-integer"), countKey, QStringLiteral("4")}, home, 15000);
    QVERIFY2(result.finished, "the launch read the settings file without end");
    QVERIFY2(result.standardError.contains("kept aside"), result.standardError.constData());
    // The old count of 3 is not carried over, and the path now leads to a plain file; a FIFO or
    // device still there would block this read or never end it.
    QCOMPARE(readFile(path), QByteArray("[General]\nnumberOfTimesLaunched=4\n"));
    const QFileInfo keptAside(path + QStringLiteral(".damaged"));
    // exists() follows a link to its target, while isSymLink() looks at the link itself, so a link
    // that was moved aside counts whatever it points to.
    QVERIFY(keptAside.isSymLink() || keptAside.exists());
}

void UserDefaultsTest::soundFilesAreNotSetAside_data() {
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<qint64>("count");
    QTest::newRow("as Kel writes it")
        << QByteArray("[General]\nnumberOfTimesLaunched=3\n") << qint64(3);
    QTest::newRow("empty file") << QByteArray() << qint64(0);
    QTest::newRow("Windows line ends")
        << QByteArray("[General]\r\nnumberOfTimesLaunched=3\r\n") << qint64(3);
    QTest::newRow("comments and blank lines")
        << QByteArray("; kept by hand\n\n# note\n[General]\nnumberOfTimesLaunched = 3\n")
        << qint64(3);
    QTest::newRow("an empty key, as QSettings writes a key of separators")
        << QByteArray("[General]\n=x\nnumberOfTimesLaunched=3\n") << qint64(3);
    // A value of the wrong kind is not damage: the count reads as 0 and the file stays where it
    // is.
    QTest::newRow("a count that is not a number")
        << QByteArray("[General]\nnumberOfTimesLaunched=many\n") << qint64(0);
}

void UserDefaultsTest::soundFilesAreNotSetAside() {
    QFETCH(QByteArray, contents);
    QFETCH(qint64, count);
    TemporaryHome home;
    const QString path = UserDefaults::standardFilePath();
    writeFile(path, contents);
    QCOMPARE(UserDefaults::standardUserDefaults().integerForKey(countKey), count);
    QVERIFY(!QFile::exists(path + QStringLiteral(".damaged")));
    // Reading must not rewrite the file either, so comments, spacing and line ends typed by hand
    // survive.
    QCOMPARE(readFile(path), contents);
}

// The writer prints each count once setInteger has returned, and is killed (SIGKILL) at a
// different moment of its loop in each round. Afterwards the file must hold the last count it
// reported, or the one after. The lock that QSettings holds while it writes, left behind, shows
// that kills did land inside writes.
void UserDefaultsTest::processKilledWhileWritingLeavesTheFileIntact() {
    TemporaryHome home;
    const QString path = UserDefaults::standardFilePath();
    // The folder has to exist before it can be watched, and the watch has to begin before the
    // first writer starts.
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    // The steps of a write in the settings folder: the lock taken, files made, written, renamed
    // and the lock given back.
    FileSystemEvents writes(QFileInfo(path).absolutePath(),
                            IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE);
    QVERIFY(writes.isWatching());
    int interruptedWrites = 0;
    // The rounds share one home, so each writer starts from whatever the last kill left there,
    // possibly a lock.
    for (int round = 1; round <= 10; ++round) {
        QProcess writer;
        writer.setProcessEnvironment(childEnvironment(home));
        writer.start(testHelperExecutable(), {QStringLiteral("defaults-count-forever"), countKey});
        QVERIFY(writer.waitForStarted());
        // Waits for the first output, so that at least one count has been reported before the
        // kill.
        QVERIFY2(writer.waitForReadyRead(30000), "the writer made no progress");
        // Killed right after the round's next step in its writes: each round a step further.
        const int stepsBefore = writes.seen();
        // If 40 steps were seen when round 3 gets here, it waits for the 43rd.
        QVERIFY2(writes.waitUntilSeen(stepsBefore + round, 30000), "the writer stopped writing");
        writer.kill();
        QVERIFY(writer.waitForFinished());
        const QList<QByteArray> reported = writer.readAllStandardOutput().split('\n');
        // Each report ends in a line break, so the last piece is empty or a cut-off number, and
        // the one before it is the last full report: "7\n8\n" splits into 7, 8 and nothing, giving
        // 8. With no full report, value() gives an empty array, which reads as 0 and fails below.
        const qint64 lastReported = reported.value(reported.size() - 2).toLongLong();
        QVERIFY(lastReported > 0);
        // Looked for before this process uses the store, whose own work could remove the lock.
        if (QFile::exists(path + QStringLiteral(".lock")))
            ++interruptedWrites;

        // The raw bytes are checked before the store reads them, since the store would move a
        // damaged file aside.
        const QByteArray onDisk = readFile(path);
        QVERIFY2(onDisk.startsWith("[General]\nnumberOfTimesLaunched=") && onDisk.endsWith('\n'),
                 onDisk.constData());
        const qint64 count = UserDefaults::standardUserDefaults().integerForKey(countKey);
        QVERIFY(!QFile::exists(path + QStringLiteral(".damaged")));
        // A kill between the write and its report leaves the file one ahead: with 57 reported, 57
        // and 58 are both right, while 56 would be a lost write.
        QVERIFY2(
            count >= lastReported && count <= lastReported + 1,
            qPrintable(QStringLiteral("%1 on disk, %2 reported").arg(count).arg(lastReported)));
    }
    qInfo("%d of 10 kills landed inside a write", interruptedWrites);
    // If every kill fell between writes, the rounds above would have shown nothing about
    // interrupted ones.
    QVERIFY2(interruptedWrites > 0, "no kill landed inside a write");
}

void UserDefaultsTest::ownerlessLockLeftByAKilledWriterDoesNotStallWrites_data() {
    QTest::addColumn<int>("ageSeconds");
    QTest::newRow("left long ago") << 60;
    QTest::newRow("left just now") << 0;
    QTest::newRow("dated two hours ahead, the clock set back since") << -2 * 3600;
}

// QLockFile would wait 30 seconds before taking over a lock that names no owner; the write must
// finish well within the generous limit below.
void UserDefaultsTest::ownerlessLockLeftByAKilledWriterDoesNotStallWrites() {
    QFETCH(int, ageSeconds);
    TemporaryHome home;
    const QString path = UserDefaults::standardFilePath();
    writeFile(path, "[General]\nnumberOfTimesLaunched=3\n");
    // QLockFile writes its owner's process ID into the lock file, so an empty one names nobody.
    writeFile(path + QStringLiteral(".lock"), QByteArray());
    QFile lock(path + QStringLiteral(".lock"));
    QVERIFY(lock.open(QIODevice::ReadWrite));
    // The age is subtracted: 60 dates the lock a minute back, and -7200 dates it two hours ahead.
    // The file must be open for its time to be set.
    QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds),
                             QFileDevice::FileModificationTime));
    lock.close();

    const ProcessResult result = runProcess(
        testHelperExecutable(),
        {QStringLiteral("defaults-set-integer"), countKey, QStringLiteral("4")}, home, 15000);
    QVERIFY2(result.finished, "the write waited on the abandoned lock");
    QCOMPARE(UserDefaults::standardUserDefaults().integerForKey(countKey), 4);
    // The writer must have taken the lock over and given it back, not just worked around it.
    QVERIFY(!QFile::exists(path + QStringLiteral(".lock")));
}

// Another holder of the settings lock lets go once the write has returned, or after four seconds:
// a write that waited on the lock would return only after the holder gave up.
void UserDefaultsTest::writeWhileAnotherHoldsTheLockReturnsAtOnceAndReadsBack() {
    TemporaryHome home;
    const QString path = UserDefaults::standardFilePath();
    writeFile(path, "[General]\nnumberOfTimesLaunched=3\n");
    // The same file that QSettings locks for its writes.
    QLockFile held(path + QStringLiteral(".lock"));
    QVERIFY(held.tryLock(0));

    std::atomic<bool> returned = false;
    std::atomic<bool> released = false;
    std::thread holder([&] {
        // Checks every 10 ms, at most 400 times. The limit lets a write that does wait come to an
        // end, so the test fails instead of hanging.
        for (int waited = 0; !returned && waited < 4000; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Set before the unlock, so a write that could only go on once the lock was free is sure
        // to find the flag set.
        released = true;
        held.unlock();
    });

    UserDefaults::standardUserDefaults().setInteger(4, countKey);
    // Both results are taken before returned is set, as that lets the holder give up the lock.
    const bool returnedWhileHeld = !released;
    const qint64 readWhileHeld = UserDefaults::standardUserDefaults().integerForKey(countKey);
    returned = true;
    // Joined before any check, because a failing check leaves the function, and destroying a
    // thread that was not joined ends the program.
    holder.join();
    QVERIFY2(returnedWhileHeld, "the write waited for the lock");
    QCOMPARE(readWhileHeld, 4);
    // The lock is free now, so the value held back until here can reach the file.
    UserDefaults::synchronize();
    QVERIFY(readFile(path).contains("numberOfTimesLaunched=4\n"));
}

// Needs no display: the tests run under a QCoreApplication.
QTEST_GUILESS_MAIN(UserDefaultsTest)
#include "UserDefaultsTest.moc"
