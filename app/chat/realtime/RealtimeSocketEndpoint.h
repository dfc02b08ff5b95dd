#pragma once

#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <optional>

// A socket address accepted from the realtime bootstrap answer: an https URL
// on the API's own host, and the fixed Socket.IO path.
struct RealtimeSocketEndpoint
{
    QUrl uri;
    QString path = QStringLiteral("/socket.io");

    bool operator==(const RealtimeSocketEndpoint &other) const = default;

    // Checks the bootstrap answer against the API base; nothing when any check
    // fails (wrong protocol, driver or product, another host or port, user
    // information, a query, a path, a scheme other than https, ...).
    static std::optional<RealtimeSocketEndpoint> fromBootstrap(const QJsonObject &answer, const QUrl &apiBase);
};
