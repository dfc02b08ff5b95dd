/*
 * Turns loosely typed JSON into palettes and settings and writes them back as JSON. The lenient
 * readers work on the text form of a scalar and return the caller's fallback when it does not fit,
 * so a bad entry costs only its own default. Server objects come in through fromServer() and
 * fromSettings(), the cached form through the two fromJson() functions, which use other key names
 * in places. The palette code walks two parallel tables of keys and member pointers. The writers
 * build text by hand because QJsonObject would sort the keys.
 */
#include "core/AppSettings.h"

#include "core/AppException.h"
#include "core/JsonText.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <limits>
#include <optional>

namespace {

// The text form of a JSON value, or nothing for absent, null and containers.
std::optional<QString> textForm(const QJsonValue &value)
{
    // Booleans become words so that the readers can treat them like strings. Null, undefined,
    // arrays and objects yield nothing, which the readers answer with their fallback.
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        return jsonNumberText(value.toDouble());
    default:
        return std::nullopt;
    }
}

// Accepts ASCII hex digits only. An empty text passes, so the caller has to check the length as
// well.
bool isHexDigits(const QString &text)
{
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
            return false;
    }
    return true;
}

// Appends `"key":value` to an ordered JSON object text.
void appendMember(QByteArray &out, const char *key, const QJsonValue &value)
{
    // Expects `out` to begin with "{". With only that one byte there is no comma; once a member
    // has been added the size is above 1 and a comma comes first. The key is written without
    // escaping, so it must be plain text.
    out += out.size() > 1 ? "," : "";
    out += '"';
    out += key;
    out += "\":";
    // QJsonDocument encodes only containers: encode a one-element array and
    // strip the brackets.
    const QByteArray element = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // For the text a, the array encodes as ["a"], 5 bytes; taking 3 bytes from index 1 leaves "a"
    // with its quotes and escapes intact.
    out += element.mid(1, element.size() - 2);
}

// Entry i here belongs to entry i of colorFields, and this order is also the key order of the
// stored text. A new colour needs an entry at the same position in both tables.
const char *const colorKeys[]
    = {"primary", "secondary", "accent", "white", "background", "surfaceDark", "textPrimary", "textSecondary"};

// Pointers to members, so one loop can read or set each colour of any AppColors object.
QColor AppColors::*const colorFields[]
    = {&AppColors::primary, &AppColors::secondary, &AppColors::accent, &AppColors::white, &AppColors::background,
        &AppColors::surfaceDark, &AppColors::textPrimary, &AppColors::textSecondary};

} // namespace

bool parseLenientBool(const QJsonValue &value, bool fallback)
{
    if (value.isBool())
        return value.toBool();
    const auto text = textForm(value);
    if (!text)
        return fallback;
    // Case and outer spaces do not matter: " Yes " becomes "yes" and reads as true. A word in
    // neither list, such as "maybe", gives the fallback.
    const QString normal = text->trimmed().toLower();
    if (normal == QLatin1String("1") || normal == QLatin1String("true") || normal == QLatin1String("yes")
        || normal == QLatin1String("on"))
        return true;
    if (normal == QLatin1String("0") || normal == QLatin1String("false") || normal == QLatin1String("no")
        || normal == QLatin1String("off"))
        return false;
    return fallback;
}

int parseLenientInt(const QJsonValue &value, int fallback)
{
    if (value.isDouble()) {
        const double number = value.toDouble();
        // 3.0 passes and 3.5 gives the fallback. Infinity equals its own truncation, so it needs
        // the separate finite test.
        if (number != std::trunc(number) || !std::isfinite(number))
            return fallback;
        // The range has to be checked before the cast, because converting an out-of-range double
        // to int is undefined behaviour.
        if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
            return fallback;
        return static_cast<int>(number);
    }
    const auto text = textForm(value);
    if (!text)
        return fallback;
    bool ok = false;
    // Text must be a whole decimal number: " 5 " gives 5, while "3.0", "5s" and a JSON true (text
    // "true") give the fallback. Overflow also clears `ok`.
    const int parsed = text->trimmed().toInt(&ok, 10);
    return ok ? parsed : fallback;
}

QString readNonEmptyString(const QJsonValue &value, const QString &fallback)
{
    const auto text = textForm(value);
    if (!text)
        return fallback;
    // The trimmed text is what gets returned, and a text of spaces alone counts as empty.
    const QString trimmed = text->trimmed();
    return trimmed.isEmpty() ? fallback : trimmed;
}

