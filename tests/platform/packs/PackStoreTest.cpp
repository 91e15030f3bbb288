/*
 * Checks on a real disk what the store of one tag's packs counts, removes and serves. A version's
 * files are written first and its manifest recorded after them; the record is what makes it
 * installed. A hold on a version keeps its files through a removal, which then stays pending until
 * tidy() finishes it or a new record cancels it. Each test that touches the disk works in a
 * temporary home of its own, so none depends on what another left behind.
 */
#include "platform/packs/engine/PackStore.h"

#include "platform/packs/engine/PackVersionHold.h"
#include "support/PackFixture.h"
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
    void removal_data();
    void removal();
    void heldVersionGoesOnceLetGo();
    void removalCutShortServesNothing();
    void sizeAndDateOfTheInstalledVersion();
};

namespace {
const QString tag = QStringLiteral("Audio");

// Installs the files as the version in the tag's folder, as a fetch leaves it; its manifest.
PackManifest installVersion(const PackStore& store, const QString& version,
                            const PackFixture::Files& files) {
    PackManifest manifest;
    manifest.tag = tag;
    manifest.version = version;
    for (const auto& [name, contents] : files) {
        PackFixture::writeFile(store.versionDirectory(version) + QLatin1Char('/') + name, contents);
        // Size and hash come from the same bytes that were just written, so the manifest matches
        // the disk and the version can be found whole.
        manifest.files.push_back({name, contents.size(), PackFixture::sha256(contents)});
    }
    // Recorded last, so that the record does not speak for files that are not there yet.
    store.recordInstalled(manifest);
    return manifest;
}

// 3000 + 5001 = 8001 bytes, the figure the size checks below rest on. Changing a song means
// changing them too.
const PackFixture::Files songs = {{QStringLiteral("a.mp3"), PackFixture::patternedBytes(3000, 1)},
                                  {QStringLiteral("b.mp3"), PackFixture::patternedBytes(5001, 2)}};

// Hidden entries are listed as well, so a leftover such as .removed shows up. A folder that does
// not exist also gives an empty list, so the checks below accept a tag folder that was emptied or
// removed.
QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}
} // namespace

void PackStoreTest::freeSpaceIsAskedOfTheNearestFolderThatExists_data() {
    QTest::addColumn<QString>("made"); // below the home, before asking
    QTest::addColumn<QString>("asked");
    QTest::newRow("tag folder made")
        << QStringLiteral("cache/Kel/packs/Video") << QStringLiteral("cache/Kel/packs/Video");
    QTest::newRow("only the packs folder")
        << QStringLiteral("cache/Kel/packs") << QStringLiteral("cache/Kel/packs");
    // Nothing from the cache folder down exists, so the search climbs to the home itself.
    QTest::newRow("no cache folder yet") << QString() << QString();
}

void PackStoreTest::freeSpaceIsAskedOfTheNearestFolderThatExists() {
    QFETCH(QString, made);
    QFETCH(QString, asked);
    const TemporaryHome home;
    if (!made.isEmpty())
        QVERIFY(QDir(home.path()).mkpath(made));
    QStringList folders;
    // The third argument takes the place of the file system's answer: it notes the folder it is
    // asked about and returns a fixed number.
    const PackStore store(home.cachePath() + QStringLiteral("/Kel/packs"), QStringLiteral("Video"),
                          [&folders](const QString& folder) {
                              folders.append(folder);
                              return std::optional<qint64>(12345);
                          });
    QCOMPARE(store.bytesAvailable(), std::optional<qint64>(12345));
    const QString expected = asked.isEmpty() ? home.path() : home.path() + QLatin1Char('/') + asked;
    // The list must hold exactly one folder: missing ones on the way up are passed over without
    // being asked about.
    QCOMPARE(folders, QStringList{expected});
}

void PackStoreTest::freeSpaceBeforeTheFirstFetch() {
    // Nothing of the cache exists yet, which the mount table cannot answer for.
    const TemporaryHome home;
    // With no third argument the store asks the real file system.
    const PackStore store(home.cachePath() + QStringLiteral("/Kel/packs"), QStringLiteral("Video"));
    const std::optional<qint64> available = store.bytesAvailable();
    QVERIFY(available.has_value());
    const qint64 expected = QStorageInfo(home.path()).bytesAvailable();
    // Other programs may write to the disk between the two questions, so answers less than 64 MiB
    // apart count as equal.
    QVERIFY2(std::abs(*available - expected) < (qint64(64) << 20),
             qPrintable(QStringLiteral("%1 free, the folder's file system says %2")
                            .arg(*available)
                            .arg(expected)));
}

// Both extras put bytes in the tag's folder that v1's manifest does not list, which shows that a
// removal clears the folder and not just the installed version.
void PackStoreTest::removal_data() {
    QTest::addColumn<bool>("outdatedVersion");
    QTest::addColumn<bool>("staged");
    QTest::newRow("one version") << false << false;
    QTest::newRow("an outdated version beside it") << true << false;
    QTest::newRow("a version half fetched") << false << true;
}

