/*
 * Turns loosely typed JSON values into texts, integers, booleans, objects and lists for the chat
 * readers. The forms over a single value hold the rules, and those over an object and a key fetch
 * the value and pass it on; integers are parsed from the text form, so the number 12 and the text
 * "12" read alike. Optional forms report a wrong kind as nothing, while required objects and lists
 * throw JsonTypeError. Separate helpers filter addresses by URI scheme, and FieldIndex and
 * FieldShapes together find where an object keeps the keys that FieldTable reads.
 */
#include "chat/model/JsonRead.h"

#include "core/JsonText.h"

#include "core/ApiConfig.h"

#include <QCborMap>
#include <QJsonDocument>
#include <QLocale>

#include <limits>

Q_LOGGING_CATEGORY(lcChatRead, "parlohaus.chat.read")

namespace JsonRead {

QString textForm(const QJsonValue &value)
{
    return jsonValueText(value);
}

std::optional<qint64> parseDecimalInteger(QStringView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // Covers both the empty text and a sign with no digits after it.
    if (i == text.size())
        return std::nullopt;
    // Accumulate as a negative number so that the minimum fits too.
    qint64 value = 0;
    constexpr qint64 lowest = std::numeric_limits<qint64>::min();
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        // Tests before multiplying, since signed overflow is undefined. The division truncates
        // towards zero, which gives the exact bound: at -922337203685477580 a further 8 is
        // accepted and yields the minimum, while a 9 makes the bound -922337203685477579 and is
        // refused.
        if (value < (lowest + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // The minimum has no positive counterpart, so "9223372036854775808" without a minus sign
        // does not fit.
        if (value == lowest)
            return std::nullopt;
        return -value;
    }
    return value;
}

bool parseLooseBool(const QJsonValue &value)
{
    if (value.isBool())
        return value.toBool();
    if (!isPresent(value))
        return false;
    const QString text = textForm(value).trimmed().toLower();
    // The number 1 also reads as true, because its text form is "1"; the number 2 does not.
    return text == QLatin1String("1") || text == QLatin1String("true") || text == QLatin1String("yes");
}

std::optional<QString> optionalTextOf(const QJsonValue &value)
{
    if (!isPresent(value))
        return std::nullopt;
    return textForm(value);
}

std::optional<QString> optionalText(const QJsonObject &json, QStringView key)
{
    return optionalTextOf(json.value(key));
}

qint64 integerOf(const QJsonValue &value, qint64 defaultValue)
{
    if (!isPresent(value))
        return defaultValue;
    // The text is not trimmed before parsing, so " 12" gives the default.
    return parseDecimalInteger(textForm(value)).value_or(defaultValue);
}

qint64 integer(const QJsonObject &json, QStringView key, qint64 defaultValue)
{
    return integerOf(json.value(key), defaultValue);
}

std::optional<qint64> optionalIntegerOf(const QJsonValue &value)
{
    if (!isPresent(value))
        return std::nullopt;
    return parseDecimalInteger(textForm(value));
}

std::optional<qint64> optionalInteger(const QJsonObject &json, QStringView key)
{
    return optionalIntegerOf(json.value(key));
}

std::optional<QJsonObject> optionalObjectOf(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    return value.toObject();
}

std::optional<QJsonObject> optionalObject(const QJsonObject &json, QStringView key)
{
    return optionalObjectOf(json.value(key));
}

QJsonObject requiredObjectOf(const QJsonValue &value, QAnyStringView key)
{
    if (value.isObject())
        return value.toObject();
    if (isPresent(value))
        throw JsonTypeError(QStringLiteral("\"%1\" is not an object.").arg(key.toString()));
    return {};
}

QJsonObject requiredObject(const QJsonObject &json, QStringView key)
{
    return requiredObjectOf(json.value(key), key);
}

QJsonArray listOf(const QJsonValue &value, QAnyStringView key)
{
    if (value.isArray())
        return value.toArray();
    if (isPresent(value))
        throw JsonTypeError(QStringLiteral("\"%1\" is not a list.").arg(key.toString()));
    return {};
}

QJsonArray listValue(const QJsonObject &json, QStringView key)
{
    return listOf(json.value(key), key);
}

QList<QJsonObject> objectList(const QJsonObject &json, QStringView key)
{
    const QJsonArray array = listValue(json, key);
    QList<QJsonObject> out;
    out.reserve(array.size());
    for (const QJsonValue &entry : array) {
        if (entry.isObject())
            out.append(entry.toObject());
    }
    return out;
}

std::optional<QString> optionalFirstNonBlank(const QJsonObject &json, std::initializer_list<QStringView> keys)
{
    for (const QStringView key : keys) {
        // An absent key gives an empty text and is passed over like a blank one, but the number 0
        // counts as found, its text being "0".
        const QString text = trimmedText(json, key);
        if (!text.isEmpty())
            return text;
    }
    return std::nullopt;
}

QString firstNonBlank(const QJsonObject &json, std::initializer_list<QStringView> keys)
{
    return optionalFirstNonBlank(json, keys).value_or(QString());
}

namespace {

// The scheme of a URI reference ("https" of "https://x"), empty when the
// text has none (a relative path, "//host/x").
QStringView schemeOf(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u':')
            return i > 0 ? text.first(i) : QStringView();
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        const bool other = (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
        // A scheme starts with a letter, so a slash before the colon makes the text relative, as
        // in "/a:b". By the same rule "localhost:8080" has the scheme "localhost".
        if (!letter && !(i > 0 && other))
            return {};
    }
    return {};
}

bool isWebScheme(QStringView scheme)
{
    return scheme.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0
        || scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

// No scheme (a relative address), or http or https.
bool isSafeAddress(QStringView address)
{
    // Trimmed for the check only: a leading blank would otherwise end the scan at once and make "
    // file:x" look relative. Callers hand back the address untrimmed.
    const QStringView scheme = schemeOf(address.trimmed());
    return scheme.isEmpty() || isWebScheme(scheme);
}

} // namespace

std::optional<QString> mediaUrl(const QJsonValue &value)
{
    if (!isPresent(value))
        return std::nullopt;
    // Pass the text form, so every value reaches the resolver as text.
    const std::optional<QString> resolved = resolveMediaUrl(QJsonValue(textForm(value)));
    // Stricter than isSafeAddress: an address that still has no scheme after resolving is refused
    // too.
    if (!resolved || !isWebScheme(schemeOf(*resolved)))
        return std::nullopt;
    return resolved;
}

std::optional<QString> safeAddress(std::optional<QString> address)
{
    if (!address || isSafeAddress(*address))
        return address;
    return std::nullopt;
}

QString safeAddressText(const QString &address)
{
    return isSafeAddress(address) ? address : QString();
}

FieldIndex::FieldIndex(const char *const *names, std::size_t count)
{
    // Keeps the table less than half full, so the probing in slotOf always meets an empty cell and
    // ends for a key outside the set.
    Q_ASSERT(count < tableSize / 2);
    m_table.fill(-1);
    m_names.reserve(qsizetype(count));
    for (std::size_t i = 0; i < count; ++i) {
        // The view does not copy the characters, so the name array must outlive the index.
        const QLatin1StringView name(names[i]);
        m_names.append(name);
        std::size_t at = hashOf(QString(name)) & mask;
        // Steps to the next free cell exactly as slotOf does; a different step here would make
        // colliding names unfindable.
        while (m_table[at] >= 0)
            at = (at + 1) & mask;
        m_table[at] = int(i);
    }
}

// Walks the tree along the object's keys for as long as they match, then adds the rest as a new
// branch. Nodes remember slots from the index given when they were made, so one FieldShapes must
// be used with one index only; FieldTable keeps a pair per key enum, with the tree separate for
// each thread.
void FieldShapes::locate(const QJsonObject &json, const FieldIndex &index, qint16 *at)
{
    // Node 0 is a root without a key. The bound is checked only between objects, so a walk never
    // loses the nodes it stands on.
    if (m_nodes.empty() || m_nodes.size() > maxNodes)
        m_nodes.assign(1, Node());
    // A map over the same data, for its keys in place.
    const QCborMap map = QCborMap::fromJsonObject(json);
    // FieldTable adds these positions to the JSON object's own constBegin, so the map has to keep
    // its keys in the same order.
    auto it = map.constBegin();
    const auto end = map.constEnd();
    qint16 position = 0;
    std::size_t node = 0;
    for (; it != end; ++it, ++position) {
        const QCborValue key = it.key();
        int child = m_nodes[node].firstChild;
        while (child >= 0 && !(key == m_nodes[std::size_t(child)].key))
            child = m_nodes[std::size_t(child)].nextSibling;
        // Leaves the iterator and position at the first unknown key and node at its parent, where
        // the second loop carries on. An object that ends within a known path adds nothing.
        if (child < 0)
            break;
        node = std::size_t(child);
        if (m_nodes[node].slot >= 0)
            at[m_nodes[node].slot] = position;
    }
    // A new path from here: the remaining keys become nodes.
    for (; it != end; ++it, ++position) {
        const QString key = it.key().toString();
        const int slot = index.slotOf(key);
        if (slot >= 0)
            at[slot] = position;
        const std::size_t parent = node;
        node = m_nodes.size();
        // Keys outside the set become nodes too, with slot -1, or later walks could not pass them.
        // With a, b, c known, an object with a, b, d makes d the first child of b and c its next
        // sibling. Links are indices because push_back may move the nodes.
        m_nodes.push_back(Node{QCborValue(key), slot, -1, m_nodes[parent].firstChild});
        m_nodes[parent].firstChild = int(node);
    }
}

} // namespace JsonRead
