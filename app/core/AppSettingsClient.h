#pragma once

#include "core/ApiTransport.h"
#include "core/AppSettings.h"

#include <QObject>

#include <QCoroTask>

// Fetches the server's app settings: GET of the endpoint "appSettings" with
// the signed headers and no session token. Any 2xx answer is accepted.
class AppSettingsClient : public QObject
{
    Q_OBJECT

public:
    // `timeoutMs` bounds the whole exchange (0 keeps the profile's limit).
    explicit AppSettingsClient(int timeoutMs = 0, QObject *parent = nullptr);

    QCoro::Task<AppSettings> fetch();

    // The settings inside an answer envelope: its "data", then "settings"
    // (absent counts as empty). Throws AppException when either is present
    // but not an object.
    static AppSettings readEnvelope(const QJsonObject &envelope);

private:
    ApiTransport *m_transport;
};
