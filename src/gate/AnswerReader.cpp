#include "gate/AnswerReader.h"

#include "platform/foundation/Predicate.h"

#include <QStringView>

#include <limits>
#include <optional>

namespace {
bool holdsADigit(const QString& text) {
    static const Predicate digitTest = Predicate::predicateWithFormat(
        QStringLiteral("SELF MATCHES %@"), QStringLiteral(".*[0-9]+.*"));
    return digitTest.evaluateWithObject(text);
}

// The text as a whole decimal number: an optional sign, then ASCII digits only.
std::optional<qint64> wholeNumber(QStringView text) {
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    // The magnitude is gathered unsigned so that the smallest number, whose magnitude is one
    // more than the largest, fits too.
    const quint64 limit = quint64(std::numeric_limits<qint64>::max()) + (negative ? 1 : 0);
    quint64 magnitude = 0;
    for (const QChar character : text) {
        const char16_t unit = character.unicode();
        if (unit < u'0' || unit > u'9')
            return std::nullopt;
        const quint64 digit = unit - u'0';
        if (magnitude > (limit - digit) / 10)
            return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    if (!negative)
        return qint64(magnitude);
    return magnitude == 0 ? 0 : -qint64(magnitude - 1) - 1;
}
} // namespace

qint64 readAnswer(const QString& text) {
    // A number needs both tests. The reader goes first: it gives up at the first character that
    // is not part of a number, whereas the digit pattern backtracks for seconds over a few
    // thousand characters that hold a line break. What the reader accepts is digits after an
    // optional sign, which the pattern judges at once.
    const std::optional<qint64> number = wholeNumber(text);
    if (!number || !holdsADigit(text))
        return 0;
    return *number;
}
