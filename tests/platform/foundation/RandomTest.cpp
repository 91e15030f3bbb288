/*
 * Checks that Random::uniform draws evenly from the numbers below its bound, gives 0 for a bound
 * of 0, and takes its draws from a replacement source while one is set. The source is shared by
 * all callers, so a test that replaces it affects later ones until an empty function restores the
 * usual one.
 */
#include "platform/foundation/Random.h"

#include <QtTest>

#include <vector>

class RandomTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void everyNumberBelowTheBoundAsOftenAsTheOthers_data();
    void everyNumberBelowTheBoundAsOftenAsTheOthers();
    void boundOfZeroGivesZero();
    void replacedSourceChoosesTheDrawsUntilRestored();
};

void RandomTest::cleanup() {
    // Runs after every test, even one that failed halfway: the replacement source refers to a
    // local list of its test and must not outlive it.
    Random::setSource({});
}

void RandomTest::everyNumberBelowTheBoundAsOftenAsTheOthers_data() {
    QTest::addColumn<quint32>("bound");
    QTest::newRow("1") << 1u;
    QTest::newRow("2") << 2u;
    QTest::newRow("3") << 3u;
    QTest::newRow("7") << 7u;
}

void RandomTest::everyNumberBelowTheBoundAsOftenAsTheOthers() {
    QFETCH(quint32, bound);
    constexpr int drawsPerNumber = 2000;
    std::vector<int> counts(bound, 0);
    for (quint32 draw = 0; draw < bound * drawsPerNumber; ++draw) {
        const quint32 number = Random::uniform(bound);
        QVERIFY2(number < bound, qPrintable(QString::number(number)));
        ++counts[number];
    }
    // One standard deviation is at most about 45 draws here: a number drawn notably more or less
    // often than the others falls outside.
    for (quint32 number = 0; number < bound; ++number)
        QVERIFY2(qAbs(counts[number] - drawsPerNumber) < 400,
                 qPrintable(QStringLiteral("%1 drawn %2 times").arg(number).arg(counts[number])));
}

void RandomTest::boundOfZeroGivesZero() {
    QCOMPARE(Random::uniform(0), 0u);
}

void RandomTest::replacedSourceChoosesTheDrawsUntilRestored() {
    QList<quint32> bounds;
    Random::setSource([&bounds](quint32 upperBound) {
        bounds << upperBound;
        // The largest number allowed, so a bound of 3 gives 2.
        return upperBound - 1;
    });
    QCOMPARE(Random::uniform(3), 2u);
    QCOMPARE(Random::uniform(10), 9u);
    QCOMPARE(bounds, (QList<quint32>{3, 10}));
    Random::setSource({});
    QVERIFY(Random::uniform(3) < 3);
    // Still two entries, so the third draw did not go through the replacement.
    QCOMPARE(bounds.size(), 2);
}

QTEST_GUILESS_MAIN(RandomTest)
#include "RandomTest.moc"
