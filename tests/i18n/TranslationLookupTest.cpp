/*
 * Checks the translation tables end to end: which table a locale gets, how a missing locale or key
 * falls back, how parameters are put into a text, and what the table parser and table derivation
 * do with bad or repeated input. Rows from the data functions are run one at a time through the
 * test slot of the same name. Many tests set the process-wide UI locale that translate and
 * translateWithParams read, so it has to be cleared between runs. Other checks pin the shipped
 * tables themselves, so an edit to the translation data can fail here with no change in the code.
 */
#include "i18n/AppTranslations.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

namespace {

using Params = QList<QPair<QString, QString>>;

AppLocale locale(const QString &name)
{
    return AppLocale::fromName(name);
}

// The ":/" prefix is Qt's resource system, so the JSON has to be built into the binary; a table
// lying only on disk is not found.
QString tableFile(const QString &name)
{
    return QStringLiteral(":/qt/qml/Parlohaus/I18n/translations/%1.json").arg(name);
}

ParsedTable parseFile(const QString &name)
{
    QFile file(tableFile(name));
    // A failed open comes back as an empty table with one problem, so the caller's check for
    // problems reports it along with the file name.
    if (!file.open(QIODevice::ReadOnly))
        return ParsedTable{{}, {QStringLiteral("cannot open %1").arg(file.fileName())}};
    return parseTranslationTable(file.readAll());
}

// Sorted so that two texts can be compared whatever their word order, since a translation may need
// "@userLabel" before "@count". The names stay a list, not a set, so any repeats that
// placeholdersOf returns still count.
QStringList sortedPlaceholders(const QString &text)
{
    QStringList names = placeholdersOf(text);
    names.sort();
    return names;
}

} // namespace

