#pragma once

#include <QString>

#include <exception>

namespace ondrel {

// An operation's failure: a domain ("Ondrel", "OndrelThemes", "OndrelBackup", "OndrelLibrary"),
// a numeric code and the message the user sees.
class OndrelError : public std::exception {
public:
    OndrelError(QString domain, int code, QString message)
        : m_domain(std::move(domain))
        , m_code(code)
        , m_message(std::move(message))
        , m_what(m_message.toUtf8())
    {
    }

    const QString &domain() const { return m_domain; }
    int code() const { return m_code; }
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_domain;
    int m_code;
    QString m_message;
    QByteArray m_what;
};

} // namespace ondrel
