#include "calls/RtcConfig.h"

#include "core/ApiConfig.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QUrl>

namespace {

[[noreturn]] void invalid(const QString &field, const QString &what)
{
    throw ConfigError(QStringLiteral("Configuration: field \"rtc.%1\" %2.").arg(field, what));
}

QString optionalText(const QJsonObject &json, const QString &field)
{
    const QJsonValue value = json.value(field);
    if (value.isUndefined() || value.isNull())
        return QString();
    if (!value.isString())
        invalid(field, QStringLiteral("must be a text"));
    return value.toString().trimmed();
}

void requireScheme(const QString &field, const QString &url, const QStringList &schemes)
{
    if (url.isEmpty())
        return;
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty() || !schemes.contains(parsed.scheme().toLower()))
        invalid(field, QStringLiteral("must be a %1 URL").arg(schemes.join(QStringLiteral(" or "))));
}

} // namespace

RtcConfig RtcConfig::fromJson(const QJsonObject &json)
{
    RtcConfig config;
    const QJsonValue testSources = json.value(QStringLiteral("testSources"));
    if (!testSources.isUndefined() && !testSources.isNull()) {
        if (!testSources.isBool())
            invalid(QStringLiteral("testSources"), QStringLiteral("must be true or false"));
        config.testSources = testSources.toBool();
    }
    const QJsonValue addresses = json.value(QStringLiteral("iceAddresses"));
    if (!addresses.isUndefined() && !addresses.isNull()) {
        if (!addresses.isArray())
            invalid(QStringLiteral("iceAddresses"), QStringLiteral("must be a list of IP addresses"));
        for (const QJsonValue &entry : addresses.toArray()) {
            QHostAddress address;
            if (!entry.isString() || !address.setAddress(entry.toString().trimmed()))
                invalid(QStringLiteral("iceAddresses"), QStringLiteral("must be a list of IP addresses"));
            config.iceAddresses.append(address.toString());
        }
    }
    config.stunServer = optionalText(json, QStringLiteral("stunServer"));
    requireScheme(QStringLiteral("stunServer"), config.stunServer, {QStringLiteral("stun")});
    config.turnServer = optionalText(json, QStringLiteral("turnServer"));
    requireScheme(QStringLiteral("turnServer"), config.turnServer, {QStringLiteral("turn"), QStringLiteral("turns")});
    const QString path = optionalText(json, QStringLiteral("signalPath"));
    if (!path.isEmpty()) {
        if (!path.startsWith(QLatin1Char('/')) || path.contains(QLatin1String("..")) || path.contains(QLatin1Char('?'))
            || path.contains(QLatin1Char('#')))
            invalid(QStringLiteral("signalPath"), QStringLiteral("must be an absolute path"));
        config.signalPath = path;
    }
    return config;
}

RtcConfig RtcConfig::fromRuntimeConfig()
{
    if (!ApiRuntimeConfig::isInstalled())
        return RtcConfig();
    return fromJson(ApiRuntimeConfig::current().rtc);
}