// Qt Test finds the private slots through the meta-object and pairs a slot with its rows by the
// "_data" suffix. Rename both together, or the test loses its rows.
class TranslationLookupTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and after each data row, also when one fails.
    // Without it withoutUiLocaleEveryKeyShowsItself would depend on which test ran before it.
    void cleanup() { AppTranslations::setCurrentUiLocale(std::nullopt); }

    void registersThirteenTablesUnderTwentyFiveCodes()
    {
        const AppTranslations::LocaleMap map = AppTranslations::keys();
        QStringList codes;
        for (const auto &[code, table] : map)
            codes.append(code);
        // Compares order as well as content. The index checks below rely on that order: 0 and 1
        // are en and en_US, 24 is el_GR.
        QCOMPARE(codes,
            QStringList({"en", "en_US", "ar", "ar_SA", "fr", "fr_FR", "es", "es_ES", "pt", "pt_PT", "pt_BR", "de",
                "de_DE", "tr", "tr_TR", "nl", "nl_NL", "it", "it_IT", "ru", "ru_RU", "ro", "ro_RO", "el", "el_GR"}));

        // Counts table objects by address. Twelve languages have a bare code and a country code
        // sharing one table, which makes 24 codes and 12 tables; pt_BR adds one of each.
        QSet<const TranslationTable *> distinct;
        for (const auto &[code, table] : map)
            distinct.insert(table.get());
        QCOMPARE(distinct.size(), 13);
        QCOMPARE(map.at(0).second.get(), map.at(1).second.get());
        QCOMPARE(map.at(0).second.get(), AppTranslations::englishTable().get());
        QVERIFY(map.at(8).second.get() != map.at(10).second.get()); // pt and pt_BR

        // A new map each call, over the same tables.
        AppTranslations::LocaleMap again = AppTranslations::keys();
        // Shortens only this copy. The next call must still give 25 entries, with el_GR at index
        // 24 pointing to the same table object as before.
        again.removeFirst();
        QCOMPARE(AppTranslations::keys().size(), 25);
        QCOMPARE(AppTranslations::keys().at(24).second.get(), map.at(24).second.get());
    }

    // The rows walk down the fallback chain: the exact code, then its language, then English, and
    // at last the key itself. The column names must match the QFETCH names in lookup.
    void lookup_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("English label") << "en"
                                       << "load_more"
                                       << "Load more";
        QTest::newRow("en_US") << "en_US"
                               << "load_more"
                               << "Load more";
        QTest::newRow("English prefixed label") << "en"
                                                << "desktop_close_friends"
                                                << "Close friends";
        QTest::newRow("Portuguese") << "pt"
                                    << "sign_in" << QString::fromUtf8("Iniciar sessão");
        QTest::newRow("pt_PT") << "pt_PT"
                               << "sign_out" << QString::fromUtf8("Terminar sessão");
        // pt_AO is not a registered code, so the country is dropped and the pt table answers.
        QTest::newRow("pt_AO uses the language") << "pt_AO"
                                                 << "sign_in" << QString::fromUtf8("Iniciar sessão");
        QTest::newRow("Brazilian") << "pt_BR"
                                   << "sign_in"
                                   << "Entrar";
        QTest::newRow("Brazilian sign out") << "pt_BR"
                                            << "sign_out"
                                            << "Sair";
        // A language with its own table may still show English for a key, so an English result
        // does not by itself mean that the locale was not recognised.
        QTest::newRow("Brazilian keeps English") << "pt_BR"
                                                 << "support_center"
                                                 << "Kovrat Support Center";
        QTest::newRow("French") << "fr"
                                << "support_center"
                                << "Centre de support Kovrat";
        QTest::newRow("German on") << "de"
                                   << "on"
                                   << "AN";
        QTest::newRow("de_AT uses German") << "de_AT"
                                           << "on"
                                           << "AN";
        QTest::newRow("Greek on") << "el"
                                  << "on" << QString::fromUtf8("ΕΝΕΡΓΟ");
        QTest::newRow("German keeps desktop_") << "de"
                                               << "desktop_pages"
                                               << "Pages inbox";
        QTest::newRow("Arabic typing") << "ar"
                                       << "desktop_typing" << QString::fromUtf8("@names يكتب…");
        QTest::newRow("no table: English") << "zh"
                                           << "load_more"
                                           << "Load more";
        QTest::newRow("no table with country") << "zh_CN"
                                               << "on"
                                               << "ON";
        // Neither mo nor iw is among the registered codes, yet they end differently: mo reaches
        // the Romanian table, while iw falls through to English.
        QTest::newRow("mo uses Romanian") << "mo"
                                          << "on"
                                          << "ACTIVAT";
        QTest::newRow("iw has no table") << "iw"
                                         << "on"
                                         << "ON";
        QTest::newRow("unknown key") << "de"
                                     << "no_such_key"
                                     << "no_such_key";
        // Case counts in a key: "LOAD_MORE" does not find "load_more" and is returned unchanged.
        QTest::newRow("keys are exact") << "en"
                                        << "LOAD_MORE"
                                        << "LOAD_MORE";
        // An unknown key comes back whole, with its "desktop_" prefix still on it.
        QTest::newRow("formed key") << "en"
                                    << "desktop_teleport"
                                    << "desktop_teleport";
        QTest::newRow("empty key") << "en"
                                   << ""
                                   << "";
    }
    void lookup()
    {
        QFETCH(QString, locale);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        // The "::" is needed because QFETCH declares a local QString named locale, which hides the
        // helper function. The same expectation is then checked through the UI locale, so the
        // explicit and the implicit route must agree.
        QCOMPARE(AppTranslations::textFor(::locale(locale), key), expected);
        AppTranslations::setCurrentUiLocale(::locale(locale));
        QCOMPARE(translate(key), expected);
    }

    void arabicHasItsOwnPagesText()
    {
        const QString arabic = AppTranslations::textFor(locale("ar"), "desktop_pages");
        QVERIFY(arabic != QLatin1String("Pages inbox"));
        // One character of the Arabic script is enough, so the wording may change or include Latin
        // names without breaking the test.
        QVERIFY(arabic.contains(QRegularExpression(QStringLiteral("\\p{Arabic}"))));
    }

    // Having no UI locale differs from having one without a table: unset gives back the key,
    // whereas zh gives the English text.
    void withoutUiLocaleEveryKeyShowsItself()
    {
        QVERIFY(!AppTranslations::currentUiLocale());
        QCOMPARE(translate("load_more"), QStringLiteral("load_more"));
        QCOMPARE(translateWithParams("desktop_seen", {{"names", "Ann"}}), QStringLiteral("desktop_seen"));
        QVERIFY(!AppTranslations::findText(std::nullopt, "load_more"));
    }

    // Params is an ordered list, and the rows depend on it: each pair is replaced in turn over the
    // whole text as it stands by then, including values put in by earlier pairs.
    void withParams_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("key");
        QTest::addColumn<Params>("params");
        QTest::addColumn<QString>("expected");
        QTest::newRow("seen by") << "en"
                                 << "desktop_seen" << Params{{"names", "Ann, Bob"}} << "Seen by Ann, Bob";
        QTest::newRow("German minutes") << "de"
                                        << "time_minutes_ago" << Params{{"count", "5"}} << "vor 5 Minuten";
        QTest::newRow("Greek minutes") << "el"
                                       << "time_minutes_ago" << Params{{"count", "5"}}
                                       << QString::fromUtf8("πριν από 5 λεπτά");
        QTest::newRow("single unit ignores count") << "en"
                                                   << "time_minute_ago" << Params{{"count", "7"}} << "1 minute ago";
        QTest::newRow("blocked count one")
            << "en"
            << "blocked_users_count" << Params{{"count", "1"}, {"userLabel", "user"}} << "1 blocked user";
        // The label is inserted exactly as the caller passed it, so the English "users" stays
        // inside the French sentence. Translating it first is the caller's job.
        QTest::newRow("French blocked") << "fr"
                                        << "blocked_users_count" << Params{{"count", "4"}, {"userLabel", "users"}}
                                        << QString::fromUtf8("4 users bloqué(s)");
        QTest::newRow("name in quotes") << "en"
                                        << "delete_conversation_body" << Params{{"name", "Team"}}
                                        << "This will remove \"Team\" from your chat list.";
        QTest::newRow("block confirmation") << "en"
                                            << "block_user_confirmation" << Params{{"name", "Ann"}}
                                            << "Block \"Ann\"? They will not be able to message you, and this uses "
                                               "the same block rules from Kovrat.";
        QTest::newRow("empty map keeps placeholders") << "en"
                                                      << "live_now" << Params{} << "Live now - @duration";
        QTest::newRow("missing parameter stays")
            << "en"
            << "blocked_users_count" << Params{{"count", "2"}} << "2 blocked @userLabel";
        QTest::newRow("unused parameter") << "en"
                                          << "load_more" << Params{{"count", "2"}} << "Load more";
        // "@names is typing…" first becomes "@count people is typing…", and the second pair then
        // turns that into "3 people is typing…".
        QTest::newRow("later parameter replaces a value")
            << "en"
            << "desktop_typing" << Params{{"names", "@count people"}, {"count", "3"}}
            << QString::fromUtf8("3 people is typing…");
        // Here count runs first and finds nothing to replace. The "@count" that names brings in
        // afterwards is therefore left standing.
        QTest::newRow("earlier parameter does not")
            << "en"
            << "desktop_typing" << Params{{"count", "3"}, {"names", "@count people"}}
            << QString::fromUtf8("@count people is typing…");
        // Matching does not stop at a word boundary: "@name" is found inside "@names", and the
        // remaining "s" follows the value, giving "Seen by Xs".
        QTest::newRow("name matches start of names") << "en"
                                                     << "desktop_seen" << Params{{"name", "X"}} << "Seen by Xs";
        QTest::newRow("values verbatim") << "en"
                                         << "api_base_label" << Params{{"url", "<b>&amp; load_more"}}
                                         << "API Base: <b>&amp; load_more";
        // Substitution also runs on a key that was returned for lack of a text.
        QTest::newRow("unknown key") << "en"
                                     << "nope_@count" << Params{{"count", "1"}} << "nope_1";
        // A right-to-left line that starts with a name keeps its direction.
        QTest::newRow("Arabic starting with a name")
            << "ar"
            << "desktop_typing" << Params{{"names", "Ada"}} << QString::fromUtf8("\u200FAda يكتب…");
        // The row above expects U+200F, the right-to-left mark, in front, because a leading Latin
        // name would otherwise set the line's direction to left-to-right. This text already starts
        // with an Arabic letter, so no mark is added.
        QTest::newRow("Arabic starting in Arabic")
            << "ar"
            << "desktop_seen" << Params{{"names", "Ada"}} << QString::fromUtf8("شاهدها Ada");
        QTest::newRow("left to right starting with a name")
            << "en"
            << "desktop_typing" << Params{{"names", "Ada"}} << QString::fromUtf8("Ada is typing…");
    }
    void withParams()
    {
        QFETCH(QString, locale);
        QFETCH(QString, key);
        QFETCH(Params, params);
        QFETCH(QString, expected);
        AppTranslations::setCurrentUiLocale(::locale(locale));
        QCOMPARE(translateWithParams(key, params), expected);
    }

    void userLabelIsItselfTranslated_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one") << 1 << "1 blocked user";
        QTest::newRow("none") << 0 << "0 blocked users";
        QTest::newRow("many") << 12 << "12 blocked users";
    }
    void userLabelIsItselfTranslated()
    {
        QFETCH(int, count);
        QFETCH(QString, expected);
        AppTranslations::setCurrentUiLocale(locale("en"));
        // Two lookups are chained: the label is translated first and then passed as a parameter.
        // Only 1 takes the singular, so 0 gives "0 blocked users".
        const QString label = translate(count == 1 ? "blocked_user_singular" : "blocked_user_plural");
        QCOMPARE(translateWithParams("blocked_users_count", {{"count", QString::number(count)}, {"userLabel", label}}),
            expected);
    }

    void englishTableFollowsItsRules()
    {
        // Parses the raw file apart from the loaded table. Equal sizes below show that no entry
        // was lost between the two.
        const ParsedTable parsed = parseFile("en");
        QVERIFY2(parsed.problems.isEmpty(), qPrintable(parsed.problems.join('\n')));
        const auto english = AppTranslations::englishTable();
        // Adding or removing a key means changing both totals, and the prefix counts below if the
        // key starts with "native_auth_" or "desktop_". The first and last keys are pinned too, so
        // a new key cannot simply go at the end.
        QCOMPARE(english->size(), 392);
        QCOMPARE(parsed.entries.size(), 392);
        QCOMPARE(english->keys().first(), QStringLiteral("native_auth_appearance"));
        QCOMPARE(english->keys().last(), QStringLiteral("time_years_ago"));

        int nativeAuth = 0;
        int desktop = 0;
        for (const QString &key : english->keys()) {
            // The bool adds 0 or 1, so this counts the matching keys.
            nativeAuth += key.startsWith(QLatin1String("native_auth_"));
            desktop += key.startsWith(QLatin1String("desktop_"));
        }
        QCOMPARE(nativeAuth, 18);
        QCOMPARE(desktop, 78);

        // Relative times.
        QCOMPARE(english->text("time_just_now"), QStringLiteral("just now"));
        QCOMPARE(english->text("time_seconds_ago"), QStringLiteral("@count seconds ago"));
        QVERIFY(!english->contains("time_second_ago"));
        // For "day" this expects "time_day_ago" to be "1 day ago" and "time_days_ago" to be
        // "@count days ago". The singular texts have the number written in and take no parameter.
        for (const char *unit : {"minute", "hour", "day", "week", "month", "year"}) {
            const QString name = QString::fromLatin1(unit);
            QCOMPARE(english->text("time_" + name + "_ago"), "1 " + name + " ago");
            QCOMPARE(english->text("time_" + name + "s_ago"), "@count " + name + "s ago");
        }
        // Texts whose exact characters matter.
        QCOMPARE(english->text("hero_connect_chat"), QStringLiteral("Connect. Chat.\nShare "));
        // The trailing space is part of the text, as in "Share " above; trimming the JSON values
        // would break both.
        QCOMPARE(english->text("powered_by"), QStringLiteral("Powered by "));
        QCOMPARE(english->text("native_auth_google_waiting"), QString::fromUtf8("Waiting for Google…"));
        // The apostrophe is the curly U+2019, not the ASCII one.
        QCOMPARE(english->text("native_auth_connection_error"),
            QString::fromUtf8("We couldn’t connect. Check your connection and try again."));
        QCOMPARE(english->text("native_auth_reset_password"), QStringLiteral("Reset password"));
        QCOMPARE(english->text("on"), QStringLiteral("ON"));
        QVERIFY(!english->text("language_section_subtitle").isEmpty());
    }

    void everyTableHoldsTheEnglishKeysAndPlaceholders()
    {
        const auto english = AppTranslations::englishTable();
        for (const auto &[code, table] : AppTranslations::keys()) {
            // Compares lists, so each table must have the English keys in the English order, not
            // merely the same set.
            QCOMPARE(table->keys(), english->keys());
            for (const QString &key : english->keys()) {
                // A placeholder misspelt or dropped in a translation would leave the value out at
                // run time. The message names the code, key and text, because the loop stops at
                // the first failure.
                QVERIFY2(sortedPlaceholders(table->text(key)) == sortedPlaceholders(english->text(key)),
                    qPrintable(code + ": " + key + ": " + table->text(key)));
            }
        }
    }

    // Bad input is counted, not fatal: a faulty pair costs one problem and the good pairs around
    // it are kept. Only a document that is not a JSON array yields no entries at all.
    void parserReportsBadData_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("entries");
        QTest::addColumn<int>("problems");
        QTest::newRow("good") << QByteArray(R"([["a_b","A"],["c","C @x"]])") << 2 << 0;
        QTest::newRow("not JSON") << QByteArray("[[") << 0 << 1;
        QTest::newRow("object") << QByteArray(R"({"a":"b"})") << 0 << 1;
        QTest::newRow("repeated key") << QByteArray(R"([["a","1"],["a","2"]])") << 1 << 1;
        // "Load" fails for its capital and "a-b" for its hyphen, which leaves "ok" as the one
        // entry beside two problems.
        QTest::newRow("bad key") << QByteArray(R"([["Load","1"],["a-b","2"],["ok","3"]])") << 1 << 2;
        // Four items are rejected: too short, a number as text, not an array, and too long. Only
        // "g" is kept.
        QTest::newRow("bad pair") << QByteArray(R"([["a"],["b",2],"c",["d","e","f"],["g","h"]])") << 1 << 4;
    }
    void parserReportsBadData()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, entries);
        QFETCH(int, problems);
        const ParsedTable parsed = parseTranslationTable(json);
        QCOMPARE(parsed.entries.size(), entries);
        QCOMPARE(parsed.problems.size(), problems);
    }

    void derivingNeverAddsKeys()
    {
        // In a base table the first of two equal keys wins, so "a" stays "A" and "again" is
        // dropped.
        const auto base = TranslationTable::base({{"a", "A"}, {"b", "B @n"}, {"a", "again"}});
        QCOMPARE(base->keys(), QStringList({"a", "b"}));
        QCOMPARE(base->text("a"), QStringLiteral("A"));
        // When deriving, the last of two equal keys wins instead, and "z" is dropped because the
        // base lacks it. The derived table still lists "a", but ownKeys names only what it
        // overrides, and "b" just once.
        const auto derived = base->derive({{"b", "Bee @n"}, {"z", "Zed"}, {"b", "Bee twice @n"}});
        QCOMPARE(derived->keys(), QStringList({"a", "b"}));
        QCOMPARE(derived->ownKeys(), QStringList({"b"}));
        QCOMPARE(derived->text("b"), QStringLiteral("Bee twice @n"));
        QVERIFY(!derived->contains("z"));
        // Deriving must leave the base as it was, since other tables may be built on it.
        QCOMPARE(base->text("b"), QStringLiteral("B @n"));
    }
};

// The class carries Q_OBJECT inside a .cpp file, so moc's output has to be included after the
// class definition, as the last line does.
PARLOHAUS_TEST(TranslationLookupTest)
#include "TranslationLookupTest.moc"
