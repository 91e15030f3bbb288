#include "platform/packs/PackStore.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QStorageInfo>
#include <QtTest>

class PackStoreTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void freeSpaceIsAskedOfTheNearestFolderThatExists_data();
    void freeSpaceIsAskedOfTheNearestFolderThatExists();
    void freeSpaceBeforeTheFirstFetch();
};

void PackStoreTest::freeSpaceIsAskedOfTheNearestFolderThatExists_data() {
    QTest::addColumn<QString>("made"); // below the home, before asking
    QTest::addColumn<QString>("asked");
    QTest::newRow("tag folder made")
        << QStringLiteral("cache/Kel/packs/Video") << QStringLiteral("cache/Kel/packs/Video");
    QTest::newRow("only the packs folder")
        << QStringLiteral("cache/Kel/packs") << QStringLiteral("cache/Kel/packs");
    QTest::newRow("no cache folder yet") << QString() << QString();
}

void PackStoreTest::freeSpaceIsAskedOfTheNearestFolderThatExists() {
    QFETCH(QString, made);
    QFETCH(QString, asked);
    const TemporaryHome home;
    if (!made.isEmpty())
        QVERIFY(QDir(home.path()).mkpath(made));
    QStringList folders;
    const PackStore store(home.cachePath() + QStringLiteral("/Kel/packs"), QStringLiteral("Video"),
                          [&folders](const QString& folder) {
                              folders.append(folder);
                              return std::optional<qint64>(12345);
                          });
    QCOMPARE(store.bytesAvailable(), std::optional<qint64>(12345));
    const QString expected = asked.isEmpty() ? home.path() : home.path() + QLatin1Char('/') + asked;
    QCOMPARE(folders, QStringList{expected});
}

void PackStoreTest::freeSpaceBeforeTheFirstFetch() {
    // Nothing of the cache exists yet, which the mount table cannot answer for.
    const TemporaryHome home;
    const PackStore store(home.cachePath() + QStringLiteral("/Kel/packs"), QStringLiteral("Video"));
    const std::optional<qint64> available = store.bytesAvailable();
    QVERIFY(available.has_value());
    const qint64 expected = QStorageInfo(home.path()).bytesAvailable();
    QVERIFY2(std::abs(*available - expected) < (qint64(64) << 20),
             qPrintable(QStringLiteral("%1 free, the folder's file system says %2")
                            .arg(*available)
                            .arg(expected)));
}

QTEST_GUILESS_MAIN(PackStoreTest)
#include "PackStoreTest.moc"
