#include "platform/foundation/Predicate.h"

#include <QtTest>

class PredicateTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void matchesWholeText_data();
    void matchesWholeText();
};

void PredicateTest::matchesWholeText_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("matches");
    const QString digits = QStringLiteral(".*[0-9]+.*");
    QTest::newRow("empty") << digits << QString() << false;
    QTest::newRow("letters only") << digits << QStringLiteral("abc") << false;
    QTest::newRow("a number") << digits << QStringLiteral("64") << true;
    QTest::newRow("digit among letters") << digits << QStringLiteral("a6b") << true;
    QTest::newRow("line break defeats the dot") << digits << QStringLiteral("6\n4") << false;
    QTest::newRow("non-ASCII digit") << digits << QStringLiteral("\u0664") << false;
    QTest::newRow("prefix only is not a match")
        << QStringLiteral("ab") << QStringLiteral("abc") << false;
}

void PredicateTest::matchesWholeText() {
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    QFETCH(bool, matches);
    const Predicate predicate =
        Predicate::predicateWithFormat(QStringLiteral("SELF MATCHES %@"), pattern);
    QCOMPARE(predicate.evaluateWithObject(text), matches);
}

QTEST_GUILESS_MAIN(PredicateTest)
#include "PredicateTest.moc"
