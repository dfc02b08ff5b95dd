/*
 * Turns API requests, responses, errors and debug data into text records and hands each one to a
 * replaceable output function. Headers and bodies are redacted first, then pretty-printed, then
 * passed to write, which converts the finished record to UTF-8 for the current sink. The switch
 * and the sink are globals shared by the static methods, so the singleton object is needed only to
 * emit enabledChanged. The logging methods test the switch themselves; write does not.
 */
#include "core/ApiLogger.h"

#include "core/JsonText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {

bool g_enabled = false;

// Flushes after each record, so it appears at once even when standard output is a buffered pipe.
void stdoutSink(const QByteArray &record)
{
    std::fwrite(record.constData(), 1, static_cast<size_t>(record.size()), stdout);
    std::fflush(stdout);
}

// Must not become null, since write calls it unchecked; setSink keeps this rule by putting
// stdoutSink back when given null.
ApiLogger::Sink g_sink = stdoutSink;

QString quoted(const QString &text)
{
    // A JSON string literal of the text.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // The text was wrapped in a one-element array to get Qt's JSON escaping; cutting the first and
    // last byte removes the brackets. For example a"b becomes ["a\"b"] and then "a\"b".
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// Appends the value to out and calls itself one depth lower for each nested value. The first line
// gets no indent, because the caller has already written the indent or the key. At depth 1 the
// members are indented by 4 spaces and the closing bracket by 2.
void pretty(const QJsonValue &value, int depth, QString &out)
{
    const QString indent(depth * 2, QLatin1Char(' '));
    const QString inner((depth + 1) * 2, QLatin1Char(' '));
    switch (value.type()) {
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        if (object.isEmpty()) {
            out += QStringLiteral("{}");
            return;
        }
        out += QStringLiteral("{\n");
        bool first = true;
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!first)
                out += QStringLiteral(",\n");
            first = false;
            out += inner + quoted(it.key()) + QStringLiteral(": ");
            pretty(it.value(), depth + 1, out);
        }
        out += QLatin1Char('\n') + indent + QLatin1Char('}');
        return;
    }
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        if (array.isEmpty()) {
            out += QStringLiteral("[]");
            return;
        }
        out += QStringLiteral("[\n");
        for (qsizetype i = 0; i < array.size(); ++i) {
            if (i)
                out += QStringLiteral(",\n");
            out += inner;
            pretty(array.at(i), depth + 1, out);
        }
        out += QLatin1Char('\n') + indent + QLatin1Char(']');
        return;
    }
    case QJsonValue::String:
        out += quoted(value.toString());
        return;
    case QJsonValue::Double:
        out += jsonNumberText(value.toDouble());
        return;
    case QJsonValue::Bool:
        out += value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        return;
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        out += QStringLiteral("null");
        return;
    }
}

// Hands the raw reply on as a string value, because redactBody parses strings as JSON: a JSON
// reply is masked key by key, while anything else is logged as text.
QJsonValue bodyFromBytes(const QByteArray &bytes)
{
    return QJsonValue(QString::fromUtf8(bytes));
}

} // namespace

ApiLogger *ApiLogger::instance()
{
    // Created on first use and not deleted, so the pointer stays valid for callers that run during
    // program shutdown.
    static ApiLogger *logger = new ApiLogger;
    return logger;
}

bool ApiLogger::enabled()
{
    return g_enabled;
}

void ApiLogger::setEnabled(bool on)
{
    const bool changed = g_enabled != on;
    g_enabled = on;
    // Goes straight to write, past the switch, so that turning the log off is recorded too. A
    // repeated call with the same value writes the record again, but the signal below is emitted
    // only on a real change.
    write(QStringLiteral("[API LOGGER] ") + (on ? QStringLiteral("ENABLED") : QStringLiteral("DISABLED"))
        + QLatin1Char('\n'));
    if (changed)
        emit instance()->enabledChanged(on);
}

void ApiLogger::setSink(Sink sink)
{
    g_sink = sink ? sink : stdoutSink;
}

void ApiLogger::write(const QString &record)
{
    g_sink(record.toUtf8());
}

void ApiLogger::logRequest(const ApiHeaders &headers, const QString &method, const QString &url, const QJsonValue &body)
{
    if (!g_enabled)
        return;
    // The multi-argument form of arg fills all the placeholders in one pass, so a "%1" inside a
    // URL or body is printed as it stands instead of being replaced.
    write(QStringLiteral("[API REQUEST]\nmethod: %1\nurl: %2\nheaders: %3\nbody: %4\n")
              .arg(method, url, prettyPrint(redactHeaders(headers)), prettyPrint(redactBody(body))));
}

