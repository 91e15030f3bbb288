/*
 * Pins down what readAnswer makes of a typed text: Qt Test calls reads_data once to fill the
 * table, then reads once for each row. The rows ask for an optional single sign followed by ASCII
 * decimal digits, with a value that fits a qint64; text of another form has to give 0. Zero is
 * therefore also the result for "0" and "-0", and a caller cannot tell these from unreadable text
 * by the number alone.
 */
#include "gate/AnswerReader.h"

#include <QtTest>

#include <limits>

// The answer field is the one place where a person types into the application: every text gets
// an answer, and none stops or stalls it.
class AnswerReaderTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void reads_data();
    void reads();
};

void AnswerReaderTest::reads_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("answer");
    const qint64 largest = std::numeric_limits<qint64>::max();
    const qint64 smallest = std::numeric_limits<qint64>::min();
    // 1 << 20 is 1,048,576 characters, far more than the 19 digits of the largest value.
    const QString megabyte(1 << 20, u'7');

    QTest::newRow("a number") << QStringLiteral("64") << qint64(64);
    QTest::newRow("plus sign") << QStringLiteral("+132") << qint64(132);
    QTest::newRow("minus sign") << QStringLiteral("-47") << qint64(-47);
    QTest::newRow("leading zeros") << QStringLiteral("00047") << qint64(47);
    QTest::newRow("sign and leading zeros") << QStringLiteral("+0064") << qint64(64);
    QTest::newRow("zero") << QStringLiteral("0") << qint64(0);
    QTest::newRow("minus zero") << QStringLiteral("-0") << qint64(0);
    QTest::newRow("largest") << QStringLiteral("9223372036854775807") << largest;
    QTest::newRow("smallest") << QStringLiteral("-9223372036854775808") << smallest;
    // The length alone must not decide: these 22 characters still hold a value that fits.
    QTest::newRow("largest with leading zeros")
        << QStringLiteral("0009223372036854775807") << largest;
    // Neither wrapping round to the smallest value nor stopping at the largest one would pass
    // here.
    QTest::newRow("one past the largest") << QStringLiteral("9223372036854775808") << qint64(0);
    QTest::newRow("one past the smallest") << QStringLiteral("-9223372036854775809") << qint64(0);
    QTest::newRow("twenty digits") << QStringLiteral("12345678901234567890") << qint64(0);
    QTest::newRow("a megabyte of digits") << megabyte << qint64(0);
    QTest::newRow("a megabyte of letters, then a digit")
        << QString(1 << 20, u'x') + u'4' << qint64(0);
    QTest::newRow("a megabyte of digits, then a line break") << megabyte + u'\n' << qint64(0);
    QTest::newRow("a megabyte of digits and letters, then a line separator")
        << megabyte + QString(1 << 20, u'x') + u'\u2028' << qint64(0);
    // Leading zeros must not count as overflow, however many there are: 1,048,578 characters still
    // read as 64.
    QTest::newRow("a megabyte of leading zeros")
        << QString(1 << 20, u'0') + QStringLiteral("64") << qint64(64);

    QTest::newRow("empty") << QString() << qint64(0);
    QTest::newRow("letters") << QStringLiteral("sixty-four") << qint64(0);
    QTest::newRow("plus alone") << QStringLiteral("+") << qint64(0);
    QTest::newRow("minus alone") << QStringLiteral("-") << qint64(0);
    QTest::newRow("two signs") << QStringLiteral("+-64") << qint64(0);
    QTest::newRow("sign after the digits") << QStringLiteral("64-") << qint64(0);
    QTest::newRow("space before") << QStringLiteral(" 64") << qint64(0);
    QTest::newRow("space after") << QStringLiteral("64 ") << qint64(0);
    QTest::newRow("space after the sign") << QStringLiteral("- 47") << qint64(0);
    QTest::newRow("spaces only") << QStringLiteral("   ") << qint64(0);
    QTest::newRow("digits split by a space") << QStringLiteral("6 4") << qint64(0);
    QTest::newRow("decimal point") << QStringLiteral("64.0") << qint64(0);
    QTest::newRow("decimal comma") << QStringLiteral("64,0") << qint64(0);
    QTest::newRow("exponent") << QStringLiteral("6e1") << qint64(0);
    QTest::newRow("hexadecimal") << QStringLiteral("0x40") << qint64(0);
    QTest::newRow("digits among letters") << QStringLiteral("a64") << qint64(0);
    // Unicode classes these characters as decimal digits too, so a reader that asks for any digit,
    // rather than for 0 to 9, would return 64 here.
    QTest::newRow("Arabic-Indic digits") << QStringLiteral("\u0666\u0664") << qint64(0);
    QTest::newRow("full-width digits") << QStringLiteral("\uFF16\uFF14") << qint64(0);
    QTest::newRow("ASCII digits after Arabic-Indic ones")
        << QStringLiteral("\u066664") << qint64(0);
    QTest::newRow("tab") << QStringLiteral("64\t") << qint64(0);
    // A QString carries its length, so a NUL is a character like the others. A reader that stopped
    // at it would return 6 for this row and 64 for the next.
    QTest::newRow("NUL inside") << QStringLiteral("6") + QChar(u'\0') + u'4' << qint64(0);
    QTest::newRow("NUL after") << QStringLiteral("64") + QChar(u'\0') << qint64(0);
    QTest::newRow("escape character") << QStringLiteral("\x1b[64") << qint64(0);
    // In many regular expression dialects a closing $ also matches before a final line feed, which
    // would let this text through as 64.
    QTest::newRow("line feed after") << QStringLiteral("64\n") << qint64(0);
    QTest::newRow("carriage return before") << QStringLiteral("\r64") << qint64(0);
    QTest::newRow("digits on two lines") << QStringLiteral("6\n4") << qint64(0);
    QTest::newRow("line separator") << QStringLiteral("64\u2028") << qint64(0);
    // Half of a surrogate pair is not valid UTF-16, so the text cannot be converted to UTF-8
    // without loss.
    QTest::newRow("lone surrogate") << QStringLiteral("64") + QChar(0xD800) << qint64(0);
}

void AnswerReaderTest::reads() {
    QFETCH(QString, text);
    QFETCH(qint64, answer);
    QCOMPARE(readAnswer(text), answer);
}

// Only text is read, so a core application without a display is enough.
QTEST_GUILESS_MAIN(AnswerReaderTest)
#include "AnswerReaderTest.moc"
