#include "platform/foundation/Predicate.h"

#include <QtGlobal>

Predicate Predicate::predicateWithFormat(const QString& format, const QString& argument) {
    if (format != QLatin1String("SELF MATCHES %@"))
        qFatal("Predicate: unsupported format '%s'", qPrintable(format));
    // (*ANY): every Unicode line break (CR, LF, CRLF, VT, FF, NEL, LS, PS) ends a line, as in the
    // regular expressions the predicate format comes from; by default `.` would still match a CR.
    QRegularExpression expression(QStringLiteral("(*ANY)") +
                                  QRegularExpression::anchoredPattern(argument));
    if (!expression.isValid())
        qFatal("Predicate: invalid pattern '%s'", qPrintable(argument));
    return Predicate(std::move(expression));
}

bool Predicate::evaluateWithObject(const QString& text) const {
    return m_expression.match(text).hasMatch();
}
