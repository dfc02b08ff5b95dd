/*
 * Checks single form fields and records edits to them. The rules keep no state and translate their
 * message on each call, so asking again after a language change gives the new wording. applyEdit()
 * works on the caller's own value and list of touched fields.
 */
#include "auth/AuthFieldRules.h"

#include "i18n/AppTranslations.h"

#include <QRegularExpression>

namespace AuthFieldRules {

QString username(const QString &text)
{
    static const QRegularExpression allowed(QStringLiteral("^[a-zA-Z0-9_.]+$"));
    const QString value = text.trimmed();
    // Length is tested first, so "a!" gets the length message and "ab!" the one about characters.
    if (value.size() < 3)
        return translate(QStringLiteral("username_min_length"));
    if (!allowed.match(value).hasMatch())
        return translate(QStringLiteral("username_allowed_characters"));
    return QString();
}

QString email(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    return pattern.match(text.trimmed()).hasMatch() ? QString() : translate(QStringLiteral("valid_email_required"));
}

QString name(const QString &text)
{
    return text.trimmed().size() >= 2 ? QString() : translate(QStringLiteral("name_min_length"));
}

QString newPassword(const QString &text)
{
    return text.size() >= 6 ? QString() : translate(QStringLiteral("password_min_length"));
}

QString repeatedPassword(const QString &repeat, const QString &password)
{
    return repeat == password ? QString() : translate(QStringLiteral("passwords_do_not_match"));
}

QString required(const QString &text, const QString &messageKey)
{
    return text.trimmed().isEmpty() ? translate(messageKey) : QString();
}

} // namespace AuthFieldRules

bool AuthFieldRules::applyEdit(QString *value, QStringList *touched, const QString &field, const QString &text)
{
    // A first edit that leaves the text equal still counts as a change, because marking the field
    // touched can make its message appear.
    if (!value || (*value == text && touched->contains(field)))
        return false;
    *value = text;
    if (!touched->contains(field))
        touched->append(field);
    return true;
}
