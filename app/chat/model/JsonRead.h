#pragma once

#include <QCborValue>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QLoggingCategory>
#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcChatRead)

// A JSON value of the wrong kind where a list or an object is required. The
// caller treats it like a failed request; a list of entries skips the one
// entry that raised it (readEntries).
class JsonTypeError : public std::runtime_error
{
public:
    explicit JsonTypeError(const QString &text) : std::runtime_error(text.toStdString()) { }
};

// The tolerant reading forms of the chat model. Every chat reader reads each
// key through one of these; a key whose value is null counts as absent.
namespace JsonRead {

// Neither missing nor null.
inline bool isPresent(const QJsonValue &value)
{
    return !value.isUndefined() && !value.isNull();
}

// The text form of any value: a text unchanged, an integral number without a
// fraction ("12"), other numbers in their shortest form ("2.5"), "true" or
// "false", an object or array as compact JSON; absent gives the empty text.
QString textForm(const QJsonValue &value);

// A decimal integer with an optional sign and nothing else; none when the
// text is not one or does not fit.
std::optional<qint64> parseDecimalInteger(QStringView text);

// True for the JSON boolean true and for the texts "1", "true", "yes" (any
// case, blanks around ignored); false for everything else and when absent.
bool parseLooseBool(const QJsonValue &value);

// The forms over one value (the key names the value in a type error).
std::optional<QString> optionalTextOf(const QJsonValue &value);
std::optional<QJsonObject> optionalObjectOf(const QJsonValue &value);
QJsonObject requiredObjectOf(const QJsonValue &value, QAnyStringView key);
QJsonArray listOf(const QJsonValue &value, QAnyStringView key);

// The forms over one key of an object.
inline QString text(const QJsonObject &json, QStringView key)
{
    return textForm(json.value(key));
}
inline QString idText(const QJsonObject &json, QStringView key)
{
    return textForm(json.value(key));
}
std::optional<QString> optionalText(const QJsonObject &json, QStringView key);
inline QString trimmedText(const QJsonObject &json, QStringView key)
{
    return textForm(json.value(key)).trimmed();
}
inline QString lowerTrimmedText(const QJsonObject &json, QStringView key)
{
    return textForm(json.value(key)).trimmed().toLower();
}
inline bool looseBool(const QJsonObject &json, QStringView key)
{
    return parseLooseBool(json.value(key));
}
// The value's text parsed as a decimal integer; the default when absent or
// when it does not parse (2.5 does not).
qint64 integer(const QJsonObject &json, QStringView key, qint64 defaultValue);
qint64 integerOf(const QJsonValue &value, qint64 defaultValue);
std::optional<qint64> optionalInteger(const QJsonObject &json, QStringView key);
std::optional<qint64> optionalIntegerOf(const QJsonValue &value);
// An object; anything else reads as an empty object.
inline QJsonObject object(const QJsonObject &json, QStringView key)
{
    return json.value(key).toObject();
}
// An object, or nothing when the value is not one.
std::optional<QJsonObject> optionalObject(const QJsonObject &json, QStringView key);
// An object, an empty one when absent; a present value of another kind
// raises JsonTypeError.
QJsonObject requiredObject(const QJsonObject &json, QStringView key);
// The array under the key: empty when absent; JsonTypeError when present and
// not an array.
QJsonArray listValue(const QJsonObject &json, QStringView key);
// The object entries of a list (other entries skipped).
QList<QJsonObject> objectList(const QJsonObject &json, QStringView key);
// The trimmed text of the first key whose trimmed text is not empty.
QString firstNonBlank(const QJsonObject &json, std::initializer_list<QStringView> keys);
std::optional<QString> optionalFirstNonBlank(const QJsonObject &json, std::initializer_list<QStringView> keys);

// Media addresses. A media URL the server may send relative is made absolute
// against the site origin; any address whose scheme is not http or https
// reads as absent, so nothing else is ever loaded.
std::optional<QString> mediaUrl(const QJsonValue &value);
// An address used as the server sent it; absent when it names a scheme other
// than http or https ("file:", "javascript:", "data:").
std::optional<QString> safeAddress(std::optional<QString> address);
QString safeAddressText(const QString &address);

// The texts of a few fields over the entries of one answer, each value kept
// once: the values that repeat (a sender's name and picture, the
// conversation id) share one copy. A small table per field; a value that
// does not fit replaces the one in its place.
class TextPool
{
public:
    static constexpr int fields = 8;
    QString shared(int field, QString text)
    {
        const qsizetype n = text.size();
        if (n == 0)
            return text;
        // A cheap hash: a miss only keeps a second copy.
        const std::size_t hash
            = std::size_t(n) * 31 + text.at(0).unicode() + text.at(n / 2).unicode() * 7 + text.at(n - 1).unicode() * 13;
        QString &kept = m_kept[std::size_t(field)][hash & (ways - 1)];
        if (text == kept)
            return kept;
        kept = text;
        return text;
    }

private:
    static constexpr std::size_t ways = 32;
    std::array<std::array<QString, ways>, fields> m_kept;
};

// Reads every object entry of the list under the key with the reader. An
// entry the reader rejects (JsonTypeError) is logged and skipped: one
// malformed entry never loses the rest of the list. A present value that is
// not an array raises JsonTypeError.
template<typename T, typename Reader>
QList<T> readEntries(const QJsonObject &json, QStringView key, Reader reader)
{
    const QJsonArray array = listValue(json, key);
    QList<T> out;
    out.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonValue entry = array.at(i);
        if (!entry.isObject())
            continue;
        try {
            out.append(reader(entry.toObject()));
        } catch (const JsonTypeError &error) {
            qCWarning(lcChatRead).noquote()
                << "skipped a malformed entry" << i << "of" << key.toString() << "-" << error.what();
        }
    }
    return out;
}

