/*
 * Checks the table of supported languages, the ways a code or a locale is resolved to one of its
 * entries, and the language tag that results. Lookup by code trims and ignores case but does not
 * fall back from a region to its language; lookup by locale is exact about case and spaces but
 * does fall back, and it maps deprecated codes first. Both end at English when nothing fits. The
 * current language and the UI locale are global, so cleanup resets them after each test and data
 * row.
 */
#include "i18n/AppTranslations.h"
#include "support/TestSupport.h"

class AppLanguageTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        // Clearing the UI locale matters as much as resetting the language, because a locale left
        // behind would go on deciding apiLanguageTag in later tests.
        AppTranslations::setCurrentUiLocale(std::nullopt);
        CurrentLanguage::set(QStringLiteral("en"));
    }

    void listHasTheThirteenLanguagesInOrder()
    {
        QStringList codes;
        QStringList tags;
        for (const AppLanguage &language : supportedLanguages()) {
            codes.append(language.code);
            tags.append(language.tag);
        }
        // The list comparison covers order as well as content, so moving an entry fails here even
        // if no lookup changes.
        QCOMPARE(codes, QStringList({"en", "ar", "fr", "es", "pt", "pt_BR", "de", "tr", "nl", "it", "ru", "ro", "el"}));
        QCOMPARE(tags,
            QStringList({"en_us", "ar_sa", "fr_fr", "es_es", "pt_pt", "pt_br", "de_de", "tr_tr", "nl_nl", "it_it",
                "ru_ru", "ro_ro", "el_gr"}));
        for (const AppLanguage &language : supportedLanguages()) {
            const bool brazil = language.code == QLatin1String("pt_BR");
            // Brazilian Portuguese is the one entry whose locale names a country. For the others
            // it is empty, although their tags do carry a region: de has the tag de_de but no
            // country.
            QCOMPARE(language.locale.countryCode, brazil ? QStringLiteral("BR") : QString());
            // The first two letters are the language part: pt_BR gives pt, and a plain code such
            // as el gives itself.
            QCOMPARE(language.locale.languageCode, language.code.left(2));
        }
        QCOMPARE(supportedLanguages().at(1).nativeName, QString::fromUtf8("العربية"));
        QCOMPARE(supportedLanguages().at(5).nativeName, QString::fromUtf8("Português (Brasil)"));
    }

    void languageForCode_data()
    {
        QTest::addColumn<std::optional<QString>>("code");
        QTest::addColumn<QString>("expected");
        using Code = std::optional<QString>;
        // A missing code, an empty one and one made of spaces are separate inputs that all end at
        // the default.
        QTest::newRow("absent") << Code() << "en";
        QTest::newRow("empty") << Code(QString()) << "en";
        QTest::newRow("spaces only") << Code("   ") << "en";
        QTest::newRow("pt_BR") << Code("pt_BR") << "pt_BR";
        // Case and the choice between hyphen and underscore do not matter, but the result is the
        // table's own spelling, pt_BR.
        QTest::newRow("PT_br") << Code("PT_br") << "pt_BR";
        QTest::newRow("pt-br") << Code("pt-br") << "pt_BR";
        // Spaces and tabs around the code are dropped; the last row shows that a space inside it
        // is not.
        QTest::newRow("padded PT-BR") << Code("  PT-BR \t") << "pt_BR";
        // No entry has the code pt_PT. The match comes from the tag pt_pt, which is compared just
        // as loosely as the code.
        QTest::newRow("pt-PT via tag") << Code("pt-PT") << "pt";
        QTest::newRow("pt_pt via tag") << Code("pt_pt") << "pt";
        QTest::newRow("en-US") << Code("en-US") << "en";
        QTest::newRow("EN_us") << Code("EN_us") << "en";
        QTest::newRow("AR") << Code("AR") << "ar";
        QTest::newRow("el-GR") << Code("el-GR") << "el";
        // The region is not cut off to reach de. A locale with language de and country AT does
        // resolve to de, so the two lookups must not be swapped.
        QTest::newRow("de_AT not reduced") << Code("de_AT") << "en";
        QTest::newRow("en-GB") << Code("en-GB") << "en";
        QTest::newRow("unknown") << Code("xx") << "en";
        // Deprecated codes are replaced in the locale lookup only, where mo gives ro.
        QTest::newRow("deprecated codes are not mapped") << Code("mo") << "en";
        QTest::newRow("inner space") << Code("pt _BR") << "en";
    }
    void languageForCode()
    {
        QFETCH(std::optional<QString>, code);
        QFETCH(QString, expected);
        QCOMPARE(AppTranslations::languageForCode(code).code, expected);
    }

    void languageForLocale_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("expected");
        QTest::newRow("pt BR") << "pt"
                               << "BR"
                               << "pt_BR";
        QTest::newRow("pt") << "pt"
                            << ""
                            << "pt";
        QTest::newRow("pt PT") << "pt"
                               << "PT"
                               << "pt";
        // No entry names this country, so the language alone decides and the entry without a
        // country is taken.
        QTest::newRow("pt AO") << "pt"
                               << "AO"
                               << "pt";
        QTest::newRow("de DE") << "de"
                               << "DE"
                               << "de";
        QTest::newRow("en US") << "en"
                               << "US"
                               << "en";
        QTest::newRow("en GB") << "en"
                               << "GB"
                               << "en";
        QTest::newRow("en empty country") << "en"
                                          << ""
                                          << "en";
        QTest::newRow("ar") << "ar"
                            << ""
                            << "ar";
        QTest::newRow("zh") << "zh"
                            << ""
                            << "en";
        // The old code mo becomes ro before the table is searched, with or without a country.
        QTest::newRow("mo is Romanian") << "mo"
                                        << ""
                                        << "ro";
        QTest::newRow("mo MD") << "mo"
                               << "MD"
                               << "ro";
        // This code is mapped too, to he, but the table has no such language and the default
        // applies.
        QTest::newRow("iw has no entry") << "iw"
                                         << ""
                                         << "en";
        // PT is not equal to pt, so not even the language matches and the result is English rather
        // than Portuguese.
        QTest::newRow("language case matters") << "PT"
                                               << "BR"
                                               << "en";
        // The lower-case country misses pt_BR, yet the language still matches, so this falls back
        // to pt and not to English.
        QTest::newRow("country case matters") << "pt"
                                              << "br"
                                              << "pt";
        QTest::newRow("nothing trimmed") << " de"
                                         << ""
                                         << "en";
        QTest::newRow("empty language") << ""
                                        << ""
                                        << "en";
    }
    void languageForLocale()
    {
        QFETCH(QString, language);
        QFETCH(QString, country);
        QFETCH(QString, expected);
        QCOMPARE(AppTranslations::languageForLocale(AppLocale{language, country}).code, expected);
    }

    void matchesLocale_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("country");
        QTest::addColumn<bool>("matches");
        QTest::newRow("pt_BR with pt BR") << "pt_BR"
                                          << "pt"
                                          << "BR" << true;
        // A match needs both parts to be equal. The fallback from country to language belongs to
        // languageForLocale and not to this check, so pt and pt_BR do not match each other in
        // either direction.
        QTest::newRow("pt_BR with pt") << "pt_BR"
                                       << "pt"
                                       << "" << false;
        QTest::newRow("pt with pt BR") << "pt"
                                       << "pt"
                                       << "BR" << false;
        QTest::newRow("ro with mo") << "ro"
                                    << "mo"
                                    << "" << true;
        // DD maps to DE, but the entry has no country at all, so the mapped value still differs
        // from the empty one.
        QTest::newRow("de with de DD") << "de"
                                       << "de"
                                       << "DD" << false;
        QTest::newRow("en with en") << "en"
                                    << "en"
                                    << "" << true;
        QTest::newRow("en with EN") << "en"
                                    << "EN"
                                    << "" << false;
    }
    void matchesLocale()
    {
        QFETCH(QString, entry);
        QFETCH(QString, language);
        QFETCH(QString, country);
        QFETCH(bool, matches);
        // The entry is looked up by code first, so the entry column has to hold a code from the
        // table; an unknown one would silently test English.
        QCOMPARE(AppTranslations::matchesLocale(AppTranslations::languageForCode(entry), AppLocale{language, country}),
            matches);
    }

    void canonicalCodes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("isCountry");
        QTest::addColumn<QString>("canonical");
        // The last four pairs map to themselves: current codes, an upper-case MO and an empty
        // string come back unchanged, so the mapping depends on case.
        const QList<QPair<QString, QString>> languages{{"in", "id"}, {"iw", "he"}, {"ji", "yi"}, {"jw", "jv"},
            {"mo", "ro"}, {"aam", "aas"}, {"drw", "prs"}, {"kzj", "dtp"}, {"yuu", "yug"}, {"ro", "ro"}, {"en", "en"},
            {"MO", "MO"}, {"", ""}};
        for (const auto &[from, to] : languages)
            QTest::addRow("language %s", qPrintable(from)) << from << false << to;
        // Regions follow the same rule: DD becomes DE, while lower-case dd stays as it is.
        const QList<QPair<QString, QString>> regions{{"BU", "MM"}, {"DD", "DE"}, {"FX", "FR"}, {"TP", "TL"},
            {"YD", "YE"}, {"ZR", "CD"}, {"BR", "BR"}, {"dd", "dd"}};
        for (const auto &[from, to] : regions)
            QTest::addRow("region %s", qPrintable(from)) << from << true << to;
    }
    void canonicalCodes()
    {
        QFETCH(QString, code);
        QFETCH(bool, isCountry);
        QFETCH(QString, canonical);
        // Languages and countries have separate mappings, and the flag picks the one to call.
        QCOMPARE(isCountry ? AppTranslations::canonicalCountryCode(code) : AppTranslations::canonicalLanguageCode(code),
            canonical);
    }

    void everyEntryResolvesToItself()
    {
        // Takes each entry through its locale, code and tag and expects the same entry back. This
        // guards against one entry hiding another: pt_br must not end at pt, nor pt_pt at pt_BR.
        for (const AppLanguage &language : supportedLanguages()) {
            QCOMPARE(AppTranslations::languageForLocale(language.locale).code, language.code);
            QCOMPARE(AppTranslations::languageForCode(language.code).code, language.code);
            QCOMPARE(AppTranslations::languageForCode(language.tag).code, language.code);
        }
    }

    void currentLanguageSetterStoresTheResolvedCode_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("stored");
        QTest::newRow("PT-br") << "PT-br"
                               << "pt_BR";
        QTest::newRow("xx") << "xx"
                            << "en";
        QTest::newRow("de_de tag") << "de_de"
                                   << "de";
        QTest::newRow("empty") << ""
                               << "en";
    }
    void currentLanguageSetterStoresTheResolvedCode()
    {
        QFETCH(QString, given);
        QFETCH(QString, stored);
        // Starts from a language that no row expects. Cleanup leaves en behind, so without this
        // step the rows for xx and the empty string would pass even if the setter ignored them.
        CurrentLanguage::set(QStringLiteral("ar"));
        CurrentLanguage::set(given);
        QCOMPARE(CurrentLanguage::code(), stored);
    }

    void languageHeaderFollowsTheUiLocaleOnceSet()
    {
        // Relies on the starting state: the language is en and no UI locale is set.
        QCOMPARE(CurrentLanguage::code(), QStringLiteral("en"));
        QCOMPARE(apiLanguageTag(), QStringLiteral("en_us"));
        CurrentLanguage::set(QStringLiteral("ru"));
        // With no UI locale the tag follows the current language.
        QCOMPARE(apiLanguageTag(), QStringLiteral("ru_ru"));
        AppTranslations::setCurrentUiLocale(AppLocale{"pt", "BR"});
        // From here on the UI locale wins, although the current language is still ru.
        QCOMPARE(apiLanguageTag(), QStringLiteral("pt_br"));
        AppTranslations::setCurrentUiLocale(AppLocale{"de", "AT"});
        // The locale goes through the lookup with fallback: there is no entry for AT, so de
        // supplies its own tag, de_de.
        QCOMPARE(apiLanguageTag(), QStringLiteral("de_de"));
        AppTranslations::setCurrentUiLocale(AppLocale{"zh", ""});
        // An unsupported UI locale gives the English tag and does not fall back to the current
        // language, which would be ru_ru.
        QCOMPARE(apiLanguageTag(), QStringLiteral("en_us"));
    }

    void localeNames()
    {
        // Reading accepts a hyphen, while name() writes an underscore, so pt-BR comes back as
        // pt_BR. Without a country there is no separator, and de stays de.
        QCOMPARE(AppLocale::fromName(QStringLiteral("pt-BR")), (AppLocale{"pt", "BR"}));
        QCOMPARE(AppLocale::fromName(QStringLiteral("ar")), (AppLocale{"ar", ""}));
        QCOMPARE((AppLocale{"pt", "BR"}).name(), QStringLiteral("pt_BR"));
        QCOMPARE((AppLocale{"de", ""}).name(), QStringLiteral("de"));
    }
};

PARLOHAUS_TEST(AppLanguageTest)
#include "AppLanguageTest.moc"
