/*
 * Checks the two lookups from an integer chapter tag, one for the video name and one for the
 * title. Tags count from 0 while names and titles count from 1, so tag 2 gives KelChapter3 and
 * "Chapter 3". Every tag outside 0 to 3 must give empty texts.
 */
#include "screens/story/ChapterCatalogue.h"

#include <QtTest>

#include <limits>

class ChapterCatalogueTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void chapterLookups_data();
    void chapterLookups();
};

void ChapterCatalogueTest::chapterLookups_data() {
    QTest::addColumn<qint64>("tag");
    QTest::addColumn<QString>("videoName");
    QTest::addColumn<QString>("title");
    QTest::newRow("0") << qint64(0) << QStringLiteral("KelChapter1") << QStringLiteral("Chapter 1");
    QTest::newRow("1") << qint64(1) << QStringLiteral("KelChapter2") << QStringLiteral("Chapter 2");
    QTest::newRow("2") << qint64(2) << QStringLiteral("KelChapter3") << QStringLiteral("Chapter 3");
    QTest::newRow("3") << qint64(3) << QStringLiteral("KelChapter4") << QStringLiteral("Chapter 4");
    QTest::newRow("4, one past the last") << qint64(4) << QString() << QString();
    QTest::newRow("7") << qint64(7) << QString() << QString();
    QTest::newRow("-1") << qint64(-1) << QString() << QString();
    // The whole integer is compared: no wrap into 0..3 through a narrower type.
    QTest::newRow("2^32") << (qint64(1) << 32) << QString() << QString();
    QTest::newRow("2^32 + 2") << (qint64(1) << 32) + 2 << QString() << QString();
    // This is -4294967295, whose low 32 bits are 1, so a lookup narrowed to 32 bits would wrongly
    // return KelChapter2.
    QTest::newRow("-2^32 + 1") << -(qint64(1) << 32) + 1 << QString() << QString();
    QTest::newRow("largest") << std::numeric_limits<qint64>::max() << QString() << QString();
    QTest::newRow("smallest") << std::numeric_limits<qint64>::min() << QString() << QString();
}

void ChapterCatalogueTest::chapterLookups() {
    QFETCH(qint64, tag);
    QFETCH(QString, videoName);
    QFETCH(QString, title);
    const QString name = ::chapterVideoName(tag);
    // A null QString compares equal to an empty one, so this line alone can't tell them apart for
    // an unknown tag.
    QCOMPARE(name, videoName);
    // The empty text, never an absent (null) name.
    QVERIFY(!name.isNull());
    QCOMPARE(::chapterTitle(tag), title);
}

QTEST_APPLESS_MAIN(ChapterCatalogueTest)
#include "ChapterCatalogueTest.moc"
