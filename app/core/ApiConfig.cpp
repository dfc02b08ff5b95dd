/*
 * Loads the run-time configuration from a JSON file, checks it, keeps one copy for the whole
 * process and builds request addresses from it. At start the path goes from locateFile to
 * loadFromFile and fromJson, and install stores the result. The free functions below read that
 * copy at the time of each call, and current() throws StateError until install has run. Endpoint
 * entries may be relative or absolute; resolveApiUrl turns both into full addresses, and fromJson
 * checks the absolute ones beforehand by the same test.
 */
#include "core/ApiConfig.h"
#include "core/AppException.h"
#include "core/JsonText.h"

#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QProcessEnvironment>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>

namespace {

const QString kApiBasePath = QStringLiteral("/api-addon-parlohaus");
// rewriteLegacyApiPath replaces this with kApiBasePath. Neither text contains the other, so
// rewriting a path twice changes nothing more.
const QString kLegacyApiBasePath = QStringLiteral("/api-addon-parlohous");

// A static inside a function is created on first use, so it is ready even for code that runs while
// other globals are still being set up.
std::optional<ApiRuntimeConfig> &holder()
{
    static std::optional<ApiRuntimeConfig> config;
    return config;
}

QString stripTrailingSlashes(QString text)
{
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

QString stripLeadingSlashes(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == QLatin1Char('/'))
        ++i;
    return text.mid(i);
}

// Blank text is refused, but the value is returned as written, with any spaces around it. Only the
// origin is trimmed by fromJson; the credential and the seed keep every character.
QString requireText(const QJsonObject &json, const QString &field, const QString &source)
{
    const QJsonValue value = json.value(field);
    if (value.isUndefined() || value.isNull())
        throw ConfigError(QStringLiteral("Configuration %1: missing field \"%2\".").arg(source, field));
    if (!value.isString() || value.toString().trimmed().isEmpty())
        throw ConfigError(
            QStringLiteral("Configuration %1: field \"%2\" must be a non-empty text.").arg(source, field));
    return value.toString();
}

// Only the name localhost and numeric loopback addresses count. No name lookup is made, so another
// name that points to this machine is refused.
bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

// resolveApiUrl's test: a path that starts with one of these is used as it stands.
bool isAbsoluteApiUrl(const QString &path)
{
    return path.startsWith(QLatin1String("http://")) || path.startsWith(QLatin1String("https://"));
}

// Credentials travel only over https, or over plain http to this machine.
void requireSafeUrl(const QString &text, const QString &field, const QString &source)
{
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Plain http passes this first test so that the second one can answer it with the more exact
    // message.
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        throw ConfigError(QStringLiteral("Configuration %1: field \"%2\" must be an https URL.").arg(source, field));
    if (scheme == QLatin1String("http") && !isLoopbackHost(url.host()))
        throw ConfigError(QStringLiteral(
            "Configuration %1: field \"%2\" must use https (plain http is allowed only on a loopback address).")
                              .arg(source, field));
}

} // namespace

QString apiRuntimeSlotText(ApiRuntimeSlot slot)
{
    switch (slot) {
    case ApiRuntimeSlot::origin:
        return QStringLiteral("ApiRuntimeSlot.origin");
    case ApiRuntimeSlot::credential:
        return QStringLiteral("ApiRuntimeSlot.credential");
    case ApiRuntimeSlot::signatureSeed:
        return QStringLiteral("ApiRuntimeSlot.signatureSeed");
    }
    return {};
}

ApiRuntimeConfig ApiRuntimeConfig::loadFromFile(const QString &path)
{
    // An empty path is what locateFile returns when neither the arguments nor the environment name
    // a file.
    if (path.trimmed().isEmpty())
        throw ConfigError(QStringLiteral("No configuration file given: pass --config <file> or set PARLOHAUS_CONFIG."));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ConfigError(QStringLiteral("Configuration %1: cannot be read (%2).").arg(path, file.errorString()));
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw ConfigError(QStringLiteral("Configuration %1: not valid JSON (%2 at offset %3).")
                              .arg(path, parseError.errorString())
                              .arg(parseError.offset));
    if (!doc.isObject())
        throw ConfigError(QStringLiteral("Configuration %1: the top level must be a JSON object.").arg(path));
    return fromJson(doc.object(), path);
}