QColor parseHexColor(const QJsonValue &value, const QColor &fallback)
{
    const auto text = textForm(value);
    if (!text)
        return fallback;
    QString hex = text->trimmed();
    if (hex.isEmpty())
        return fallback;
    // The prefixes are removed before the length is checked: "#523AE2" leaves 6 digits and
    // "0xFF523AE2" leaves 8.
    if (hex.startsWith(QLatin1Char('#')))
        hex.remove(0, 1);
    if (hex.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        hex.remove(0, 2);
    // Six digits carry no alpha, so an opaque one is put in front: "523AE2" becomes "FF523AE2".
    if (hex.size() == 6)
        hex.prepend(QLatin1String("FF"));
    // Short forms such as "#FFF" end here with the fallback. The digit test is needed besides
    // toUInt(), which would also take a sign, as in "+1234567".
    if (hex.size() != 8 || !isHexDigits(hex))
        return fallback;
    bool ok = false;
    const uint argb = hex.toUInt(&ok, 16);
    if (!ok)
        return fallback;
    // fromRgba() keeps the alpha byte; the QColor constructor that takes a QRgb ignores it.
    return QColor::fromRgba(argb);
}

QString hexColorText(const QColor &color)
{
    // Each channel is padded to two digits, so (0x12, 0x07, 0x2A) gives "#12072A". Without the
    // padding the text would be too short for parseHexColor().
    return QStringLiteral("#%1%2%3")
        .arg(color.red(), 2, 16, QLatin1Char('0'))
        .arg(color.green(), 2, 16, QLatin1Char('0'))
        .arg(color.blue(), 2, 16, QLatin1Char('0'))
        .toUpper();
}

AppColors AppColors::legacyDefaults()
{
    // Starts as the current defaults, then has its fields overwritten; white is the one colour
    // both palettes share.
    AppColors c;
    c.primary = QColor(0x6C, 0x63, 0xFF);
    c.secondary = QColor(0x54, 0x46, 0xE8);
    c.accent = QColor(0x8B, 0x7B, 0xFF);
    c.white = QColor(0xFF, 0xFF, 0xFF);
    c.background = QColor(0xF6, 0xF7, 0xFB);
    c.surfaceDark = QColor(0x12, 0x1A, 0x28);
    c.textPrimary = QColor(0x12, 0x17, 0x2A);
    c.textSecondary = QColor(0x66, 0x70, 0x85);
    return c;
}

AppColors AppColors::fromSettings(const QJsonObject &settings)
{
    const QJsonValue colorsValue = settings.value(QStringLiteral("colors"));
    // A "colors" entry that is not an object counts as empty, so each colour is then looked up at
    // the top level.
    const QJsonObject colors = colorsValue.isObject() ? colorsValue.toObject() : QJsonObject();
    const AppColors defaults;
    AppColors result;
    for (size_t i = 0; i < std::size(colorKeys); ++i) {
        const QString name = QString::fromLatin1(colorKeys[i]);
        QJsonValue value = colors.value(name);
        // Only a missing key leads to the top-level lookup. A key that is present but null or
        // malformed goes straight to the default.
        if (value.isUndefined()) {
            QString topLevel = QStringLiteral("color") + name;
            // Index 5 is the first letter after "color": "colorprimary" becomes "colorPrimary",
            // and "surfaceDark" is looked up as "colorSurfaceDark".
            topLevel[5] = topLevel[5].toUpper();
            value = settings.value(topLevel);
        }
        result.*colorFields[i] = parseHexColor(value, defaults.*colorFields[i]);
    }
    return result;
}

AppColors AppColors::fromJson(const QJsonObject &json)
{
    const AppColors defaults;
    if (json.isEmpty())
        return defaults;
    AppColors result;
    // Unlike fromSettings(), this reads just the plain keys. Each missing or unreadable colour
    // takes its own default and leaves the others alone.
    for (size_t i = 0; i < std::size(colorKeys); ++i)
        result.*colorFields[i] = parseHexColor(json.value(QString::fromLatin1(colorKeys[i])), defaults.*colorFields[i]);
    return result;
}

QJsonObject AppColors::toJson() const
{
    QJsonObject json;
    for (size_t i = 0; i < std::size(colorKeys); ++i)
        json.insert(QString::fromLatin1(colorKeys[i]), hexColorText(this->*colorFields[i]));
    return json;
}

QByteArray AppColors::toJsonText() const
{
    // The opening brace must be there before the first appendMember() call, which judges by the
    // size whether a comma is due.
    QByteArray out = "{";
    for (size_t i = 0; i < std::size(colorKeys); ++i)
        appendMember(out, colorKeys[i], hexColorText(this->*colorFields[i]));
    out += '}';
    return out;
}

bool AppColors::operator==(const AppColors &other) const
{
    for (const auto field : colorFields) {
        // Compares the 8-bit RGBA values, so two colours match even if QColor stores them in
        // different colour models.
        if ((this->*field).rgba() != (other.*field).rgba())
            return false;
    }
    return true;
}

AppSettings AppSettings::fromServer(const QJsonObject &settings)
{
    // An untouched instance supplies the fallbacks, so the defaults are written down only in the
    // class's initializers.
    const AppSettings d;
    AppSettings s;
    s.appName = readNonEmptyString(settings.value(QStringLiteral("appName")), d.appName);
    s.googleLoginEnabled = parseLenientBool(settings.value(QStringLiteral("googleLoginEnabled")), d.googleLoginEnabled);
    s.appLogoUrl = readNonEmptyString(settings.value(QStringLiteral("appLogo")), d.appLogoUrl);
    s.agoraAppId = readNonEmptyString(settings.value(QStringLiteral("agoraAppId")), d.agoraAppId);
    s.isDebugMode = parseLenientBool(settings.value(QStringLiteral("debug")), d.isDebugMode);
    // The server has one debug flag for both fields; the cached form stores them separately.
    // desktopDeviceName is not read here and keeps its built-in value.
    s.showDebugBanner = s.isDebugMode;
    s.chatPollingEnabled = parseLenientBool(settings.value(QStringLiteral("chatPollingEnabled")), d.chatPollingEnabled);
    s.chatPollingIntervalSeconds
        = parseLenientInt(settings.value(QStringLiteral("chatPollingIntervalSeconds")), d.chatPollingIntervalSeconds);
    s.colors = AppColors::fromSettings(settings);
    return s;
}

AppSettings AppSettings::fromJson(const QJsonObject &json)
{
    const AppSettings d;
    AppSettings s;
    s.appName = readNonEmptyString(json.value(QStringLiteral("appName")), d.appName);
    s.googleLoginEnabled = parseLenientBool(json.value(QStringLiteral("googleLoginEnabled")), d.googleLoginEnabled);
    s.desktopDeviceName = readNonEmptyString(json.value(QStringLiteral("desktopDeviceName")), d.desktopDeviceName);
    s.appLogoUrl = readNonEmptyString(json.value(QStringLiteral("appLogoUrl")), d.appLogoUrl);
    s.agoraAppId = readNonEmptyString(json.value(QStringLiteral("agoraAppId")), d.agoraAppId);
    s.showDebugBanner = parseLenientBool(json.value(QStringLiteral("showDebugBanner")), d.showDebugBanner);
    s.isDebugMode = parseLenientBool(json.value(QStringLiteral("isDebugMode")), d.isDebugMode);
    s.chatPollingEnabled = parseLenientBool(json.value(QStringLiteral("chatPollingEnabled")), d.chatPollingEnabled);
    s.chatPollingIntervalSeconds
        = parseLenientInt(json.value(QStringLiteral("chatPollingIntervalSeconds")), d.chatPollingIntervalSeconds);
    const QJsonValue colors = json.value(QStringLiteral("colors"));
    // A missing or null entry keeps the default palette. Another type throws, which
    // AppSettingsCache::read() turns into "nothing stored".
    if (colors.isObject())
        s.colors = AppColors::fromJson(colors.toObject());
    else if (!colors.isUndefined() && !colors.isNull())
        throw AppException(QStringLiteral("The cached app settings have an invalid \"colors\" entry."));
    return s;
}

QJsonObject AppSettings::toJson() const
{
    // Parsing the text form back keeps a single list of members for both outputs.
    return QJsonDocument::fromJson(toJsonText()).object();
}

QByteArray AppSettings::toJsonText() const
{
    QByteArray out = "{";
    appendMember(out, "appName", appName);
    appendMember(out, "googleLoginEnabled", googleLoginEnabled);
    appendMember(out, "desktopDeviceName", desktopDeviceName);
    appendMember(out, "appLogoUrl", appLogoUrl);
    appendMember(out, "agoraAppId", agoraAppId);
    appendMember(out, "showDebugBanner", showDebugBanner);
    appendMember(out, "isDebugMode", isDebugMode);
    appendMember(out, "chatPollingEnabled", chatPollingEnabled);
    appendMember(out, "chatPollingIntervalSeconds", chatPollingIntervalSeconds);
    // The palette is already JSON text, so it is added raw; appendMember() would encode it as a
    // quoted string. The fixed comma is right because members always precede it.
    out += ",\"colors\":";
    out += colors.toJsonText();
    out += '}';
    return out;
}

bool AppSettings::operator==(const AppSettings &o) const
{
    // Compares the settings field by field, so a new field must be added here or a change in it
    // goes unnoticed.
    return appName == o.appName && googleLoginEnabled == o.googleLoginEnabled
        && desktopDeviceName == o.desktopDeviceName && appLogoUrl == o.appLogoUrl && agoraAppId == o.agoraAppId
        && showDebugBanner == o.showDebugBanner && isDebugMode == o.isDebugMode
        && chatPollingEnabled == o.chatPollingEnabled && chatPollingIntervalSeconds == o.chatPollingIntervalSeconds
        && colors == o.colors;
}
