#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>
#include <stdexcept>

// The three single-valued entries of the run-time configuration.
enum class ApiRuntimeSlot { origin, credential, signatureSeed };

QString apiRuntimeSlotText(ApiRuntimeSlot slot);

// A configuration file that cannot be used: the message names the file and
// the field, and the program refuses to start.
class ConfigError : public std::runtime_error
{
public:
    explicit ConfigError(const QString &text) : std::runtime_error(text.toStdString()) { }
    QString text() const { return QString::fromStdString(what()); }
};

// The run-time configuration: which site, with which credential and signing
// secret, and where each named endpoint lives. Supplied once before the first
// request; read-only afterwards.
struct ApiRuntimeConfig
{
    QString origin; // trimmed, one trailing "/" removed
    QString credential;
    QString signatureSeed;
    QJsonValue endpoints; // the endpoint table (a map; "messengerApiPrefix" inside)
    QString caFile; // optional extra CA bundle (PEM) for sites with their own CA
    QJsonObject rtc; // optional call media settings, read by the calls subsystem

    // Reads and validates a configuration file. Throws ConfigError.
    static ApiRuntimeConfig loadFromFile(const QString &path);
    // Validates a configuration object; `source` names it in messages.
    static ApiRuntimeConfig fromJson(const QJsonObject &json, const QString &source);

    // The process-wide holder.
    static void install(const ApiRuntimeConfig &config);
    static void clear();
    static bool isInstalled();
    static const ApiRuntimeConfig &current(); // StateError when not installed

    // The path given by "--config <path>" (or "--config=<path>") among the
    // arguments, else the PARLOHAUS_CONFIG environment variable.
    static QString locateFile(const QStringList &arguments);
    // Adds the configured CA file to the default TLS configuration. Throws ConfigError.
    void trustExtraCa() const;
};

QString siteOrigin();
QString apiCredential();
QString apiSigningSecret();
QString endpointPath(const QString &key);
QString endpointUrl(const QString &key);
QString resolveApiUrl(const QString &path);
QString rewriteLegacyApiPath(const QString &path);
std::optional<QString> configuredApiPrefix();
QString apiBasePath();
QString apiBaseUrl();
std::optional<QString> resolveMediaUrl(const QJsonValue &value);
QString chatStickersUrl();

// The base with every trailing "/" removed, one "/", then the part trimmed and
// stripped of leading "/". Nothing is encoded: callers encode identifiers first.
QString joinUrlPath(const QString &base, const QString &part);
// One server identifier as a single, percent-encoded path segment.
QString encodePathSegment(const QString &id);
// True when the text is an absolute http or https URL.
bool isWebUrl(const QString &text);
// An address from the site as something to load or open: one without a host
// ("/media/x.jpg", "media/x.jpg", "//host/x.jpg") resolved against the
// configured origin, then kept only when it is an http or https URL with a
// host; anything else (blank, another scheme, nothing configured) is empty.
QString siteAddress(const QString &address);
