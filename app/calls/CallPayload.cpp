/*
 * Turns loosely shaped call JSON into plain values. flattenCallPayload lifts nested objects to the
 * top level, after which the readers try a list of keys in order and take the first usable value.
 * The status parser builds on the text and boolean readers, trying a word table first and flags
 * second. Nothing is kept between calls except constant tables and key lists, and the input maps
 * are never changed.
 */
#include "calls/CallPayload.h"

#include "chat/model/JsonRead.h"

#include <QHash>

namespace {

// Keys are looked up in source while the writes go to into, so an object merged by one key does
// not change what the next key finds. The nested object itself also stays in the result under its
// own key.
void mergeObjectsOf(const QJsonObject &source, QJsonObject &into, std::initializer_list<QLatin1String> keys)
{
    for (const QLatin1String key : keys) {
        const QJsonValue value = source.value(key);
        if (!value.isObject())
            continue;
        const QJsonObject nested = value.toObject();
        for (auto it = nested.constBegin(); it != nested.constEnd(); ++it)
            into.insert(it.key(), it.value());
    }
}

// The text of a value as the call readers see it: trimmed, and empty for a
// text that spells null.
QString meaningfulText(const QJsonValue &value)
{
    const QString text = JsonRead::textForm(value).trimmed();
    if (text.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0)
        return QString();
    return text;
}

// Built on the first call and kept for the life of the program, so the returned reference and its
// iterators stay valid. Keys must be lower case, because the caller lower-cases the text before
// the lookup.
const QHash<QString, ChatCallSignalStatus> &statusTable()
{
    using S = ChatCallSignalStatus;
    static const QHash<QString, ChatCallSignalStatus> table{
        {QStringLiteral("pending"), S::pending},
        {QStringLiteral("waiting"), S::pending},
        {QStringLiteral("ringing"), S::ringing},
        {QStringLiteral("answered"), S::answered},
        {QStringLiteral("declined"), S::declined},
        {QStringLiteral("rejected"), S::declined},
        {QStringLiteral("canceled"), S::canceled},
        {QStringLiteral("cancelled"), S::canceled},
        {QStringLiteral("missed"), S::missed},
        {QStringLiteral("no_answer"), S::missed},
        {QStringLiteral("unanswered"), S::missed},
        {QStringLiteral("ended"), S::ended},
        {QStringLiteral("finished"), S::ended},
        {QStringLiteral("call_ended"), S::ended},
        {QStringLiteral("timeout"), S::timeout},
        {QStringLiteral("time_out"), S::timeout},
        {QStringLiteral("failed"), S::failed},
        {QStringLiteral("error"), S::failed},
    };
    return table;
}

} // namespace

QJsonObject flattenCallPayload(const QJsonObject &map)
{
    QJsonObject flat = map;
    // With {"status": "a", "data": {"status": "b"}} the result has status "b": nested values
    // replace those at the top level, and "rtc", merged last, replaces them all.
    mergeObjectsOf(map, flat,
        {QLatin1String("data"), QLatin1String("call"), QLatin1String("session"), QLatin1String("payload"),
            QLatin1String("result"), QLatin1String("call_data"), QLatin1String("rtc")});
    // A snapshot for the second pass, which can thus find a "connection" that the first pass
    // lifted out of "data". Objects inside those of the second pass are not expanded further.
    const QJsonObject merged = flat;
    mergeObjectsOf(merged, flat, {QLatin1String("connection"), QLatin1String("provider"), QLatin1String("config")});
    return flat;
}

QJsonObject findCallCounterparty(const QJsonObject &map)
{
    static const QStringList keys{QStringLiteral("counterparty"), QStringLiteral("remote_user"),
        QStringLiteral("remoteUser"), QStringLiteral("recipient"), QStringLiteral("user"), QStringLiteral("caller"),
        QStringLiteral("callee"), QStringLiteral("target_user")};
    for (const QString &key : keys) {
        const QJsonValue value = map.value(key);
        // A key holding an id or a text is passed over: {"user": 7, "caller": {...}} gives the
        // caller. An empty object does count as found, and then looks the same as no match.
        if (value.isObject())
            return value.toObject();
    }
    return QJsonObject();
}

