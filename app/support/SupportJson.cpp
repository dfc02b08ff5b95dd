/*
 * Turns loosely typed JSON values into C++ values, giving a fallback such as nullopt, 0 or an
 * empty container where the input is absent or unusable. Scalars that do not already have the
 * wanted JSON type go through jsonValueText, are trimmed and then parsed. The two key-list helpers
 * at the end try alternative names for one field and differ in what makes them move on to the next
 * name.
 */
#include "support/SupportJson.h"

#include "core/JsonText.h"

#include <QJsonArray>

#include <cmath>
#include <limits>

bool isSupportAbsent(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull();
}

std::optional<QString> readSupportText(const QJsonValue &value)
{
    if (isSupportAbsent(value))
        return std::nullopt;
    const QString text = jsonValueText(value).trimmed();
    if (text.isEmpty() || text.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0)
        return std::nullopt;
    return text;
}

int readSupportInt(const QJsonValue &value)
{
    if (isSupportAbsent(value))
        return 0;
    if (value.isDouble()) {
        const double rounded = std::round(value.toDouble()); // halves away from zero
        // The range is tested on the double, because converting an out-of-range double to int is
        // undefined. 2147483647.4 rounds to 2147483647 and passes, while 2147483648 gives 0.
        if (!std::isfinite(rounded) || rounded < std::numeric_limits<int>::min()
            || rounded > std::numeric_limits<int>::max()) {
            return 0;
        }
        return int(rounded);
    }
    bool ok = false;
    const int parsed = jsonValueText(value).trimmed().toInt(&ok, 10);
    return ok ? parsed : 0;
}

bool readSupportFlag(const QJsonValue &value, bool defaultValue)
{
    if (value.isBool())
        return value.toBool();
    if (isSupportAbsent(value))
        return defaultValue;
    const QString text = jsonValueText(value).trimmed().toLower();
    if (text.isEmpty() || text == QLatin1String("null"))
        return defaultValue;
    // A number is judged by its text too, so 1 is true but 2 is false.
    return text == QLatin1String("1") || text == QLatin1String("true") || text == QLatin1String("yes")
        || text == QLatin1String("on");
}

QJsonObject readSupportMap(const QJsonValue &value)
{
    return value.isObject() ? value.toObject() : QJsonObject();
}

QList<QJsonObject> readSupportMapList(const QJsonValue &value)
{
    QList<QJsonObject> entries;
    if (!value.isArray())
        return entries;
    const QJsonArray array = value.toArray();
    entries.reserve(array.size());
    for (const QJsonValue &entry : array) {
        if (entry.isObject())
            entries.append(entry.toObject());
    }
    return entries;
}

std::optional<int> readSupportPositiveInt(const QJsonValue &value)
{
    const int number = readSupportInt(value);
    // Since 0 is also the result for absent or unparsable input, those cases become nullopt
    // together with real zeros and negatives.
    return number >= 1 ? std::optional<int>(number) : std::nullopt;
}

std::optional<QString> firstReadable(const QJsonObject &json, std::initializer_list<QStringView> keys)
{
    for (QStringView key : keys) {
        // A key holding "" or "null" is passed over, so {"subject": "", "title": "Help"} gives
        // "Help".
        if (std::optional<QString> text = readSupportText(json.value(key)))
            return text;
    }
    return std::nullopt;
}

QJsonValue firstPresent(const QJsonObject &json, std::initializer_list<QStringView> keys)
{
    for (QStringView key : keys) {
        const QJsonValue value = json.value(key);
        // Only presence counts here: "", 0 and false end the search, so {"id": "", "ticket_id": 5}
        // yields the empty string.
        if (!isSupportAbsent(value))
            return value;
    }
    return QJsonValue(QJsonValue::Undefined);
}
