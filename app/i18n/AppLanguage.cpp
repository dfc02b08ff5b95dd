/*
 * Maps language codes and locales to the app's fixed list of languages and remembers the current
 * choice. Lookups by code compare normalised text, while lookups by locale first replace
 * deprecated subtags; both fall back to the first list entry. The UI locale and the current
 * language code are separate process-wide values, and apiLanguageTag prefers the locale when one
 * is set.
 */
#include "i18n/AppLanguage.h"

#include <QHash>

namespace {

// Deprecated language subtags and their preferred values (IANA Language
// Subtag Registry).
const QHash<QString, QString> &deprecatedLanguages()
{
    static const QHash<QString, QString> map{
        {"in", "id"},
        {"iw", "he"},
        {"ji", "yi"},
        {"jw", "jv"},
        {"mo", "ro"},
        {"aam", "aas"},
        {"adp", "dz"},
        {"aue", "ktz"},
        {"ayx", "nun"},
        {"bgm", "bcg"},
        {"bjd", "drl"},
        {"ccq", "rki"},
        {"cjr", "mom"},
        {"cka", "cmr"},
        {"cmk", "xch"},
        {"coy", "pij"},
        {"cqu", "quh"},
        {"drh", "khk"},
        {"drw", "prs"},
        {"gav", "dev"},
        {"gfx", "vaj"},
        {"ggn", "gvr"},
        {"gti", "nyc"},
        {"guv", "duz"},
        {"hrr", "jal"},
        {"ibi", "opa"},
        {"ilw", "gal"},
        {"jeg", "oyb"},
        {"kgc", "tdf"},
        {"kgh", "kml"},
        {"koj", "kwv"},
        {"krm", "bmf"},
        {"ktr", "dtp"},
        {"kvs", "gdj"},
        {"kwq", "yam"},
        {"kxe", "tvd"},
        {"kzj", "dtp"},
        {"kzt", "dtp"},
        {"lii", "raq"},
        {"lmm", "rmx"},
        {"meg", "cir"},
        {"mst", "mry"},
        {"mwj", "vaj"},
        {"myt", "mry"},
        {"nad", "xny"},
        {"ncp", "kdz"},
        {"nnx", "ngv"},
        {"nts", "pij"},
        {"oun", "vaj"},
        {"pcr", "adx"},
        {"pmc", "huw"},
        {"pmu", "phr"},
        {"ppa", "bfy"},
        {"ppr", "lcq"},
        {"pry", "prt"},
        {"puz", "pub"},
        {"sca", "hle"},
        {"skk", "oyb"},
        {"tdu", "dtp"},
        {"thc", "tpo"},
        {"thx", "oyb"},
        {"tie", "ras"},
        {"tkk", "twm"},
        {"tlw", "weo"},
        {"tmp", "tyj"},
        {"tne", "kak"},
        {"tnf", "prs"},
        {"tsf", "taj"},
        {"uok", "ema"},
        {"xba", "cax"},
        {"xia", "acn"},
        {"xkh", "waw"},
        {"xsj", "suj"},
        {"ybd", "rki"},
        {"yma", "lrr"},
        {"ymt", "mtm"},
        {"yos", "zom"},
        {"yuu", "yug"},
    };
    return map;
}

// Withdrawn region codes and their replacements. Keys are upper-case and looked up exactly, so a
// lower-case region passes through unchanged.
const QHash<QString, QString> &deprecatedRegions()
{
    static const QHash<QString, QString> map{
        {"BU", "MM"},
        {"DD", "DE"},
        {"FX", "FR"},
        {"TP", "TL"},
        {"YD", "YE"},
        {"ZR", "CD"},
    };
    return map;
}

// Empty until a UI locale is set, which is how apiLanguageTag knows to use the language code
// instead.
std::optional<AppLocale> &uiLocaleHolder()
{
    static std::optional<AppLocale> locale;
    return locale;
}

QString &currentCode()
{
    static QString code = QStringLiteral("en");
    return code;
}

} // namespace

QString AppLocale::name() const
{
    return countryCode.isEmpty() ? languageCode : languageCode + QLatin1Char('_') + countryCode;
}

AppLocale AppLocale::fromName(const QString &name)
{
    // Works on a copy, since replace() changes the string in place. "pt-BR" and "pt_BR" both give
    // {"pt", "BR"}; "fr" has no second part, so value(1) yields an empty country.
    const QStringList parts = QString(name).replace(QLatin1Char('-'), QLatin1Char('_')).split(QLatin1Char('_'));
    return AppLocale{parts.value(0), parts.value(1)};
}

