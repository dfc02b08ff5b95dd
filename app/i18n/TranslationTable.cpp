/*
 * Builds in-memory translation tables from key-text pairs and reads such pairs out of JSON.
 * Parsing yields entries plus problem lines; base() turns entries into a table, and derive()
 * copies a table and writes overrides onto the copy, so the source stays as it was. In a table the
 * key list carries the order, while the hash answers lookups.
 */
#include "i18n/TranslationTable.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QSet>

std::shared_ptr<const TranslationTable> TranslationTable::base(const QList<Entry> &entries)
{
    auto table = std::make_shared<TranslationTable>();
    for (const Entry &entry : entries) {
        if (table->m_texts.contains(entry.first))
            continue;
        table->m_keys.append(entry.first);
        table->m_texts.insert(entry.first, entry.second);
    }
    table->m_ownKeys = table->m_keys;
    return table;
}

std::shared_ptr<const TranslationTable> TranslationTable::derive(const QList<Entry> &overrides) const
{
    auto table = std::make_shared<TranslationTable>();
    table->m_keys = m_keys;
    table->m_texts = m_texts;
    QSet<QString> written;
    for (const Entry &entry : overrides) {
        auto it = table->m_texts.find(entry.first);
        // Skipping an unknown key keeps m_keys and m_texts holding the same set of keys.
        if (it == table->m_texts.end())
            continue;
        *it = entry.second;
        // A repeated override replaces the text again, but its key is listed once: a=1, b=2, a=3
        // over a table holding both leaves a=3 and the own keys a, b.
        if (!written.contains(entry.first)) {
            written.insert(entry.first);
            table->m_ownKeys.append(entry.first);
        }
    }
    return table;
}

// The pointer leads into m_texts, so it must not outlive the table.
const QString *TranslationTable::find(const QString &key) const
{
    const auto it = m_texts.constFind(key);
    return it == m_texts.constEnd() ? nullptr : &it.value();
}

ParsedTable parseTranslationTable(const QByteArray &json)
{
    ParsedTable result;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError) {
        result.problems.append(
            QStringLiteral("not valid JSON at offset %1: %2").arg(error.offset).arg(error.errorString()));
        return result;
    }
    if (!document.isArray()) {
        result.problems.append(QStringLiteral("the table is not a JSON array"));
        return result;
    }
    static const QRegularExpression keyPattern(QStringLiteral("^[a-z_]+$"));
    QSet<QString> seen;
    const QJsonArray rows = document.array();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QJsonArray pair = rows.at(i).toArray();
        // toArray() gives an empty array for a row of another type, so `pair` can be built before
        // the row's type is tested. Row numbers in the problems count from 0.
        if (!rows.at(i).isArray() || pair.size() != 2 || !pair.at(0).isString() || !pair.at(1).isString()) {
            result.problems.append(QStringLiteral("entry %1 is not a [key, text] pair of texts").arg(i));
            continue;
        }
        const QString key = pair.at(0).toString();
        if (!keyPattern.match(key).hasMatch()) {
            result.problems.append(QStringLiteral("entry %1 has the malformed key \"%2\"").arg(i).arg(key));
            continue;
        }
        // The first text stays, the same choice base() makes for a repeated key.
        if (seen.contains(key)) {
            result.problems.append(QStringLiteral("entry %1 repeats the key \"%2\"").arg(i).arg(key));
            continue;
        }
        seen.insert(key);
        result.entries.append({key, pair.at(1).toString()});
    }
    return result;
}

QStringList placeholdersOf(const QString &text)
{
    // Only letters belong to a name: "@count_x" yields "@count", and a bare "@" yields nothing.
    static const QRegularExpression pattern(QStringLiteral("@[A-Za-z]+"));
    QStringList names;
    for (auto it = pattern.globalMatch(text); it.hasNext();)
        names.append(it.next().captured(0));
    return names;
}
