#pragma once

#include <QString>

#include <exception>
#include <stdexcept>

// The app's one own error type for expected failures. It carries one text:
// a message for the member, or a "native_auth_" translation key that the
// screen translates before showing it.
class AppException : public std::exception
{
public:
    explicit AppException(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) { }

    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A transport failure: no connection, the site's certificate refused, or the
// request's total time limit ran out. Callers that show a text use their own
// fallback; a refused certificate has its own (it is not a lost connection).
class NetworkError : public std::runtime_error
{
public:
    enum class Kind { Transport, Timeout, Tls };

    NetworkError(Kind kind, QString text)
        : std::runtime_error(text.toStdString()), m_kind(kind), m_text(std::move(text))
    { }

    Kind kind() const noexcept { return m_kind; }
    bool isTimeout() const noexcept { return m_kind == Kind::Timeout; }
    bool isTls() const noexcept { return m_kind == Kind::Tls; }
    const QString &text() const noexcept { return m_text; }

private:
    Kind m_kind;
    QString m_text;
};

// A programming or deployment error (a missing endpoint key, a configuration
// that was never supplied). Not shown to the member as an app message.
class StateError : public std::logic_error
{
public:
    explicit StateError(const QString &text) : std::logic_error(text.toStdString()) { }
};

// The text a view shows for any failure caught at a state object's boundary.
QString errorText(const std::exception &error);
QString errorText(std::exception_ptr error);
