#pragma once

#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// The devserver's support request log and fault controls, for the support
// centre's tests.
namespace SupportSite {

// The support requests the devserver saw since the last call (and clears them).
inline QJsonArray takeRequests()
{
    return DevServer::control(QStringLiteral("support/requests"), QJsonObject{{"clear", true}})
        .value(QStringLiteral("requests"))
        .toArray();
}

// The URLs of the given requests.
inline QStringList urlsOf(const QJsonArray &requests)
{
    QStringList urls;
    for (const QJsonValue &request : requests)
        urls.append(request.toObject().value(QStringLiteral("method")).toString() + QLatin1Char(' ')
            + request.toObject().value(QStringLiteral("url")).toString());
    return urls;
}

// The next request whose URL contains `match` gets this answer.
inline void answerNext(const QString &match, int status, const QJsonObject &envelope, int delayMs = 0)
{
    DevServer::control(QStringLiteral("next"),
        QJsonObject{{"match", match}, {"status", status}, {"body", envelope}, {"delayMs", delayMs}});
}

// The next request whose URL contains `match` is answered as usual, late.
inline void delayNext(const QString &match, int delayMs)
{
    DevServer::control(QStringLiteral("next"), QJsonObject{{"match", match}, {"delayMs", delayMs}});
}

// The next request whose URL contains `match` is never answered.
inline void stallNext(const QString &match)
{
    DevServer::control(QStringLiteral("next"), QJsonObject{{"match", match}, {"stall", true}});
}

inline QJsonObject success(const QJsonObject &data)
{
    return QJsonObject{{"status", "success"}, {"message", ""}, {"data", data}};
}

} // namespace SupportSite
