#include "platform/foundation/Predicate.h"

#include <QtGlobal>

Predicate Predicate::predicateWithFormat(const QString& format, const QString& argument) {
    if (format != QLatin1String("SELF MATCHES %@"))
        qFatal("Predicate: unsupported format '%s'", qPrintable(format));
    QRegularExpression expression(QRegularExpression::anchoredPattern(argument));
    if (!expression.isValid())
        qFatal("Predicate: invalid pattern '%s'", qPrintable(argument));
    return Predicate(std::move(expression));
}

bool Predicate::evaluateWithObject(const QString& text) const {
    return m_expression.match(text).hasMatch();
}
