/*
 * Fetches the settings envelope through a transport and unwraps it into AppSettings; the
 * unwrapping is static, so it works without a request.
 */
#include "core/AppSettingsClient.h"

#include "core/ApiConfig.h"
#include "core/AppException.h"

namespace {

ApiClientProfile profileWithLimit(int timeoutMs)
{
    ApiClientProfile profile = ApiClientProfile::appSettings();
    // Zero and negative limits leave the profile's own timeout in place.
    if (timeoutMs > 0)
        profile.timeoutMs = timeoutMs;
    return profile;
}

QJsonObject objectOrEmpty(const QJsonValue &value, const QString &invalidText)
{
    // Absent and null both count as an empty object, which ends in default settings; any other
    // non-object throws.
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isObject())
        throw AppException(invalidText);
    return value.toObject();
}

} // namespace

AppSettingsClient::AppSettingsClient(int timeoutMs, QObject *parent)
    : QObject(parent), m_transport(new ApiTransport(profileWithLimit(timeoutMs), this))
{ }

AppSettings AppSettingsClient::readEnvelope(const QJsonObject &envelope)
{
    const QString invalid = ApiClientProfile::appSettings().invalidAnswerText;
    const QJsonObject data = objectOrEmpty(envelope.value(QStringLiteral("data")), invalid);
    const QJsonObject settings = objectOrEmpty(data.value(QStringLiteral("settings")), invalid);
    return AppSettings::fromServer(settings);
}

QCoro::Task<AppSettings> AppSettingsClient::fetch()
{
    const QUrl url(endpointUrl(QStringLiteral("appSettings")));
    // The transport is a child of this client, so the client must stay alive until the task has
    // finished.
    const QJsonObject envelope = co_await m_transport->getJson(url, std::nullopt);
    co_return readEnvelope(envelope);
}
