#pragma once

#include <QString>

// A platform error: a domain, an integer code and a readable description. The one error type the
// platform floors report; each area's codes are in its *Errors.h.
class Error {
public:
    Error(QString domain, qint64 code, QString description)
        : m_domain(std::move(domain))
        , m_code(code)
        , m_description(std::move(description)) {}

    const QString& domain() const { return m_domain; }
    qint64 code() const { return m_code; }
    const QString& localizedDescription() const { return m_description; }

private:
    QString m_domain;
    qint64 m_code;
    QString m_description;
};
