/*
 * Reads the "rtc" object of the client configuration into an RtcConfig, checking each value as it
 * comes and throwing ConfigError at the first one of the wrong form, so a caller gets a complete
 * configuration or none. fromRuntimeConfig passes the installed object to fromJson, which uses the
 * helpers for optional texts and URL schemes. An absent or null value leaves the default in place,
 * and unknown keys are ignored.
 */
#include "calls/RtcConfig.h"

#include "core/ApiConfig.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QUrl>

namespace {

// Builds a message such as: Configuration app.json: field "rtc.stunServer" must be a stun URL. As
// it does not return, callers go on after a check as if the value were right.
[[noreturn]] void invalid(const QString &source, const QString &field, const QString &what)
{
    const QString where
        = source.isEmpty() ? QStringLiteral("Configuration") : QStringLiteral("Configuration %1").arg(source);
    // The three-argument arg() fills all places in one pass, so a "%2" inside the source name
    // stays as it is.
    throw ConfigError(QStringLiteral("%1: field \"rtc.%2\" %3.").arg(where, field, what));
}

// A text of blanks only is trimmed to an empty one and so counts as absent.
QString optionalText(const QJsonObject &json, const QString &field, const QString &source)
{
    const QJsonValue value = json.value(field);
    if (value.isUndefined() || value.isNull())
        return QString();
    if (!value.isString())
        invalid(source, field, QStringLiteral("must be a text"));
    return value.toString().trimmed();
}

void requireScheme(const QString &field, const QString &url, const QStringList &schemes, const QString &source)
{
    if (url.isEmpty())
        return;
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty() || !schemes.contains(parsed.scheme().toLower()))
        invalid(source, field, QStringLiteral("must be a %1 URL").arg(schemes.join(QStringLiteral(" or "))));
}

} // namespace

RtcConfig RtcConfig::fromJson(const QJsonObject &json, const QString &source)
{
    RtcConfig config;
    const QJsonValue testSources = json.value(QStringLiteral("testSources"));
    if (!testSources.isUndefined() && !testSources.isNull()) {
        if (!testSources.isBool())
            invalid(source, QStringLiteral("testSources"), QStringLiteral("must be true or false"));
        config.testSources = testSources.toBool();
    }
    const QJsonValue addresses = json.value(QStringLiteral("iceAddresses"));
    if (!addresses.isUndefined() && !addresses.isNull()) {
        if (!addresses.isArray())
            invalid(source, QStringLiteral("iceAddresses"), QStringLiteral("must be a list of IP addresses"));
        for (const QJsonValue &entry : addresses.toArray()) {
            QHostAddress address;
            // Only literal addresses parse here; a host name is refused, since setAddress does no
            // lookup.
            if (!entry.isString() || !address.setAddress(entry.toString().trimmed()))
                invalid(source, QStringLiteral("iceAddresses"), QStringLiteral("must be a list of IP addresses"));
            // Stores the normal form: "0:0:0:0:0:0:0:1" becomes "::1".
            config.iceAddresses.append(address.toString());
        }
    }
    config.stunServer = optionalText(json, QStringLiteral("stunServer"), source);
    requireScheme(QStringLiteral("stunServer"), config.stunServer, {QStringLiteral("stun")}, source);
    config.turnServer = optionalText(json, QStringLiteral("turnServer"), source);
    requireScheme(
        QStringLiteral("turnServer"), config.turnServer, {QStringLiteral("turn"), QStringLiteral("turns")}, source);
    const QString path = optionalText(json, QStringLiteral("signalPath"), source);
    if (!path.isEmpty()) {
        // ".." is refused anywhere in the path, so "/a..b" fails too.
        if (!path.startsWith(QLatin1Char('/')) || path.contains(QLatin1String("..")) || path.contains(QLatin1Char('?'))
            || path.contains(QLatin1Char('#')))
            invalid(source, QStringLiteral("signalPath"), QStringLiteral("must be an absolute path"));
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