// The order of keys is the order of preference: for {"a": " null ", "b": " x "} and keys a, b the
// result is "x".
QString readCallString(const QJsonObject &map, const QStringList &keys)
{
    for (const QString &key : keys) {
        const QString text = meaningfulText(map.value(key));
        if (!text.isEmpty())
            return text;
    }
    return QString();
}

bool readCallBool(const QJsonObject &map, const QStringList &keys, bool defaultValue)
{
    for (const QString &key : keys) {
        if (!map.contains(key))
            continue;
        const QJsonValue value = map.value(key);
        // A JSON false settles the answer too; later keys are then not consulted.
        if (value.isBool())
            return value.toBool();
        if (value.isNull())
            continue;
        const QString text = JsonRead::textForm(value).trimmed().toLower();
        if (text == QLatin1String("1") || text == QLatin1String("true") || text == QLatin1String("yes"))
            return true;
        // Any other text, such as "maybe", falls out of the tests and the next key is tried.
        if (text == QLatin1String("0") || text == QLatin1String("false") || text == QLatin1String("no"))
            return false;
    }
    return defaultValue;
}

// A value that does not parse moves on to the next key. The empty optional keeps a missing number
// apart from a real 0.
std::optional<qint64> readCallInt(const QJsonObject &map, const QStringList &keys)
{
    for (const QString &key : keys) {
        const QString text = JsonRead::textForm(map.value(key)).trimmed();
        if (const auto number = JsonRead::parseDecimalInteger(text))
            return number;
    }
    return std::nullopt;
}

ChatCallSignalStatus parseChatCallSignalStatus(const QJsonObject &map, std::optional<ChatCallSignalStatus> fallback)
{
    static const QStringList statusKeys{
        QStringLiteral("status"), QStringLiteral("call_status"), QStringLiteral("state"), QStringLiteral("response")};
    // Only the first non-empty text is looked up. With {"status": "ok", "state": "ringing"} that
    // is "ok", which is not in the table, so "state" is not tried and the flags decide.
    const QString text = readCallString(map, statusKeys).toLower();
    const auto found = statusTable().constFind(text);
    if (found != statusTable().constEnd())
        return *found;
    // The flags are tested in a fixed order, so a payload with both "answered" and "declined" true
    // counts as answered.
    if (readCallBool(map, {QStringLiteral("answered")}))
        return ChatCallSignalStatus::answered;
    if (readCallBool(map, {QStringLiteral("declined")}))
        return ChatCallSignalStatus::declined;
    // Two separate calls on purpose: with both keys in one list, "is_missed_call": false would end
    // the search and hide a true "missed".
    if (readCallBool(map, {QStringLiteral("is_missed_call")}) || readCallBool(map, {QStringLiteral("missed")}))
        return ChatCallSignalStatus::missed;
    return fallback.value_or(ChatCallSignalStatus::unknown);
}

// Uses the same text reading as the other readers, so {"token": "null"} alone is not a call.
bool isChatCallPayload(const QJsonObject &map)
{
    static const QStringList valueKeys{QStringLiteral("call_id"), QStringLiteral("room"), QStringLiteral("channel"),
        QStringLiteral("channel_name"), QStringLiteral("token"), QStringLiteral("rtc_token")};
    for (const QString &key : valueKeys) {
        if (!meaningfulText(map.value(key)).isEmpty())
            return true;
    }
    static const QStringList objectKeys{
        QStringLiteral("call"), QStringLiteral("session"), QStringLiteral("counterparty"), QStringLiteral("caller")};
    for (const QString &key : objectKeys) {
        // Being an object is enough; an empty "call" object already counts.
        if (map.value(key).isObject())
            return true;
    }
    return false;
}
