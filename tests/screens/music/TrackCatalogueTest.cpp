/*
 * Checks the lookup from an integer tag to a track's audio file name and audio name, along with
 * two constants. The tags 0 to 7 each have a track, and any other tag must give two empty texts
 * that are not null. Qt Test runs trackForTag_data() first and then calls trackForTag() once for
 * each row it added.
 */
#include "screens/music/TrackCatalogue.h"

#include <QtTest>

#include <limits>

class TrackCatalogueTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void trackForTag_data();
    void trackForTag();
    void constants();
};

void TrackCatalogueTest::trackForTag_data() {
    QTest::addColumn<qint64>("tag");
    QTest::addColumn<QString>("audioFileName");
    QTest::addColumn<QString>("audioName");
    QTest::newRow("0: the file name has a part number the title lacks")
        << qint64(0) << QStringLiteral("Shake-the-Sky-Part-1") << QStringLiteral("Shake the Sky");
    QTest::newRow("1") << qint64(1) << QStringLiteral("Wandering-With-Tumbleby")
                       << QStringLiteral("Wandering With Tumbleby");
    QTest::newRow("2") << qint64(2) << QStringLiteral("The-Song-of-the-Thistle-Gloop")
                       << QStringLiteral("The Song of the Thistle Gloop");
    QTest::newRow("3: the title says what the file name does not")
        << qint64(3) << QStringLiteral("Otter-Parade")
        << QStringLiteral("Otter Parade (Instrumental)");
    QTest::newRow("4") << qint64(4) << QStringLiteral("Drifting-on-Moonlight")
                       << QStringLiteral("Drifting on Moonlight");
    QTest::newRow("5") << qint64(5) << QStringLiteral("Keeper-of-Lanterns-Part-1")
                       << QStringLiteral("Keeper of Lanterns");
    QTest::newRow("6") << qint64(6) << QStringLiteral("Stars-Over-Harbour")
                       << QStringLiteral("Stars Over Harbour");
    QTest::newRow("7") << qint64(7) << QStringLiteral("Blue-Morning")
                       << QStringLiteral("Blue Morning");
    QTest::newRow("8, one past the last") << qint64(8) << QString() << QString();
    QTest::newRow("-1") << qint64(-1) << QString() << QString();
    // The whole integer is compared: no wrap into 0..7 through a narrower type.
    QTest::newRow("2^32 + 3") << (qint64(1) << 32) + 3 << QString() << QString();
    // The minus applies to the shifted value first, so this is -4294967293, whose low 32 bits are
    // 3. A lookup that narrowed the tag to 32 bits would return track 3 here.
    QTest::newRow("-2^32 + 3") << -(qint64(1) << 32) + 3 << QString() << QString();
    QTest::newRow("largest") << std::numeric_limits<qint64>::max() << QString() << QString();
    QTest::newRow("smallest") << std::numeric_limits<qint64>::min() << QString() << QString();
}

void TrackCatalogueTest::trackForTag() {
    QFETCH(qint64, tag);
    QFETCH(QString, audioFileName);
    QFETCH(QString, audioName);
    // The leading :: is needed: inside this class the plain name means the test slot, which hides
    // the free function.
    const Track track = ::trackForTag(tag);
    // QString treats a null and an empty text as equal, so these two comparisons would also accept
    // null texts. That is why isNull() is checked separately below.
    QCOMPARE(track.audioFileName, audioFileName);
    QCOMPARE(track.audioName, audioName);
    // Empty texts, never absent (null) ones.
    QVERIFY(!track.audioFileName.isNull());
    QVERIFY(!track.audioName.isNull());
}

void TrackCatalogueTest::constants() {
    QCOMPARE(trackCollectionTag, QStringLiteral("Audio"));
    QCOMPARE(trackFileExtension, QStringLiteral("mp3"));
}

// The tests need no application object, so main() is made without one. The moc include must follow
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_APPLESS_MAIN(TrackCatalogueTest)
#include "TrackCatalogueTest.moc"