// The source is used only in error texts; loadFromFile passes the file's path. The first problem
// found throws, so a returned configuration has passed every check here.
ApiRuntimeConfig ApiRuntimeConfig::fromJson(const QJsonObject &json, const QString &source)
{
    ApiRuntimeConfig config;
    config.origin = requireText(json, QStringLiteral("origin"), source).trimmed();
    // One slash is dropped here; resolveApiUrl and resolveMediaUrl strip any that remain before
    // joining.
    if (config.origin.endsWith(QLatin1Char('/')))
        config.origin.chop(1);
    config.credential = requireText(json, QStringLiteral("credential"), source);
    config.signatureSeed = requireText(json, QStringLiteral("signatureSeed"), source);

    requireSafeUrl(config.origin, QStringLiteral("origin"), source);

    const QJsonValue endpoints = json.value(QStringLiteral("endpoints"));
    // A null entry counts as present and gets the wrong-type message, not the missing-field one.
    if (!endpoints.isObject())
        throw ConfigError(endpoints.isUndefined()
                ? QStringLiteral("Configuration %1: missing field \"endpoints\".").arg(source)
                : QStringLiteral("Configuration %1: field \"endpoints\" must be a JSON object.").arg(source));
    // Absolute entries (and an absolute API prefix) are addresses the signed
    // headers go to: they follow the origin's rule.
    const QJsonObject table = endpoints.toObject();
    for (auto it = table.begin(); it != table.end(); ++it) {
        // Trimmed and rewritten just as resolveApiUrl does it, so the address checked is the
        // address later used.
        const QString path = rewriteLegacyApiPath(it.value().toString().trimmed());
        if (it.value().isString() && isAbsoluteApiUrl(path))
            requireSafeUrl(path, QStringLiteral("endpoints.") + it.key(), source);
    }
    // Stored as written, without the rewriting. An entry that is not text is accepted here and
    // only fails when endpointPath is asked for it.
    config.endpoints = endpoints;

    // Optional: absent and null both leave caFile empty, which makes trustExtraCa do nothing. The
    // file itself is not read here.
    const QJsonValue ca = json.value(QStringLiteral("caFile"));
    if (!ca.isUndefined() && !ca.isNull()) {
        if (!ca.isString())
            throw ConfigError(QStringLiteral("Configuration %1: field \"caFile\" must be a text.").arg(source));
        config.caFile = ca.toString();
    }

    const QJsonValue rtc = json.value(QStringLiteral("rtc"));
    if (!rtc.isUndefined() && !rtc.isNull()) {
        if (!rtc.isObject())
            throw ConfigError(QStringLiteral("Configuration %1: field \"rtc\" must be a JSON object.").arg(source));
        config.rtc = rtc.toObject();
    }
    return config;
}

void ApiRuntimeConfig::install(const ApiRuntimeConfig &config)
{
    holder() = config;
}
void ApiRuntimeConfig::clear()
{
    holder().reset();
}
bool ApiRuntimeConfig::isInstalled()
{
    return holder().has_value();
}

// The reference points into the shared copy: a later install changes what it shows, and clear
// makes it invalid. Keep a copy of a value that must last longer.
const ApiRuntimeConfig &ApiRuntimeConfig::current()
{
    if (!holder())
        throw StateError(QStringLiteral("The run-time configuration has not been supplied."));
    return *holder();
}

// The first match wins, and arguments go before the environment. A --config at the very end has no
// value and is passed over, while "--config=" with nothing after it returns empty text without
// looking at the environment.
QString ApiRuntimeConfig::locateFile(const QStringList &arguments)
{
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        if (arg == QLatin1String("--config") && i + 1 < arguments.size())
            return arguments.at(i + 1);
        // The prefix is 9 characters long, so --config=app.json gives app.json.
        if (arg.startsWith(QLatin1String("--config=")))
            return arg.mid(9);
    }
    return QProcessEnvironment::systemEnvironment().value(QStringLiteral("PARLOHAUS_CONFIG"));
}

// Adds to the default TLS setup and keeps the authorities already in it. Connections made earlier
// are not affected, so this has to run before the first request.
void ApiRuntimeConfig::trustExtraCa() const
{
    if (caFile.isEmpty())
        return;
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(caFile, QSsl::Pem);
    // fromPath returns an empty list both for a missing file and for one without certificates, so
    // one message covers both.
    if (certificates.isEmpty())
        throw ConfigError(
            QStringLiteral("Configuration: field \"caFile\": no PEM certificate could be read from %1.").arg(caFile));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(certificates);
    QSslConfiguration::setDefaultConfiguration(tls);
}

