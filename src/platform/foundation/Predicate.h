#pragma once

#include <QRegularExpression>
#include <QString>

// A text predicate; the one form the application uses is "SELF MATCHES %@", true exactly when the
// whole text matches the regular expression.
class Predicate {
public:
    static Predicate predicateWithFormat(const QString& format, const QString& argument);

    bool evaluateWithObject(const QString& text) const;

private:
    explicit Predicate(QRegularExpression expression)
        : m_expression(std::move(expression)) {}

    QRegularExpression m_expression;
};