// The values of one object under a reader's fixed set of keys, found in one
// pass over the object's own keys (a reader that asks for many keys of an
// object that holds a few pays for the few). Keys outside the set are passed
// over. A slot whose key is missing reads as null, which every form takes as
// absent. The forms are those above, over slots instead of keys; each value
// is fetched from the object when it is read.
//
// Key is an enum class whose last member is `count`; FieldNames<Key>::names
// lists the key texts in the enum's order.
template<typename Key>
struct FieldNames;

// Where each key of a fixed set sits: an open-addressed table over a cheap
// hash of the key's length and a few of its characters.
class FieldIndex
{
public:
    FieldIndex(const char *const *names, std::size_t count);
    // The key's position in the set, or -1.
    int slotOf(QStringView key) const
    {
        for (std::size_t at = hashOf(key) & mask;; at = (at + 1) & mask) {
            const int slot = m_table[at];
            if (slot < 0 || m_names[std::size_t(slot)] == key)
                return slot;
        }
    }

private:
    static std::size_t hashOf(QStringView key)
    {
        const std::size_t n = std::size_t(key.size());
        if (n == 0)
            return 0;
        return n * 131 + key[0].unicode() * 31 + key[n - 1].unicode() * 7 + key[n / 2].unicode();
    }
    static constexpr std::size_t tableSize = 512;
    static constexpr std::size_t mask = tableSize - 1;
    std::array<int, tableSize> m_table;
    QList<QLatin1StringView> m_names;
};

// The key lists of the objects met before, as a tree: each node one key (in
// the order the object keeps them) and its slot in the set. An object whose
// keys follow a known path has its keys compared in place; only the keys of
// a new path are copied out of the object, once. The objects of one kind
// from one server have a handful of key lists, so the tree stays small; it
// starts over when it grows past a bound.
class FieldShapes
{
public:
    // Sets at[slot] to the position of the slot's key in the object, for
    // each key of the object in the set; leaves the other entries.
    void locate(const QJsonObject &json, const FieldIndex &index, qint16 *at);

private:
    struct Node
    {
        QCborValue key;
        int slot = -1;
        int firstChild = -1;
        int nextSibling = -1;
    };
    static constexpr std::size_t maxNodes = 4096;
    std::vector<Node> m_nodes;
};