QString siteOrigin()
{
    return ApiRuntimeConfig::current().origin;
}
QString apiCredential()
{
    return ApiRuntimeConfig::current().credential;
}
QString apiSigningSecret()
{
    return ApiRuntimeConfig::current().signatureSeed;
}

// A missing, empty or non-text entry throws, so callers never get an empty path.
QString endpointPath(const QString &key)
{
    const QJsonValue endpoints = ApiRuntimeConfig::current().endpoints;
    if (!endpoints.isObject())
        throw StateError(QStringLiteral("The endpoint table is not a map."));
    const QJsonValue value = endpoints.toObject().value(key);
    if (value.isString() && !value.toString().isEmpty())
        return value.toString();
    throw StateError(QStringLiteral("Missing endpoint key: ") + key);
}

QString endpointUrl(const QString &key)
{
    return resolveApiUrl(endpointPath(key));
}

QString rewriteLegacyApiPath(const QString &path)
{
    QString out = path;
    return out.replace(kLegacyApiBasePath, kApiBasePath);
}

// "chat/list" and "/chat/list" both give the origin, one slash and chat/list. Trailing slashes are
// removed from absolute addresses but kept on relative paths.
QString resolveApiUrl(const QString &path)
{
    const QString rewritten = rewriteLegacyApiPath(path.trimmed());
    if (isAbsoluteApiUrl(rewritten))
        return stripTrailingSlashes(rewritten);
    return stripTrailingSlashes(siteOrigin()) + QLatin1Char('/') + stripLeadingSlashes(rewritten);
}

// Returns nothing, where endpointPath would throw, when no configuration is installed or the
// prefix is absent, so apiBasePath can fall back to its default at any time.
std::optional<QString> configuredApiPrefix()
{
    if (!ApiRuntimeConfig::isInstalled())
        return std::nullopt;
    const QJsonValue endpoints = ApiRuntimeConfig::current().endpoints;
    if (endpoints.isUndefined() || endpoints.isNull())
        return std::nullopt;
    if (!endpoints.isObject())
        throw StateError(QStringLiteral("The endpoint table is not a map."));
    const QJsonValue prefix = endpoints.toObject().value(QStringLiteral("messengerApiPrefix"));
    if (prefix.isString() && !prefix.toString().isEmpty())
        return prefix.toString();
    return std::nullopt;
}

QString apiBasePath()
{
    return configuredApiPrefix().value_or(kApiBasePath);
}

// The default prefix is relative and needs the origin, so unlike apiBasePath this throws before
// install.
QString apiBaseUrl()
{
    return resolveApiUrl(apiBasePath());
}

// Text with a scheme of its own is returned as it stands and needs no installed configuration.
// Null, blank text and the word "null" in any case mean there is no media.
std::optional<QString> resolveMediaUrl(const QJsonValue &value)
{
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    QString text = jsonValueText(value);
    text = text.trimmed();
    if (text.isEmpty() || text.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0)
        return std::nullopt;
    const QUrl parsed(text, QUrl::StrictMode);
    if (parsed.isValid() && !parsed.scheme().isEmpty())
        return text;
    const QString origin = siteOrigin();
    // Two leading slashes mean a host without a scheme, which takes the origin's. This must come
    // before the plain join, which would strip the slashes and turn the host into a folder.
    if (text.startsWith(QLatin1String("//"))) {
        const QString scheme = QUrl(origin).scheme();
        return (scheme.isEmpty() ? QStringLiteral("https") : scheme) + QLatin1Char(':') + text;
    }
    return stripTrailingSlashes(origin) + QLatin1Char('/') + stripLeadingSlashes(text);
}

QString chatStickersUrl()
{
    return endpointUrl(QStringLiteral("chatStickers"));
}

// Leaves exactly one slash at the joint: "a/" and "/b" give a/b. An empty part gives the base with
// a slash at its end.
QString joinUrlPath(const QString &base, const QString &part)
{
    return stripTrailingSlashes(base) + QLatin1Char('/') + stripLeadingSlashes(part.trimmed());
}

// A slash is encoded too, so an id stays a single segment: "a/b c" becomes a%2Fb%20c.
QString encodePathSegment(const QString &id)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

// Parses the text instead of comparing its start, so unlike isAbsoluteApiUrl it accepts any letter
// case and demands a host.
bool isWebUrl(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}
