/*
 * Runs AbandonedLock::removeIfAbandoned against real files in temporary folders and checks both
 * its answer and what is left on disk. The data rows vary whether a QLockFile in this process
 * holds the lock, what the file contains and how old it looks, and only the first of these may
 * change the outcome. Two further tests cover a path that is a symbolic link and a path with no
 * file at all.
 */
#include "platform/foundation/AbandonedLock.h"

#include <QDateTime>
#include <QFile>
#include <QLockFile>
#include <QTemporaryDir>
#include <QtTest>

// A lock is abandoned when nobody holds it, whatever its file says; one held by a live QLockFile
// is never removed, whatever its file says either.
class AbandonedLockTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void judgedByItsHolderNotItsContents_data();
    void judgedByItsHolderNotItsContents();
    void aLinkGoesButNotWhatItNames();
    void noFileIsNothingToRemove();
};

void AbandonedLockTest::judgedByItsHolderNotItsContents_data() {
    QTest::addColumn<bool>("held");
    QTest::addColumn<QByteArray>("contents"); // written over the holder's own, when held
    QTest::addColumn<qint64>("secondsFromNow");
    QTest::addColumn<bool>("removed");
    QTest::newRow("empty: its writer killed") << false << QByteArray() << qint64(-60) << true;
    QTest::newRow("garbage") << false << QByteArray("\x7f\x01 no pid \xff\n") << qint64(0) << true;
    QTest::newRow("naming another host")
        << false << QByteArray("1\nkel\nelsewhere\n") << qint64(-60) << true;
    // A modification time in the future, 7200 seconds ahead, must not make an unheld file look
    // freshly taken.
    QTest::newRow("dated two hours ahead") << false << QByteArray() << qint64(7200) << true;
    QTest::newRow("held, as its holder wrote it") << true << QByteArray() << qint64(0) << false;
    QTest::newRow("held, dated an hour ago") << true << QByteArray() << qint64(-3600) << false;
    QTest::newRow("held, dated two hours ahead") << true << QByteArray() << qint64(7200) << false;
}

void AbandonedLockTest::judgedByItsHolderNotItsContents() {
    QFETCH(bool, held);
    QFETCH(QByteArray, contents);
    QFETCH(qint64, secondsFromNow);
    QFETCH(bool, removed);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("x.lock"));
    // Constructing the QLockFile touches nothing on disk; the lock file appears only when tryLock
    // succeeds, so the unheld rows can create the same path themselves.
    QLockFile holder(path);
    QFile file(path);
    if (held) {
        QVERIFY(holder.tryLock(0));
        // ReadWrite opens without truncating, so what the holder wrote stays in the file and only
        // its date is changed below.
        QVERIFY(file.open(QIODevice::ReadWrite));
    } else {
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    // The file has to be open for its time to be set, so this comes before close.
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(secondsFromNow),
                             QFileDevice::FileModificationTime));
    file.close();

    QCOMPARE(AbandonedLock::removeIfAbandoned(path), removed);
    // A true answer must mean the file is gone, and a false one that it is still there.
    QCOMPARE(QFile::exists(path), !removed);
}

void AbandonedLockTest::aLinkGoesButNotWhatItNames() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString target = folder.filePath(QStringLiteral("precious"));
    QFile precious(target);
    QVERIFY(precious.open(QIODevice::WriteOnly));
    precious.write("keep me");
    precious.close();
    const QString path = folder.filePath(QStringLiteral("x.lock"));
    QVERIFY(QFile::link(target, path));

    QVERIFY(AbandonedLock::removeIfAbandoned(path));
    // Asks about the path itself; an existence check would follow the link to its target.
    QVERIFY(!QFileInfo(path).isSymLink());
    QVERIFY(precious.open(QIODevice::ReadOnly));
    QCOMPARE(precious.readAll(), QByteArray("keep me"));
}

void AbandonedLockTest::noFileIsNothingToRemove() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(!AbandonedLock::removeIfAbandoned(folder.filePath(QStringLiteral("x.lock"))));
}

QTEST_GUILESS_MAIN(AbandonedLockTest)
#include "AbandonedLockTest.moc"
