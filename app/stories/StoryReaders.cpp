/*
 * Turns loosely typed JSON values into flags and whole numbers by testing the value's type first,
 * so unusable input ends in false or the caller's fallback.
 */
#include "stories/StoryReaders.h"

#include "chat/model/JsonRead.h"

#include <cmath>
#include <limits>

bool readStoryFlag(const QJsonValue &value)
{
    if (value.isBool())
        return value.toBool();
    // No truncation happens here: 0.5 is true, though readStoryInt reads it as 0.
    if (value.isDouble())
        return value.toDouble() != 0;
    if (value.isString()) {
        const QString text = value.toString().trimmed().toLower();
        return text == QLatin1String("1") || text == QLatin1String("true") || text == QLatin1String("yes")
            || text == QLatin1String("on");
    }
    return false;
}

qint64 readStoryInt(const QJsonValue &value, qint64 fallback)
{
    if (value.isDouble()) {
        const double truncated = std::trunc(value.toDouble());
        // Beyond the range of a whole number (and NaN) nothing is read.
        constexpr double limit = 9223372036854775807.0;
        // As a double the limit rounds to 2^63, so -2^63 passes and 2^63 does not; the negated
        // test also catches NaN, and casting either would be undefined.
        if (!(truncated >= -limit && truncated < limit))
            return fallback;
        return static_cast<qint64>(truncated);
    }
    if (!JsonRead::isPresent(value))
        return fallback;
    return JsonRead::parseDecimalInteger(JsonRead::textForm(value).trimmed()).value_or(fallback);
}

QJsonValue readEither(const QJsonObject &json, QStringView key, QStringView otherwise)
{
    const QJsonValue value = json.value(key);
    // With both keys missing the result is an undefined value, not null.
    return JsonRead::isPresent(value) ? value : json.value(otherwise);
}
