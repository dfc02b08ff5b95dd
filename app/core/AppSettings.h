#pragma once

#include <QColor>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The lenient readers shared by the server settings and the palette. Each
// takes any JSON value and falls back to the default instead of failing.
bool parseLenientBool(const QJsonValue &value, bool fallback);
int parseLenientInt(const QJsonValue &value, int fallback);
QString readNonEmptyString(const QJsonValue &value, const QString &fallback);
// "#RRGGBB", "RRGGBB", "#AARRGGBB", "0xAARRGGBB" and the like; else the default.
QColor parseHexColor(const QJsonValue &value, const QColor &fallback);
// "#RRGGBB" in upper case, alpha dropped.
QString hexColorText(const QColor &color);

// The site's eight-colour palette.
class AppColors
{
    Q_GADGET
    QML_VALUE_TYPE(appColors)
    Q_PROPERTY(QColor primary MEMBER primary CONSTANT)
    Q_PROPERTY(QColor secondary MEMBER secondary CONSTANT)
    Q_PROPERTY(QColor accent MEMBER accent CONSTANT)
    Q_PROPERTY(QColor white MEMBER white CONSTANT)
    Q_PROPERTY(QColor background MEMBER background CONSTANT)
    Q_PROPERTY(QColor surfaceDark MEMBER surfaceDark CONSTANT)
    Q_PROPERTY(QColor textPrimary MEMBER textPrimary CONSTANT)
    Q_PROPERTY(QColor textSecondary MEMBER textSecondary CONSTANT)

public:
    QColor primary{0x52, 0x3A, 0xE2};
    QColor secondary{0x46, 0x31, 0xCD};
    QColor accent{0x7C, 0x69, 0xF2};
    QColor white{0xFF, 0xFF, 0xFF};
    QColor background{0xF5, 0xF5, 0xF5};
    QColor surfaceDark{0x17, 0x17, 0x17};
    QColor textPrimary{0x11, 0x14, 0x2D};
    QColor textSecondary{0x71, 0x71, 0x7A};

    // The built-in palette, and the older built-in one that is recognised
    // (and replaced) but never produced.
    static AppColors defaults() { return {}; }
    static AppColors legacyDefaults();

    // From the server's whole settings map: its "colors" map, else the
    // top-level "colorPrimary"... keys.
    static AppColors fromSettings(const QJsonObject &settings);
    // From the cached form; an empty map gives the defaults.
    static AppColors fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    // The same, as compact JSON text with the keys in field order.
    QByteArray toJsonText() const;

    // Exact comparison, alpha included.
    bool operator==(const AppColors &other) const;
    bool operator!=(const AppColors &other) const { return !(*this == other); }
};

// The server's app settings; immutable once read.
class AppSettings
{
    Q_GADGET
    QML_VALUE_TYPE(appSettings)
    Q_PROPERTY(QString appName MEMBER appName CONSTANT)
    Q_PROPERTY(bool googleLoginEnabled MEMBER googleLoginEnabled CONSTANT)
    Q_PROPERTY(QString desktopDeviceName MEMBER desktopDeviceName CONSTANT)
    Q_PROPERTY(QString appLogoUrl MEMBER appLogoUrl CONSTANT)
    Q_PROPERTY(QString agoraAppId MEMBER agoraAppId CONSTANT)
    Q_PROPERTY(bool showDebugBanner MEMBER showDebugBanner CONSTANT)
    Q_PROPERTY(bool isDebugMode MEMBER isDebugMode CONSTANT)
    Q_PROPERTY(bool chatPollingEnabled MEMBER chatPollingEnabled CONSTANT)
    Q_PROPERTY(int chatPollingIntervalSeconds MEMBER chatPollingIntervalSeconds CONSTANT)
    Q_PROPERTY(AppColors colors MEMBER colors CONSTANT)

public:
    QString appName = QStringLiteral("Kovrat Chat");
    bool googleLoginEnabled = false;
    QString desktopDeviceName = QStringLiteral("Kovrat Parlohaus");
    QString appLogoUrl;
    QString agoraAppId;
    bool showDebugBanner = false;
    bool isDebugMode = false;
    bool chatPollingEnabled = true;
    int chatPollingIntervalSeconds = 3;
    AppColors colors;

    // The built-in settings used until anything else is known.
    static AppSettings defaults() { return {}; }
    // From the server's "settings" object.
    static AppSettings fromServer(const QJsonObject &settings);
    // From the cached form. Throws AppException when "colors" is present but
    // not an object.
    static AppSettings fromJson(const QJsonObject &json);
    // The cached form (QJsonObject sorts its keys; toJsonText keeps the
    // field order for the stored text).
    QJsonObject toJson() const;
    QByteArray toJsonText() const;

    bool operator==(const AppSettings &other) const;
    bool operator!=(const AppSettings &other) const { return !(*this == other); }
};

Q_DECLARE_METATYPE(AppColors)
Q_DECLARE_METATYPE(AppSettings)