// The order matters: the first entry is the fallback for unknown input, and "pt" stands before
// "pt_BR" so that a Portuguese locale from another country gets the general entry.
const QList<AppLanguage> &supportedLanguages()
{
    static const QList<AppLanguage> list{
        {"en", "English", "English", {"en", ""}, "en_us"},
        {"ar", QString::fromUtf8("العربية"), "Arabic", {"ar", ""}, "ar_sa"},
        {"fr", QString::fromUtf8("Français"), "French", {"fr", ""}, "fr_fr"},
        {"es", QString::fromUtf8("Español"), "Spanish", {"es", ""}, "es_es"},
        {"pt", QString::fromUtf8("Português"), "Portuguese", {"pt", ""}, "pt_pt"},
        {"pt_BR", QString::fromUtf8("Português (Brasil)"), "Portuguese (Brazil)", {"pt", "BR"}, "pt_br"},
        {"de", "Deutsch", "German", {"de", ""}, "de_de"},
        {"tr", QString::fromUtf8("Türkçe"), "Turkish", {"tr", ""}, "tr_tr"},
        {"nl", "Nederlands", "Dutch", {"nl", ""}, "nl_nl"},
        {"it", "Italiano", "Italian", {"it", ""}, "it_it"},
        {"ru", QString::fromUtf8("Русский"), "Russian", {"ru", ""}, "ru_ru"},
        {"ro", QString::fromUtf8("Română"), "Romanian", {"ro", ""}, "ro_ro"},
        {"el", QString::fromUtf8("Ελληνικά"), "Greek", {"el", ""}, "el_gr"},
    };
    return list;
}

QString AppTranslations::canonicalLanguageCode(const QString &code)
{
    // A code without an entry is returned as it came; the match is case-sensitive, so "iw" becomes
    // "he" but "IW" stays.
    return deprecatedLanguages().value(code, code);
}

QString AppTranslations::canonicalCountryCode(const QString &code)
{
    return deprecatedRegions().value(code, code);
}

AppLanguage AppTranslations::languageForCode(const std::optional<QString> &code)
{
    // " PT-br " becomes "pt_br" and matches the Brazilian entry; no value becomes an empty string,
    // which matches nothing and ends at English.
    const QString normalised = code.value_or(QString()).trimmed().replace(QLatin1Char('-'), QLatin1Char('_')).toLower();
    for (const AppLanguage &language : supportedLanguages()) {
        // Code and tag are both accepted, so "fr" and "fr_FR" find French. There is no match on
        // the language alone: "fr_CA" falls through to English.
        if (language.code.toLower() == normalised || language.tag.toLower() == normalised)
            return language;
    }
    return supportedLanguages().first();
}

// Both sides are made canonical, so {"mo", ""} matches the Romanian entry. An empty country
// matches only an empty country.
bool AppTranslations::matchesLocale(const AppLanguage &entry, const AppLocale &locale)
{
    return canonicalLanguageCode(entry.locale.languageCode) == canonicalLanguageCode(locale.languageCode)
        && canonicalCountryCode(entry.locale.countryCode) == canonicalCountryCode(locale.countryCode);
}

AppLanguage AppTranslations::languageForLocale(const AppLocale &locale)
{
    // The exact pass must come first: {"pt", "BR"} has to find its own entry before the pass by
    // language alone would return "pt".
    for (const AppLanguage &language : supportedLanguages())
        if (matchesLocale(language, locale))
            return language;
    const QString wanted = canonicalLanguageCode(locale.languageCode);
    // Ignores the country: {"en", "US"} has no exact entry and finds English here.
    for (const AppLanguage &language : supportedLanguages())
        if (canonicalLanguageCode(language.locale.languageCode) == wanted)
            return language;
    return supportedLanguages().first();
}

std::optional<AppLocale> AppTranslations::currentUiLocale()
{
    return uiLocaleHolder();
}

void AppTranslations::setCurrentUiLocale(const std::optional<AppLocale> &locale)
{
    uiLocaleHolder() = locale;
}

QString CurrentLanguage::code()
{
    return currentCode();
}

void CurrentLanguage::set(const QString &code)
{
    // Stores the code of the entry found, not the input: "pt-br" is kept as "pt_BR" and an unknown
    // code as "en", so the stored code is one from the list.
    currentCode() = AppTranslations::languageForCode(code).code;
}

QString apiLanguageTag()
{
    // A UI locale of {"pt", "BR"} gives "pt_br" whatever the current language code is.
    if (const auto locale = AppTranslations::currentUiLocale())
        return AppTranslations::languageForLocale(*locale).tag;
    return AppTranslations::languageForCode(CurrentLanguage::code()).tag;
}
