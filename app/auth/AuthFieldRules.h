#pragma once

#include <QString>
#include <QStringList>

// The field rules of the sign-up wizard and the password recovery dialog.
// Each answers the translated message to show under the field, or the empty
// text when the value passes.
namespace AuthFieldRules {
// Trimmed: at least 3 characters of letters, digits, "_" and ".".
QString username(const QString &text);
// Trimmed: text, one "@", text, a dot with text on both sides; no blanks.
QString email(const QString &text);
// Trimmed: at least 2 characters.
QString name(const QString &text);
// As typed: at least 6 characters.
QString newPassword(const QString &text);
// Exactly the password as typed.
QString repeatedPassword(const QString &repeat, const QString &password);
// Trimmed: not empty, else the translation of the key.
QString required(const QString &text, const QString &messageKey);

// An edit of a named field: takes its new text and marks it touched (it
// validates on its own from then on). False when nothing changed. A form
// applies both at once so that no listener sees an edited field holding its
// old text.
bool applyEdit(QString *value, QStringList *touched, const QString &field, const QString &text);
} // namespace AuthFieldRules
