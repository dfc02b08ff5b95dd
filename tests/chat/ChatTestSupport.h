#pragma once

#include "chat/model/ChatMessage.h"
#include "core/ApiConfig.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

// Helpers shared by the chat model tests.
namespace ChatTest {

inline const QString kOrigin = QStringLiteral("https://site.test");

inline void installOrigin()
{
    ApiRuntimeConfig::install(ApiRuntimeConfig::fromJson(QJsonObject{{"origin", kOrigin}, {"credential", "cred"},
                                                             {"signatureSeed", "seed"}, {"endpoints", QJsonObject()}},
        QStringLiteral("chat test")));
}

inline QJsonObject parseExact(const QByteArray &json)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        qFatal("bad test JSON: %s\n%s", qPrintable(error.errorString()), json.constData());
    return doc.object();
}

// Test JSON is written with single quotes (moc misreads raw string literals
// that hold "//" or a quote), and read with every ' as ".
inline QJsonObject parse(QByteArray json)
{
    return parseExact(json.replace('\'', '"'));
}

inline QJsonValue opt(const std::optional<QString> &value)
{
    return value ? QJsonValue(*value) : QJsonValue();
}

inline QJsonValue opt(const std::optional<qint64> &value)
{
    return value ? QJsonValue(*value) : QJsonValue();
}

// A message as a JSON object of its fields, so table rows can state the
// fields they care about.
QJsonObject describe(const ChatMessage &message);
QJsonObject describe(const MessageSummary &summary);
QJsonObject describe(const std::optional<MessageFile> &file);

// Every key of `expected` equals the same key of `actual`.
inline bool matches(const QJsonObject &actual, const QJsonObject &expected, QString *why)
{
    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it) {
        if (actual.value(it.key()) != it.value()) {
            *why = QStringLiteral("field \"%1\": got %2, want %3")
                       .arg(it.key(),
                           QString::fromUtf8(
                               QJsonDocument(QJsonArray{actual.value(it.key())}).toJson(QJsonDocument::Compact)),
                           QString::fromUtf8(QJsonDocument(QJsonArray{it.value()}).toJson(QJsonDocument::Compact)));
            return false;
        }
    }
    return true;
}

} // namespace ChatTest

#define CHAT_COMPARE_FIELDS(actual, expected)                                                                          \
    do {                                                                                                               \
        QString why_;                                                                                                  \
        QVERIFY2(ChatTest::matches((actual), (expected), &why_), qPrintable(why_));                                    \
    } while (false)
