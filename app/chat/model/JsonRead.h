#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QLoggingCategory>
#include <QString>
#include <QStringView>

#include <initializer_list>
#include <optional>
#include <stdexcept>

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

} // namespace JsonRead
