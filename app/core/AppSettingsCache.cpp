/*
 * Keeps one settings object as JSON text in a QSettings store, which the cache borrows and does
 * not delete.
 */
#include "core/AppSettingsCache.h"

#include "core/AppException.h"
#include "core/AppPreferences.h"

#include <QJsonDocument>
#include <QSettings>

AppSettingsCache::AppSettingsCache(QSettings *store) : m_store(store)
{ }

std::optional<AppSettings> AppSettingsCache::read() const
{
    const std::optional<QString> text = AppPreferences(m_store).readText(QStringLiteral("app_settings"));
    if (!text || text->isEmpty())
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    // Unusable text is reported like an absent entry, so callers have one case to handle.
    try {
        return AppSettings::fromJson(doc.object());
    } catch (const AppException &) {
        return std::nullopt;
    }
}

void AppSettingsCache::write(const AppSettings &settings)
{
    // The ordered text is stored, and read() parses it back through AppSettings::fromJson().
    AppPreferences(m_store).writeValue(QStringLiteral("app_settings"), QString::fromUtf8(settings.toJsonText()));
}
