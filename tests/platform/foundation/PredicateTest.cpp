/*
 * Checks through a table of pattern, text and expected result that a "SELF MATCHES %@" predicate
 * accepts a text only when the pattern covers all of it. Each row of the _data method is one run
 * of the test method, which builds the predicate from the row's pattern and evaluates it against
 * the row's text. The rows that share the digit pattern pin down which characters the dot refuses
 * and which digits count; the last ones change the pattern to pin down the anchoring.
 */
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
    // The gate's answer rule: at least one ASCII digit and no line break.
    QTest::newRow("empty") << digits << QString() << false;
    QTest::newRow("letters only") << digits << QStringLiteral("abc") << false;
    QTest::newRow("a number") << digits << QStringLiteral("64") << true;
    QTest::newRow("signed number") << digits << QStringLiteral("-7") << true;
    QTest::newRow("digit among letters") << digits << QStringLiteral("a6b") << true;
    QTest::newRow("spaces around") << digits << QStringLiteral(" 12 ") << true;
    // There is a digit on both sides, so only the dot can make this fail: whichever digit [0-9]+
    // takes, one of the two .* has to cross the line feed.
    QTest::newRow("line feed defeats the dot") << digits << QStringLiteral("6\n4") << false;
    // An anchor written as $ also matches just before a final line feed and would accept this
    // text.
    QTest::newRow("trailing line feed") << digits << QStringLiteral("64\n") << false;
    QTest::newRow("carriage return") << digits << QStringLiteral("6\r4") << false;
    QTest::newRow("CR LF") << digits << QStringLiteral("6\r\n4") << false;
    QTest::newRow("next line U+0085") << digits << QStringLiteral("6\u00854") << false;
    QTest::newRow("line separator U+2028") << digits << QStringLiteral("6\u20284") << false;
    QTest::newRow("paragraph separator U+2029") << digits << QStringLiteral("6\u20294") << false;
    QTest::newRow("vertical tab") << digits << QStringLiteral("6\v4") << false;
    QTest::newRow("tab is no line break") << digits << QStringLiteral("6\t4") << true;
    QTest::newRow("non-ASCII digit") << digits << QStringLiteral("\u0664") << false;
    QTest::newRow("full-width digit") << digits << QStringLiteral("\uFF14") << false;
    QTest::newRow("ASCII digit beside a non-ASCII one")
        << digits << QStringLiteral("\u06642") << true;
    // The whole text, never a part of it.
    QTest::newRow("prefix only is not a match")
        << QStringLiteral("ab") << QStringLiteral("abc") << false;
    QTest::newRow("suffix only is not a match")
        << QStringLiteral("bc") << QStringLiteral("abc") << false;
    // Anchors put on without a group would bind to one alternative each: ^a|bc$ finds the bc at
    // the end of abc.
    QTest::newRow("alternation anchored as a whole")
        << QStringLiteral("a|bc") << QStringLiteral("abc") << false;
    QTest::newRow("alternation, whole match")
        << QStringLiteral("a|bc") << QStringLiteral("bc") << true;
    QTest::newRow("digits, trailing line feed")
        << QStringLiteral("[0-9]+") << QStringLiteral("42\n") << false;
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
