/*
 * Tests the translation checker in two ways: its rules are tried on a small made-up English base
 * with defects written into the table, and then the real tables, read from the app's resources,
 * must pass without errors. Table text goes through parseTranslationTable() and check(), and
 * summaries() cuts the findings down to short strings that a data row can list. Later tests cover
 * override sets, formatting, area names, the sheets and Qt's own catalogs. The real English table
 * and exceptions are parsed once and shared by the tests, while the UI locale is cleared after
 * each row.
 */
#include "i18n/TranslationCheck.h"
#include "i18n/AppTranslations.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QSet>

namespace {

using namespace TranslationCheck;

// A name that cannot be opened gives empty bytes, not a failure here, so a wrong name has to show
// up where a test checks the content. For en.json the key count in overrideSetsFollowTheLanguage
// does that.
QByteArray resource(const QString &name)
{
    QFile file(QStringLiteral(":/qt/qml/Parlohaus/I18n/translations/%1").arg(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const Entries &englishEntries()
{
    // Parsed at the first call and kept until the program ends, so the returned reference stays
    // valid and the many data rows do not parse the file again.
    static const Entries entries = parseTranslationTable(resource(QStringLiteral("en.json"))).entries;
    return entries;
}

// Keeps the order of en.json. That matters to callers: the Arabic override set is compared with
// this list in order, not as a set.
QStringList englishKeys()
{
    QStringList keys;
    for (const auto &entry : englishEntries())
        keys.append(entry.first);
    return keys;
}

const Exceptions &realExceptions()
{
    static const Exceptions exceptions = Exceptions::parse(resource(QStringLiteral("same-as-english.json")));
    return exceptions;
}

// A small English base: a key every table but Arabic leaves in English, the one
// "desktop_" key the tables write, a key Brazilian Portuguese leaves in
// English, placeholders, a trailing space and a line break.
const Entries fixtureEnglish{
    {"native_auth_hello", "Hello"},
    {"desktop_pin", "Pin message"},
    {"desktop_devices_available", "Devices are available."},
    {"sign_in", "Sign in"},
    {"open_settings", "Open Settings"},
    {"powered_by", "Powered by "},
    {"hero_connect_chat", "Connect.\nShare "},
    {"blocked_users_count", "@count blocked @userLabel"},
    {"email", "Email"},
};

// A clean Russian table over the fixture, with `changes` written over it
// (an empty text removes the key).
QByteArray russianFixture(const QList<QPair<QString, QString>> &changes = {})
{
    // Two fixture keys are left out on purpose, native_auth_hello and desktop_pin: a Russian table
    // must not write them, and the "added keys" row expects an error for each.
    Entries entries{
        {"desktop_devices_available", QString::fromUtf8("Устройства доступны.")},
        {"sign_in", QString::fromUtf8("Войти")},
        {"open_settings", QString::fromUtf8("Открыть настройки")},
        {"powered_by", QString::fromUtf8("На платформе ")},
        {"hero_connect_chat", QString::fromUtf8("Связь. Чат.\nДелись ")},
        {"blocked_users_count", QString::fromUtf8("@userLabel: @count")},
        {"email", QString::fromUtf8("Эл. почта")},
    };
    for (const auto &change : changes) {
        // Searched again for each change, because the append and erase below can invalidate an
        // iterator kept from an earlier round.
        auto it = std::find_if(
            entries.begin(), entries.end(), [&change](const auto &entry) { return entry.first == change.first; });
        // The order of the branches matters: a key that is not in the table is appended whatever
        // its text, and removal applies to a key that was found. Only a null QString removes it. A
        // text such as " " is written into the table, which the "empty" row relies on.
        if (it == entries.end())
            entries.append(change);
        else if (change.second.isNull())
            entries.erase(it);
        else
            it->second = change.second;
    }
    // Going through formatted() gives the tests the same JSON layout as the real files. It also
    // sorts: known keys come in English order and unknown ones last, whatever order the changes
    // were given in.
    return formatted(fixtureEnglish, entries);
}

// "error sign_in placeholders": severity, key and the message's first word.
QStringList summaries(const QList<Finding> &findings)
{
    QStringList list;
    for (const Finding &finding : findings) {
        // A finding about the whole table has an empty key, which leaves two spaces in a row, as
        // in "error  entry". The colon is removed so that a message starting with "word: ..." is
        // listed as "word".
        list.append(QStringLiteral("%1 %2 %3")
                        .arg(finding.severity == Severity::Error ? "error" : "warning", finding.key,
                            finding.message.section(QLatin1Char(' '), 0, 0).remove(QLatin1Char(':'))));
    }
    return list;
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills the rows for the slot of
// the same name, which then runs once per row and reads the columns with QFETCH, so column names
// and types must agree in both. The .moc include at the end is needed because a Q_OBJECT class is
// declared in a .cpp file.
class TranslationCheckTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after every test function and every data row, also after a failed one, so
    // a UI locale set in one row does not carry over to the next.
    void cleanup() { AppTranslations::setCurrentUiLocale(std::nullopt); }

    void findsWhatIsWrongWithATable_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("expected");
        // A null string, the mark russianFixture() takes for "remove this key".
        const QString none;
        QTest::newRow("clean") << "ru" << russianFixture() << QStringList{};
        QTest::newRow("missing key") << "ru" << russianFixture({{"sign_in", none}})
                                     << QStringList{"error sign_in missing"};
        // The changes name desktop_pin first, but the findings start with native_auth_hello:
        // formatted() has put the keys in English order, with no_such_key at the end.
        QTest::newRow("added keys") << "ru"
                                    << russianFixture({{"desktop_pin", QString::fromUtf8("Закрепить")},
                                           {"native_auth_hello", QString::fromUtf8("Привет")},
                                           {"no_such_key", QString::fromUtf8("Нет")}})
                                    << QStringList{"error native_auth_hello added", "error desktop_pin added",
                                           "error no_such_key not"};
        QTest::newRow("Arabic writes every key")
            << "ar"
            << formatted(fixtureEnglish,
                   {{"native_auth_hello", QString::fromUtf8("مرحبا")}, {"desktop_pin", QString::fromUtf8("تثبيت")},
                       {"desktop_devices_available", QString::fromUtf8("الأجهزة متاحة.")},
                       {"sign_in", QString::fromUtf8("دخول")}, {"open_settings", QString::fromUtf8("فتح الإعدادات")},
                       {"powered_by", QString::fromUtf8("مدعوم من ")},
                       {"hero_connect_chat", QString::fromUtf8("تواصل.\nشارك ")},
                       {"blocked_users_count", QString::fromUtf8("@userLabel: @count")},
                       {"email", QString::fromUtf8("البريد")}})
            << QStringList{};
        // Over this fixture the Brazilian override set is just sign_in and email. The row also
        // leaves out powered_by, hero_connect_chat, blocked_users_count and
        // desktop_devices_available and expects no "missing" for them, while open_settings is an
        // error because it is written at all.
        QTest::newRow("Brazilian leaves some keys in English")
            << "pt_BR"
            << formatted(fixtureEnglish,
                   {{"sign_in", "Entrar"}, {"open_settings", QString::fromUtf8("Abrir configurações")},
                       {"email", "E-mail"}})
            << QStringList{"error open_settings added"};
        QTest::newRow("placeholders") << "ru"
                                      << russianFixture(
                                             {{"blocked_users_count", QString::fromUtf8("@count заблокировано")}})
                                      << QStringList{"error blocked_users_count placeholders"};
        // Placeholder names are compared whole: "@counts" does not pass as "@count" followed by a
        // letter. One wrong name gives one finding, although "@count" is gone and "@counts" is
        // new.
        QTest::newRow("placeholder renamed")
            << "ru" << russianFixture({{"blocked_users_count", QString::fromUtf8("@userLabel: @counts")}})
            << QStringList{"error blocked_users_count placeholders"};
        // The number of uses counts as well as the names, so a second "@count" is an error. The
        // next row shows that their order is free.
        QTest::newRow("placeholder twice")
            << "ru" << russianFixture({{"blocked_users_count", QString::fromUtf8("@userLabel: @count (@count)")}})
            << QStringList{"error blocked_users_count placeholders"};
        QTest::newRow("placeholders moved")
            << "ru" << russianFixture({{"blocked_users_count", "@count @userLabel"}}) << QStringList{};
        // A text of nothing but white space counts as empty and gives that one finding, without a
        // second one about the added space.
        QTest::newRow("empty") << "ru" << russianFixture({{"sign_in", " "}}) << QStringList{"error sign_in empty"};
        QTest::newRow("trailing space lost")
            << "ru" << russianFixture({{"powered_by", QString::fromUtf8("На платформе")}})
            << QStringList{"error powered_by spaces"};
        QTest::newRow("leading space added") << "ru" << russianFixture({{"sign_in", QString::fromUtf8(" Войти")}})
                                             << QStringList{"error sign_in spaces"};
        // A line break at the end breaks two rules at once: it is white space that English does
        // not have there, and it is one line break too many. In the next row both ends still match
        // English, so only the line rule reports.
        QTest::newRow("line break at the end") << "ru" << russianFixture({{"sign_in", QString::fromUtf8("Войти\n")}})
                                               << QStringList{"error sign_in spaces", "error sign_in line"};
        QTest::newRow("inner line break lost")
            << "ru" << russianFixture({{"hero_connect_chat", QString::fromUtf8("Связь. Чат. Делись ")}})
            << QStringList{"error hero_connect_chat line"};
        // Two rules report here independently. An exception with a reason lifts the error but not
        // the Latin warning, as textsEqualToEnglishNeedAReason shows.
        QTest::newRow("equal to English without a reason")
            << "ru" << russianFixture({{"email", "Email"}}) << QStringList{"error email equal", "warning email Latin"};
        QTest::newRow("Latin letters") << "ru" << russianFixture({{"sign_in", QString::fromUtf8("Войти now")}})
                                       << QStringList{"warning sign_in Latin"};
        QTest::newRow("names may stay Latin")
            << "ru" << russianFixture({{"sign_in", QString::fromUtf8("Вход: GIFs")}}) << QStringList{};
        // 27 characters against 7 in "Sign in". Longer alone is not enough for the warning: the
        // clean table has 17 characters for the 13 of "Open Settings".
        QTest::newRow("too long") << "ru"
                                  << russianFixture({{"sign_in", QString::fromUtf8("Войти в свою учётную запись")}})
                                  << QStringList{"warning sign_in more"};
        // The replacement turns the entry into [1, "Войти"], which is still valid JSON but has no
        // text as its key. The parser reports it without a key and drops it, so sign_in is then
        // missing too.
        QTest::newRow("unreadable entries") << "ru" << russianFixture().replace("[\"sign_in\"", "[1")
                                            << QStringList{"error  entry", "error sign_in missing"};
        QTest::newRow("not a derived language") << "en" << QByteArray("[]") << QStringList{"error  \"en\""};
    }
    void findsWhatIsWrongWithATable()
    {
        QFETCH(QString, language);
        QFETCH(QByteArray, json);
        QFETCH(QStringList, expected);
        // Filled by hand so that the rows do not depend on the real exceptions file. No text is
        // allowed to equal English here, which the "equal to English without a reason" row needs.
        Exceptions exceptions;
        exceptions.latinNames = {"Google", "GIF", "GIFs"};
        const auto findings = check(language, fixtureEnglish, parseTranslationTable(json), exceptions);
        QCOMPARE(summaries(findings), expected);
        // Looks for the word "error" anywhere in the expected summaries. This holds as long as no
        // key or first word in a row with only warnings contains "error" itself.
        QCOMPARE(hasErrors(findings), expected.join(' ').contains("error"));
    }

    void textsEqualToEnglishNeedAReason()
    {
        const Exceptions exceptions = Exceptions::parse(R"({"names": ["Kovrat"],
            "same": {"ru": {"email": "kept as in the address field"}, "de": {"sign_in": "for the test"}}})");
        QVERIFY2(exceptions.problems.isEmpty(), qPrintable(exceptions.problems.join('\n')));
        QVERIFY(exceptions.allowsSame("ru", "email"));
        // A reason counts for its own language only: email is listed under "ru", so German gets no
        // permission from it.
        QVERIFY(!exceptions.allowsSame("de", "email"));
        QCOMPARE(summaries(check(
                     "ru", fixtureEnglish, parseTranslationTable(russianFixture({{"email", "Email"}})), exceptions)),
            QStringList{"warning email Latin"});
        // The Russian text now differs from English, so the exception for email has no use any
        // more and is reported as a warning. The German exception for sign_in is not mentioned,
        // since only "ru" is being checked.
        QCOMPARE(summaries(check("ru", fixtureEnglish, parseTranslationTable(russianFixture()), exceptions)),
            QStringList{"warning email same-as-english.json"});
    }

    void exceptionsReportBadData_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("problems");
        QTest::newRow("good") << QByteArray(R"({"names": ["A"], "same": {"de": {"k": "why"}}})") << 0;
        QTest::newRow("not JSON") << QByteArray("{") << 1;
        QTest::newRow("array") << QByteArray("[]") << 1;
        // Two problems, one per entry: a blank reason and a reason that is not a string. "names"
        // is absent and adds no problem, just as "same" may be absent in the "bad name" row.
        QTest::newRow("no reason") << QByteArray(R"({"same": {"de": {"k": " ", "j": 3}}})") << 2;
        QTest::newRow("unknown language") << QByteArray(R"({"same": {"xx": {"k": "why"}}})") << 1;
        QTest::newRow("bad name") << QByteArray(R"({"names": [1, ""]})") << 2;
    }
    void exceptionsReportBadData()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, problems);
        QCOMPARE(Exceptions::parse(json).problems.size(), problems);
    }

    void overrideSetsFollowTheLanguage()
    {
        const QStringList keys = englishKeys();
        // Pinned on purpose: a key added to or removed from en.json must be counted here, and,
        // where it belongs to an override set, in the 297 and 174 below and the 174 in
        // reviewSheetListsTheOverrideSet.
        QCOMPARE(keys.size(), 392);
        QCOMPARE(overrideKeys("ar", keys), keys);
        QVERIFY(overrideKeys("en", keys).isEmpty());
        QVERIFY(overrideKeys("pt_PT", keys).isEmpty());
        const QStringList european = overrideKeys("pt", keys);
        for (const QString &language : derivedLanguages()) {
            const QStringList own = overrideKeys(language, keys);
            // Arabic writes every key, so the sizes and the prefix rules below do not apply to it.
            if (language == QLatin1String("ar"))
                continue;
            QCOMPARE(own.size(), language == QLatin1String("pt_BR") ? 174 : 297);
            for (const QString &key : own) {
                QVERIFY2(!key.startsWith("native_auth_"), qPrintable(language + " " + key));
                QVERIFY2(!key.startsWith("desktop_") || key == "desktop_devices_available",
                    qPrintable(language + " " + key));
                // Together with the size check this says more than "is a subset": a language with
                // 297 keys, all found among the 297 of "pt", has the same set as "pt". Only
                // Brazilian Portuguese, with 174, is a real subset.
                QVERIFY2(european.contains(key), qPrintable(language + " " + key));
            }
        }
        QVERIFY(overrideKeys("pt", keys).contains("desktop_devices_available"));
        QVERIFY(!overrideKeys("pt_BR", keys).contains("desktop_devices_available"));
        QVERIFY(overrideKeys("pt_BR", keys).contains("sign_in"));
        QVERIFY(!overrideKeys("pt_BR", keys).contains("block_user_confirmation"));
    }

    void everyTableIsClean_data()
    {
        QTest::addColumn<QString>("language");
        for (const QString &language : derivedLanguages())
            QTest::newRow(qPrintable(language)) << language;
    }
    void everyTableIsClean()
    {
        QFETCH(QString, language);
        QVERIFY2(realExceptions().problems.isEmpty(), qPrintable(realExceptions().problems.join('\n')));
        const QByteArray data = resource(language + ".json");
        const ParsedTable parsed = parseTranslationTable(data);
        QStringList errors;
        // Warnings are left out, so a long text or an unused exception does not fail the build's
        // tests. Errors are collected first so that one run shows all of them for the language.
        for (const Finding &finding : check(language, englishEntries(), parsed, realExceptions()))
            if (finding.severity == Severity::Error)
                errors.append(describe(finding));
        QVERIFY2(errors.isEmpty(), qPrintable(language + ":\n" + errors.join('\n')));

        // The file is kept as --format writes it.
        QVERIFY2(
            data == formatted(englishEntries(), parsed.entries), qPrintable(language + ": run i18n-check --format"));

        // The built table writes exactly its override set.
        AppTranslations::TablePointer table;
        // The pointer stays null when no built table has this code, and the check after the loop
        // then stops the test before the pointer is used.
        for (const auto &[code, candidate] : AppTranslations::keys())
            if (code == language)
                table = candidate;
        QVERIFY(table);
        const QStringList own = table->ownKeys();
        const QStringList wanted = overrideKeys(language, englishKeys());
        // Compared as sets because the order of the built table's keys does not matter here.
        QCOMPARE(QSet<QString>(own.cbegin(), own.cend()), QSet<QString>(wanted.cbegin(), wanted.cend()));
    }

    // These texts are fixed word for word, so changing one in a table means changing it here too.
    // The sign-in and sign-out rows also keep the two Portuguese tables apart: "Iniciar sessão"
    // against "Entrar".
    void givenTextsArePinned_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("ar typing") << "ar"
                                   << "desktop_typing" << QString::fromUtf8("@names يكتب…");
        QTest::newRow("fr blocked") << "fr"
                                    << "blocked_users_count" << QString::fromUtf8("@count @userLabel bloqué(s)");
        QTest::newRow("fr support") << "fr"
                                    << "support_center"
                                    << "Centre de support Kovrat";
        QTest::newRow("pt sign in") << "pt"
                                    << "sign_in" << QString::fromUtf8("Iniciar sessão");
        QTest::newRow("pt sign out") << "pt"
                                     << "sign_out" << QString::fromUtf8("Terminar sessão");
        QTest::newRow("pt on") << "pt"
                               << "on"
                               << "ATIVO";
        QTest::newRow("pt_BR sign in") << "pt_BR"
                                       << "sign_in"
                                       << "Entrar";
        QTest::newRow("pt_BR sign out") << "pt_BR"
                                        << "sign_out"
                                        << "Sair";
        QTest::newRow("pt_BR on") << "pt_BR"
                                  << "on"
                                  << "ATIVO";
        QTest::newRow("de minutes") << "de"
                                    << "time_minutes_ago"
                                    << "vor @count Minuten";
        QTest::newRow("de on") << "de"
                               << "on"
                               << "AN";
        QTest::newRow("el minutes") << "el"
                                    << "time_minutes_ago" << QString::fromUtf8("πριν από @count λεπτά");
        QTest::newRow("el on") << "el"
                               << "on" << QString::fromUtf8("ΕΝΕΡΓΟ");
    }
    void givenTextsArePinned()
    {
        QFETCH(QString, language);
        QFETCH(QString, key);
        QFETCH(QString, text);
        const ParsedTable parsed = parseTranslationTable(resource(language + ".json"));
        // Stays null when the key is not in the table, and the comparison then fails, since every
        // pinned text is non-empty.
        QString found;
        for (const auto &entry : parsed.entries)
            if (entry.first == key)
                found = entry.second;
        QCOMPARE(found, text);
    }

    void formattingKeepsEnglishOrderAndEveryText()
    {
        // Given in the reverse of the wanted order: "extra" is unknown to English and must move to
        // the end, and sign_in must come before hero_connect_chat.
        const Entries entries{{"extra", "kept \"last\""}, {"hero_connect_chat", QString::fromUtf8("Связь.\nДелись ")},
            {"sign_in", QString::fromUtf8("Войти\t\\")}};
        const QByteArray text = formatted(fixtureEnglish, entries);
        QCOMPARE(text,
            QByteArray("[\n"
                       "  [\"sign_in\", \"Войти\\t\\\\\"],\n"
                       "  [\"hero_connect_chat\", \"Связь.\\nДелись \"],\n"
                       "  [\"extra\", \"kept \\\"last\\\"\"]\n"
                       "]\n"));
        const ParsedTable again = parseTranslationTable(text);
        QVERIFY(again.problems.isEmpty());
        QCOMPARE(again.entries,
            (Entries{{"sign_in", entries.at(2).second}, {"hero_connect_chat", entries.at(1).second}, entries.at(0)}));
        // An empty table is written on one line, without the line break that follows the bracket
        // in a filled one.
        QCOMPARE(formatted(fixtureEnglish, {}), QByteArray("[]\n"));
    }

    void areasNameWhereAKeyShows_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("area");
        QTest::newRow("first") << "native_auth_appearance"
                               << "Sign-in, Google sign-in and password recovery";
        QTest::newRow("desktop") << "desktop_devices_available"
                                 << "Desktop features";
        QTest::newRow("rail") << "off"
                              << "Workspace rail and app menu";
        QTest::newRow("sign-in") << "verify_code"
                                 << "Sign-in and sign-up screens";
        QTest::newRow("blocking") << "block_user_confirmation"
                                  << "Blocking a user";
        QTest::newRow("times") << "time_years_ago"
                               << "Relative times";
        // An unknown key gives an empty area, not a guess or a failure.
        QTest::newRow("unknown") << "no_such_key" << QString();
    }
    void areasNameWhereAKeyShows()
    {
        QFETCH(QString, key);
        QFETCH(QString, area);
        QCOMPARE(areaOf(key, englishKeys()), area);
    }

    void reviewSheetListsTheOverrideSet()
    {
        const QStringList lines
            = reviewSheet("pt_BR", englishEntries(), {{"sign_in", "Entrar"}}).split('\n', Qt::SkipEmptyParts);
        // One header line and one line for each key in the Brazilian override set, though only
        // sign_in is given a text. A key without one, such as sign_up, keeps its line with an
        // empty last cell.
        QCOMPARE(lines.size(), 1 + 174);
        QCOMPARE(lines.first(), QStringLiteral("key\tarea\tEnglish\tpt_BR"));
        QVERIFY(lines.contains("sign_in\tSign-in and sign-up screens\tSign in\tEntrar"));
        QVERIFY(lines.contains("sign_up\tSign-in and sign-up screens\tSign up\t"));
        const QString arabic = reviewSheet("ar", englishEntries(), {});
        // The line break inside the text is written as a backslash and an n, so that each key
        // stays on one line. The space after "Share" is kept, and the empty cell for the
        // translation follows the tab.
        QVERIFY(arabic.contains("hero_connect_chat\tSign-in and sign-up screens\tConnect. Chat.\\nShare \t\n"));
    }

    void countSheetsFillEveryCount_data()
    {
        QTest::addColumn<QString>("language");
        for (const QString &language : derivedLanguages())
            QTest::newRow(qPrintable(language)) << language;
    }
    void countSheetsFillEveryCount()
    {
        QFETCH(QString, language);
        const Entries entries = parseTranslationTable(resource(language + ".json")).entries;
        const QStringList lines = countSheet(language, englishEntries(), entries).split('\n', Qt::SkipEmptyParts);
        // desktop_attachment_limit, blocked_users_count and the seven plural "time_" keys.
        QCOMPARE(lines.size(), 1 + 9 * sampleCounts().size());
        for (const QString &line : lines.mid(1)) {
            const QStringList cells = line.split('\t');
            QCOMPARE(cells.size(), 3);
            QVERIFY2(!cells.at(2).contains('@'), qPrintable(line));
            // The cells are key, count and finished text, as in "blocked_users_count", "21", "21
            // blocked users". Here the number itself must appear in the text, and the line before
            // makes sure that no placeholder is left unfilled.
            QVERIFY2(cells.at(2).contains(cells.at(1)), qPrintable(line));
        }
    }

    void englishCountSheetUsesTheUserLabels()
    {
        // No entries are passed, so the texts come from the English base. The user label is
        // singular for 1 and plural for 21.
        const QString sheet = countSheet("en", englishEntries(), {});
        QVERIFY(sheet.contains("blocked_users_count\t1\t1 blocked user\n"));
        QVERIFY(sheet.contains("blocked_users_count\t21\t21 blocked users\n"));
        QVERIFY(sheet.contains("time_days_ago\t0\t0 days ago\n"));
    }

    void qtTranslationFollowsTheLanguage_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("catalogs");
        QTest::addColumn<QString>("cancel");
        QTest::newRow("German") << "de" << QStringList{"qt_de.qm", "qtdeclarative_de.qm"} << "Abbrechen";
        QTest::newRow("Arabic") << "ar" << QStringList{"qt_ar.qm", "qtdeclarative_ar.qm"} << QString::fromUtf8("ألغِ");
        // An older, partial catalog without the standard buttons.
        QTest::newRow("European Portuguese") << "pt" << QStringList{"qt_pt_PT.qm"} << "Cancel";
        QTest::newRow("Brazilian") << "pt_BR" << QStringList{"qt_pt_BR.qm", "qtdeclarative_pt_BR.qm"} << "Cancelar";
        QTest::newRow("Italian has no Quick catalog") << "it" << QStringList{"qt_it.qm"} << "Annulla";
        // Without a catalog the translation lookup returns its source text, so "Cancel" is
        // expected here and in the rows after it.
        QTest::newRow("Romanian has none") << "ro" << QStringList{} << "Cancel";
        QTest::newRow("Greek has none") << "el" << QStringList{} << "Cancel";
        QTest::newRow("back to English") << "en" << QStringList{} << "Cancel";
    }
    void qtTranslationFollowsTheLanguage()
    {
        QFETCH(QString, locale);
        QFETCH(QStringList, catalogs);
        QFETCH(QString, cancel);
        const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        // The catalogs belong to the Qt installation, not to the app. The German one stands for
        // the whole set: without it the row is skipped, not failed.
        if (!QFile::exists(folder + "/qt_de.qm"))
            QSKIP("Qt's translations (Debian package qt6-translations-l10n) are not installed");
        const AppLanguage language = AppTranslations::languageForLocale(AppLocale::fromName(locale));
        QStringList names;
        // Only file names are compared, so the installation folder does not matter, but the order
        // does: the qt_ catalog comes before the qtdeclarative_ one.
        for (const QString &file : AppTranslations::qtTranslationFiles(language))
            names.append(QFileInfo(file).fileName());
        QCOMPARE(names, catalogs);

        // Switch from another language first: the previous translation must go.
        switchUiLocale(AppLocale::fromName(locale == QLatin1String("de") ? "fr" : "de"));
        switchUiLocale(AppLocale::fromName(locale));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), cancel);
        // A translation key is still answered from the app's table.
        QCOMPARE(QCoreApplication::translate("Main", "load_more"), translate("load_more"));
    }
};

PARLOHAUS_TEST(TranslationCheckTest)
#include "TranslationCheckTest.moc"