template<typename Key>
class FieldTable
{
public:
    static constexpr std::size_t size = std::size_t(Key::count);

    // The object must outlive the table.
    explicit FieldTable(QJsonObject &&) = delete;
    explicit FieldTable(const QJsonObject &json) : m_json(json)
    {
        static const FieldIndex index(FieldNames<Key>::names, size);
        thread_local FieldShapes shapes;
        m_at.fill(absent);
        shapes.locate(json, index, m_at.data());
    }

    QJsonValue value(Key key) const
    {
        const qint16 at = m_at[std::size_t(key)];
        if (at >= 0)
            return *(m_json.constBegin() + at);
        return at == absent ? QJsonValue() : m_set.at(qsizetype(set0 - at));
    }
    // Reads the key as holding the value (the object is not changed).
    void set(Key key, QJsonValue value)
    {
        m_set.append(std::move(value));
        m_at[std::size_t(key)] = qint16(set0 - (m_set.size() - 1));
    }
    static QLatin1StringView name(Key key) { return QLatin1StringView(FieldNames<Key>::names[std::size_t(key)]); }

    bool present(Key key) const
    {
        const qint16 at = m_at[std::size_t(key)];
        if (at >= 0) {
            const QJsonValue::Type type = (*(m_json.constBegin() + at)).type();
            return type != QJsonValue::Null && type != QJsonValue::Undefined;
        }
        return at != absent && isPresent(m_set.at(qsizetype(set0 - at)));
    }
    // Whether any of the keys holds a present value.
    bool anyPresent(std::initializer_list<Key> keys) const
    {
        for (const Key key : keys)
            if (present(key))
                return true;
        return false;
    }
    QString text(Key key) const
    {
        // A text is taken as it is, without going through a value.
        const qint16 at = m_at[std::size_t(key)];
        if (at >= 0) {
            const QJsonValueConstRef entry = *(m_json.constBegin() + at);
            if (entry.type() == QJsonValue::String)
                return entry.toString();
        }
        return textForm(value(key));
    }
    std::optional<QString> optionalText(Key key) const
    {
        return present(key) ? std::optional<QString>(text(key)) : std::nullopt;
    }
    QString trimmedText(Key key) const { return text(key).trimmed(); }
    QString lowerTrimmedText(Key key) const { return text(key).trimmed().toLower(); }
    bool looseBool(Key key) const { return parseLooseBool(value(key)); }
    qint64 integer(Key key, qint64 defaultValue) const { return integerOf(value(key), defaultValue); }
    std::optional<qint64> optionalInteger(Key key) const { return optionalIntegerOf(value(key)); }
    QJsonObject object(Key key) const { return value(key).toObject(); }
    std::optional<QJsonObject> optionalObject(Key key) const { return optionalObjectOf(value(key)); }
    QJsonObject requiredObject(Key key) const { return requiredObjectOf(value(key), name(key)); }
    QJsonArray list(Key key) const { return listOf(value(key), name(key)); }
    // The first slot among the keys that holds a present value (null when none).
    QJsonValue firstPresent(std::initializer_list<Key> keys) const
    {
        for (const Key key : keys)
            if (present(key))
                return value(key);
        return QJsonValue();
    }
    std::optional<QString> optionalFirstNonBlank(std::initializer_list<Key> keys) const
    {
        for (const Key key : keys) {
            if (!present(key))
                continue;
            QString trimmed = trimmedText(key);
            if (!trimmed.isEmpty())
                return trimmed;
        }
        return std::nullopt;
    }
    QString firstNonBlank(std::initializer_list<Key> keys) const
    {
        return optionalFirstNonBlank(keys).value_or(QString());
    }

private:
    // A slot holds the position of its key in the object, `absent`, or
    // (from set0 down) a value set in its place.
    static constexpr qint16 absent = -1;
    static constexpr qint16 set0 = -2;
    const QJsonObject &m_json;
    std::array<qint16, size> m_at;
    QList<QJsonValue> m_set;
};

} // namespace JsonRead
