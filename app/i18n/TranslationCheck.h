#pragma once

#include "i18n/TranslationTable.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// The structure checks of the translation tables, shared by the i18n-check
// command and the tests. They judge form, not meaning: which keys a table
// writes, its placeholders, its spaces and line breaks at the ends, texts left
// equal to English, and two layout risks.
namespace TranslationCheck {

using Entries = QList<TranslationTable::Entry>;

enum class Severity { Error, Warning };

struct Finding
{
    Severity severity = Severity::Error;
    QString key; // empty for a finding about the table as a whole
    QString message;

    bool operator==(const Finding &) const = default;
};

// translations/same-as-english.json: the texts that may equal English in a
// language, each with its reason, and the names that may stay in Latin letters
// in the Arabic, Russian and Greek tables.
//
//   { "names": ["Kovrat", "Google"],
//     "same": { "de": { "online": "German uses the English word" } } }
struct Exceptions
{
    QStringList latinNames;
    QHash<QString, QHash<QString, QString>> sameAsEnglish; // language -> key -> reason
    QStringList problems;

    static Exceptions parse(const QByteArray &json);
    bool allowsSame(const QString &language, const QString &key) const;
};

// The codes of the twelve tables derived from English, in list order.
const QStringList &derivedLanguages();

// The keys whose text `language`'s table writes itself, in English order:
// every key for Arabic; for the others every key but those starting with
// "native_auth_" and the "desktop_" ones other than "desktop_devices_available";
// for Brazilian Portuguese also not the keys it leaves in English. Empty for a
// language that is not derived from English.
QStringList overrideKeys(const QString &language, const QStringList &englishKeys);

// The area of the app a key's text belongs to, for the review sheet; empty for
// a key English lacks.
QString areaOf(const QString &key, const QStringList &englishKeys);

// Every problem of `table` (the parsed file of `language`) measured against the
// English entries, errors first, then warnings, each group in English key order.
QList<Finding> check(
    const QString &language, const Entries &english, const ParsedTable &table, const Exceptions &exceptions);

bool hasErrors(const QList<Finding> &findings);
// "error: sign_in: placeholders differ from English (...)"
QString describe(const Finding &finding);

// The table file's text for `entries`: one [key, text] pair a line, in English
// key order, keys that English lacks last in their own order.
QByteArray formatted(const Entries &english, const Entries &entries);

// The review sheet: a tab-separated header and one row a key of the override
// set (key, area, English, translation); tabs, line breaks and backslashes in
// texts are written as \t, \n and \\.
QString reviewSheet(const QString &language, const Entries &english, const Entries &entries);

// The counts a count text must read correctly with.
const QList<int> &sampleCounts();

// Every key whose English text takes "@count", filled with each sample count
// (and with the singular or plural user label where the text takes one), as
// rows of key, count and text over the table derived from `entries`.
QString countSheet(const QString &language, const Entries &english, const Entries &entries);

} // namespace TranslationCheck
