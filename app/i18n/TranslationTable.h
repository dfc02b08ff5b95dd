#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>

// One translation table: a map from key to text that keeps the order of the
// English base. Immutable once built; tables are shared through
// std::shared_ptr<const TranslationTable>.
class TranslationTable
{
public:
    using Entry = QPair<QString, QString>;

    // The base table from its key-text pairs, in their order. A repeated key
    // keeps its first text.
    static std::shared_ptr<const TranslationTable> base(const QList<Entry> &entries);

    // A fresh copy of this table with `overrides` written over it one key at a
    // time. A key this table lacks is not added.
    std::shared_ptr<const TranslationTable> derive(const QList<Entry> &overrides) const;

    // The text of `key`, or nullptr when the table does not hold it.
    const QString *find(const QString &key) const;
    bool contains(const QString &key) const { return m_texts.contains(key); }
    QString text(const QString &key) const { return m_texts.value(key); }
    qsizetype size() const { return m_keys.size(); }

    // Every key, in the base table's order.
    const QStringList &keys() const { return m_keys; }
    // The keys whose text this table wrote itself (all keys for a base table),
    // in the order they were written.
    const QStringList &ownKeys() const { return m_ownKeys; }

private:
    QStringList m_keys;
    QStringList m_ownKeys;
    QHash<QString, QString> m_texts;
};

// The table data format: a JSON array of [key, text] pairs, e.g.
//   [ ["load_more", "Load more"], ["desktop_seen", "Seen by @names"] ]
// An array keeps the order of the pairs, which a JSON object would not.
struct ParsedTable
{
    QList<TranslationTable::Entry> entries;
    // What was wrong with the data, one line per problem; the entries that
    // were readable are still in `entries`.
    QStringList problems;
};

ParsedTable parseTranslationTable(const QByteArray &json);

// The "@name" placeholders of a text, in order of appearance, with repeats.
QStringList placeholdersOf(const QString &text);