// Everything the tag's folder kept goes, and the bytes it says it freed are those it kept.
void PackStoreTest::removal() {
    QFETCH(bool, outdatedVersion);
    QFETCH(bool, staged);
    const TemporaryHome home;
    const PackStore store(home.cachePath(), tag);
    if (outdatedVersion)
        installVersion(store, QStringLiteral("v0"), {{QStringLiteral("old.mp3"), "old"}});
    installVersion(store, QStringLiteral("v1"), songs);
    if (staged)
        PackFixture::writeFile(store.stagedFilePath(QStringLiteral("v2"), QStringLiteral("a.mp3")),
                               PackFixture::patternedBytes(700, 3));
    const qint64 kept = store.bytesOnDisk();
    // The songs alone make 8001 bytes; the record and the row's extras come on top. The bound also
    // keeps the comparison of freed bytes from passing as zero against zero.
    QVERIFY(kept >= 8001);

    const PackStore::Removal removal = store.removeAll();
    QCOMPARE(removal.bytesFreed, kept);
    QCOMPARE(removal.bytesHeld, qint64(0));
    QCOMPARE(store.bytesOnDisk(), qint64(0));
    QVERIFY(!store.installedManifest());
    QVERIFY(!store.holdInstalled({}));
    QVERIFY(!store.isRemovalPending());
    QCOMPARE(entriesOf(store.tagDirectory()), QStringList());
}

// A version a request holds stays, whole, until it is let go; nothing serves it meanwhile, and a
// fetch that finds it whole then takes it as installed again.
void PackStoreTest::heldVersionGoesOnceLetGo() {
    const TemporaryHome home;
    const PackStore store(home.cachePath(), tag);
    const PackManifest manifest = installVersion(store, QStringLiteral("v1"), songs);
    std::optional<PackStore::Served> served = store.holdInstalled({});
    QVERIFY(served);

    const PackStore::Removal removal = store.removeAll();
    // Only the record's bytes, the manifest as JSON, are freed at once. That is enough to end the
    // installation, while the songs' 8001 bytes stay for the holder.
    QCOMPARE(removal.bytesFreed, qint64(QByteArray(manifest.toJson()).size()));
    QCOMPARE(removal.bytesHeld, qint64(8001));
    QVERIFY(store.isRemovalPending());
    // holdsVersion() looks at the files and not at the record, so it still says yes where
    // installedManifest() gives nothing.
    QVERIFY(store.holdsVersion(manifest));
    QVERIFY(!store.installedManifest());
    QVERIFY(!store.holdInstalled({}));

    // The hold has to go before tidy() runs, as a held version must outlast it.
    served.reset();
    store.tidy();
    QVERIFY(!store.isRemovalPending());
    QCOMPARE(entriesOf(store.tagDirectory()), QStringList());

    // Again, and this time a fetch finds the held version whole first.
    installVersion(store, QStringLiteral("v1"), songs);
    // The new hold keeps the songs through removeAll(), so the manifest can be recorded again
    // without writing a single file.
    served = store.holdInstalled({});
    store.removeAll();
    store.recordInstalled(manifest);
    // Recording must cancel the pending removal, or a later tidy() would delete a version that
    // counts as installed.
    QVERIFY(!store.isRemovalPending());
    QCOMPARE(store.installedManifest().value_or(PackManifest{}).version, QStringLiteral("v1"));
}

// A removal killed after its first step: its record still there, yet nothing is taken for
// installed, and the next tidy finishes the removal.
void PackStoreTest::removalCutShortServesNothing() {
    const TemporaryHome home;
    const PackStore store(home.cachePath(), tag);
    installVersion(store, QStringLiteral("v1"), songs);
    PackFixture::writeFile(store.tagDirectory() + QStringLiteral("/.removed"), QByteArray());
    // The record is still on disk, so it is the .removed marker alone that keeps the version from
    // being served.
    QVERIFY(!store.installedManifest());
    QVERIFY(!store.installedAt());
    store.tidy();
    // The marker has to be gone too, which this shows because the listing includes hidden names.
    QCOMPARE(entriesOf(store.tagDirectory()), QStringList());
    QVERIFY(!store.installedManifest());
}

void PackStoreTest::sizeAndDateOfTheInstalledVersion() {
    const TemporaryHome home;
    const PackStore store(home.cachePath(), tag);
    // A tag with nothing stored has zero bytes and no date; neither is an error.
    QCOMPARE(store.bytesOnDisk(), qint64(0));
    QVERIFY(!store.installedAt());
    // Two seconds of slack on either side keep a time stored more coarsely than the clock from
    // failing the test.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
    const PackManifest manifest = installVersion(store, QStringLiteral("v1"), songs);
    // An exact sum: the songs and the record's JSON, with nothing added for the folders
    // themselves.
    QCOMPARE(store.bytesOnDisk(), 8001 + manifest.toJson().size());
    QVERIFY(store.installedAt());
    QVERIFY(*store.installedAt() >= before);
    QVERIFY(*store.installedAt() <= QDateTime::currentDateTime().addSecs(2));
    // A link planted in the cache counts for nothing: what it points to is not the cache's.
    QVERIFY(QFile::link(home.path(),
                        store.versionDirectory(QStringLiteral("v1")) + QStringLiteral("/link")));
    // The link leads to the home, which contains this very cache. Following it would count the
    // pack's own files again or go round in circles.
    QCOMPARE(store.bytesOnDisk(), 8001 + manifest.toJson().size());
}

QTEST_GUILESS_MAIN(PackStoreTest)
#include "PackStoreTest.moc"
