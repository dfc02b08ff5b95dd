#pragma once

#include <QString>

#include <optional>

class QSettings;

// Typed access to the user's stored choices in the key-value store. The
// store is opened once by the root view and outlives this object.
//
// A key holding a value of another kind than expected reads as absent: a
// damaged store must never keep the program from starting.
class AppPreferences
{
public:
    explicit AppPreferences(QSettings *store);

    QSettings *store() const { return m_store; }

    // "theme_mode": "light", "dark" or "system".
    std::optional<QString> themeMode() const;
    void setThemeMode(const QString &mode);

    // "language_code": a code such as "en" or "pt_BR".
    std::optional<QString> languageCode() const;
    void setLanguageCode(const QString &code);

    // Reads one text key; absent, or of another kind, gives nothing.
    std::optional<QString> readText(const QString &key) const;
    // Stores one key and writes it through; throws StateError when the store
    // refuses the write.
    void writeValue(const QString &key, const QVariant &value);
    void removeKey(const QString &key);

private:
    QSettings *m_store;
};
