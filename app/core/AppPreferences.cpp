/*
 * Reads and writes single keys of a borrowed QSettings; the named getters and setters go through
 * the generic ones, which hold the type check and the write-through.
 */
#include "core/AppPreferences.h"

#include "core/AppException.h"

#include <QSettings>
#include <QVariant>

AppPreferences::AppPreferences(QSettings *store) : m_store(store)
{ }

std::optional<QString> AppPreferences::readText(const QString &key) const
{
    const QVariant value = m_store->value(key);
    // toString() would also convert a stored number, 5 into "5", so the stored type is checked
    // first.
    if (!value.isValid() || value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

void AppPreferences::writeValue(const QString &key, const QVariant &value)
{
    m_store->setValue(key, value);
    // setValue() may stay in memory; sync() writes it out and updates status(), so a failed save
    // is noticed here.
    m_store->sync();
    if (m_store->status() != QSettings::NoError)
        throw StateError(QStringLiteral("The preferences store could not save \"%1\".").arg(key));
}

void AppPreferences::removeKey(const QString &key)
{
    m_store->remove(key);
    m_store->sync();
    if (m_store->status() != QSettings::NoError)
        throw StateError(QStringLiteral("The preferences store could not remove \"%1\".").arg(key));
}

std::optional<QString> AppPreferences::themeMode() const
{
    return readText(QStringLiteral("theme_mode"));
}

void AppPreferences::setThemeMode(const QString &mode)
{
    writeValue(QStringLiteral("theme_mode"), mode);
}

std::optional<QString> AppPreferences::languageCode() const
{
    return readText(QStringLiteral("language_code"));
}

void AppPreferences::setLanguageCode(const QString &code)
{
    writeValue(QStringLiteral("language_code"), code);
}
