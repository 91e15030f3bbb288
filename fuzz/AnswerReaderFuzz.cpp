// The answer reader takes whatever an adult types or pastes into the gate's field. It must never
// crash or hang, and a non-zero answer must be exactly the number the text spells: an optional
// sign, then ASCII digits and nothing else.
#include "gate/AnswerReader.h"

#include <QRegularExpression>
#include <QString>

#include <cstdint>
#include <cstdlib>

namespace {
void require(bool condition) {
    if (!condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qint64 answer = readAnswer(text);
    if (answer == 0)
        return 0;
    static const QRegularExpression wholeNumber(QStringLiteral("\\A[+-]?[0-9]+\\z"));
    require(wholeNumber.match(text).hasMatch());
    bool ok = false;
    require(text.toLongLong(&ok) == answer && ok);
    return 0;
}
