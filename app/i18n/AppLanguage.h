#pragma once

#include <QList>
#include <QString>

#include <optional>

// A locale as the app compares it: a language code and an optional country.
struct AppLocale
{
    QString languageCode;
    QString countryCode; // empty when absent

    bool operator==(const AppLocale &) const = default;
    // "pt_BR", "ar"
    QString name() const;
    static AppLocale fromName(const QString &name);
};

// One of the thirteen supported languages. Only the constants of
// supportedLanguages() exist.
struct AppLanguage
{
    QString code;
    QString nativeName;
    QString englishName;
    AppLocale locale;
    QString tag;

    bool operator==(const AppLanguage &other) const { return code == other.code; }
};

const QList<AppLanguage> &supportedLanguages();

namespace AppTranslations {
AppLanguage languageForCode(const std::optional<QString> &code);
AppLanguage languageForLocale(const AppLocale &locale);
bool matchesLocale(const AppLanguage &entry, const AppLocale &locale);
QString canonicalLanguageCode(const QString &code);
QString canonicalCountryCode(const QString &code);

// The translation lookup's current UI locale, once the root view has set one.
std::optional<AppLocale> currentUiLocale();
void setCurrentUiLocale(const std::optional<AppLocale> &locale);
} // namespace AppTranslations

// The process-wide current language code ("en" at start).
namespace CurrentLanguage {
QString code();
// Stores the code of the entry that languageForCode gives for `code`.
void set(const QString &code);
} // namespace CurrentLanguage

// The "x-lang" request header value.
QString apiLanguageTag();