void ApiLogger::logResponse(const QByteArray &body, const QString &method, int status, const QString &url)
{
    if (!g_enabled)
        return;
    write(QStringLiteral("[API RESPONSE]\nmethod: %1\nurl: %2\nstatus: %3\nbody: %4\n")
              .arg(method, url, QString::number(status), prettyPrint(redactBody(bodyFromBytes(body)))));
}

void ApiLogger::logError(const QString &error, const QString &method, const QString &stack, const QString &url)
{
    if (!g_enabled)
        return;
    write(QStringLiteral("[API ERROR]\nmethod: %1\nurl: %2\nerror: %3\nstack: %4\n").arg(method, url, error, stack));
}

bool ApiLogger::isSensitiveKey(const QString &key)
{
    // These match anywhere in the lowercased key: "accessToken" becomes "accesstoken", contains
    // "token" and is masked.
    static const QStringList fragments{QStringLiteral("password"), QStringLiteral("token"), QStringLiteral("key"),
        QStringLiteral("secret"), QStringLiteral("signature")};
    // These must equal the whole lowercased key, so "confirm" is masked while "confirmed" is not.
    // Entries have to be written in lower case to match.
    static const QStringList exact{QStringLiteral("receipt"), QStringLiteral("reset_code"), QStringLiteral("flow_id"),
        QStringLiteral("code_verifier"), QStringLiteral("code_challenge"), QStringLiteral("handoff_code"),
        QStringLiteral("authorization_url"), QStringLiteral("confirm")};
    const QString lower = key.toLower();
    for (const QString &fragment : fragments)
        if (lower.contains(fragment))
            return true;
    return exact.contains(lower);
}

// Keeps the order and the spelling of the names, so the log shows the headers as they are sent;
// only the comparison ignores case.
ApiHeaders ApiLogger::redactHeaders(const ApiHeaders &headers)
{
    ApiHeaders out;
    out.reserve(headers.size());
    for (const auto &[name, value] : headers) {
        const QByteArray lower = name.toLower();
        if (lower == "authorization")
            out.append({name, QByteArrayLiteral("Bearer ***")});
        else if (lower == "x-api-key" || lower == "x-signature" || lower == "x-auth-token")
            out.append({name, QByteArrayLiteral("***")});
        else
            out.append({name, value});
    }
    return out;
}

// Walks the value recursively and returns a masked copy. A sensitive key loses its whole value,
// even an object or array, without looking inside it. Strings holding JSON are parsed and come
// back as structure, so the text {"token":"x"} yields an object whose token is "***".
QJsonValue ApiLogger::redactBody(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String: {
        QJsonParseError error{};
        const QByteArray bytes = value.toString().toUtf8();
        const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
        if (error.error != QJsonParseError::NoError || doc.isNull()) {
            // A bare JSON scalar ("42", "\"x\"") is still JSON.
            const QJsonDocument wrapped = QJsonDocument::fromJson("[" + bytes + "]", &error);
            // The size check rejects text such as 1,2, which parses only because of the added
            // brackets, and empty text, which gives an empty array. Both are returned unchanged.
            if (error.error == QJsonParseError::NoError && wrapped.array().size() == 1)
                return redactBody(wrapped.array().at(0));
            return value;
        }
        return redactBody(doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array()));
    }
    case QJsonValue::Object: {
        QJsonObject out;
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            out.insert(it.key(), isSensitiveKey(it.key()) ? QJsonValue(QStringLiteral("***")) : redactBody(it.value()));
        return out;
    }
    case QJsonValue::Array: {
        QJsonArray out;
        for (const QJsonValue &item : value.toArray())
            out.append(redactBody(item));
        return out;
    }
    default:
        return value;
    }
}

QString ApiLogger::prettyPrint(const QJsonValue &value)
{
    QString out;
    pretty(value, 0, out);
    return out;
}

// Prints the list in its own order and does no masking, so callers pass it through redactHeaders
// first, as logRequest does.
QString ApiLogger::prettyPrint(const ApiHeaders &headers)
{
    if (headers.isEmpty())
        return QStringLiteral("{}");
    QString out = QStringLiteral("{\n");
    for (qsizetype i = 0; i < headers.size(); ++i) {
        if (i)
            out += QStringLiteral(",\n");
        out += QStringLiteral("  ") + quoted(QString::fromLatin1(headers.at(i).first)) + QStringLiteral(": ")
            + quoted(QString::fromUtf8(headers.at(i).second));
    }
    return out + QStringLiteral("\n}");
}

void logAppDebug(const QString &label, const QJsonValue &data)
{
    if (!g_enabled)
        return;
    ApiLogger::write(QStringLiteral("[APP DEBUG]\nlabel: %1\ndata: %2\n")
                         .arg(label, ApiLogger::prettyPrint(ApiLogger::redactBody(data))));
}
