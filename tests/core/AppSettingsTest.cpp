/*
 * Checks how settings and colours are read from server JSON, how they survive being cached, and
 * how they become the palette and the theme. Table rows feed JSON fragments through json() into
 * the single-value parsers; later tests pass whole objects through the readers built around the
 * same rules. Unusable single values fall back to defaults, while a wrongly shaped container makes
 * fromJson() and readEnvelope() throw. The current palette is shared by the whole process and both
 * applyPalette() and buildAppTheme() change it, so cleanup() restores the defaults after each
 * test.
 */
#include "core/AppSettings.h"
#include "core/AppException.h"
#include "core/AppPalette.h"
#include "core/AppSettingsClient.h"
#include "core/AppTheme.h"
#include "support/TestSupport.h"

#include <QJsonDocument>

namespace {

// For example, "2.5" is parsed as [2.5] and element 0 is returned. Text that is not valid JSON
// gives an empty array, whose element 0 is Undefined, so a mistyped row would test the absent case
// instead of reporting an error.
QJsonValue json(const char *text)
{
    // Wrapped in an array so scalars parse too.
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().at(0);
}

// Differs from every colour that the valid rows expect, so a row that falls back by mistake cannot
// pass.
const QColor fallbackColor(0x12, 0x34, 0x56);

} // namespace

class AppSettingsTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { applyPalette(AppColors::defaults()); }

    // For values that are understood, the fallback is the opposite of the expected result, so
    // returning the fallback would fail the row. For the others, both are equal. Words are matched
    // after trimming and without regard to case; of the numbers shown, 1 and 0 count and 2 does
    // not.
    void lenientBool_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("fallback");
        QTest::addColumn<bool>("expected");
        QTest::newRow("json true") << "true" << false << true;
        QTest::newRow("json false") << "false" << true << false;
        QTest::newRow("on") << "\"on\"" << false << true;
        QTest::newRow("YES in capitals") << "\"YES\"" << false << true;
        QTest::newRow("number 1") << "1" << false << true;
        QTest::newRow("text 1 with blanks") << "\" 1 \"" << false << true;
        QTest::newRow("off") << "\"off\"" << true << false;
        QTest::newRow("no") << "\"no\"" << true << false;
        QTest::newRow("number 0") << "0" << true << false;
        QTest::newRow("other text keeps default") << "\"enabled\"" << true << true;
        QTest::newRow("other number keeps default") << "2" << false << false;
        QTest::newRow("null keeps default") << "null" << true << true;
        QTest::newRow("object keeps default") << "{}" << true << true;
    }
    void lenientBool()
    {
        QFETCH(QString, value);
        QFETCH(bool, fallback);
        QFETCH(bool, expected);
        QCOMPARE(parseLenientBool(json(value.toUtf8().constData()), fallback), expected);
    }

    // Undefined is what QJsonObject gives for a missing key. It cannot be written as JSON text, so
    // it has its own test next to the table.
    void lenientBoolAbsent() { QCOMPARE(parseLenientBool(QJsonValue(QJsonValue::Undefined), true), true); }

    // Rejected rows expect 3, the default that lenientInt() passes in. Text is accepted when it
    // holds a whole number, with a sign if needed; a fraction is refused and not cut down to 2.
    void lenientInt_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("expected");
        QTest::newRow("integer") << "7" << 7;
        QTest::newRow("numeric text") << "\"5\"" << 5;
        QTest::newRow("negative text") << "\"-4\"" << -4;
        QTest::newRow("fraction gives default") << "2.5" << 3;
        QTest::newRow("fractional text gives default") << "\"2.5\"" << 3;
        QTest::newRow("word gives default") << "\"five\"" << 3;
        // 1e12 is a whole number but lies above 2147483647, the largest 32-bit int, so it must
        // give the default and not a wrapped value.
        QTest::newRow("too large gives default") << "1e12" << 3;
        QTest::newRow("null gives default") << "null" << 3;
        QTest::newRow("bool gives default") << "true" << 3;
    }
    void lenientInt()
    {
        QFETCH(QString, value);
        QFETCH(int, expected);
        QCOMPARE(parseLenientInt(json(value.toUtf8().constData()), 3), expected);
    }

    // Text is trimmed before the test for emptiness, so blanks alone count as no value. A JSON
    // number is accepted and turned into its text form.
    void nonEmptyString_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("trimmed") << "\"  Chat  \""
                                 << "Chat";
        QTest::newRow("blanks give default") << "\"   \""
                                             << "fallback";
        QTest::newRow("number as text") << "42"
                                        << "42";
        QTest::newRow("null gives default") << "null"
                                            << "fallback";
    }
    void nonEmptyString()
    {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        QCOMPARE(readNonEmptyString(json(value.toUtf8().constData()), QStringLiteral("fallback")), expected);
    }

    // Six digits give an opaque colour and eight carry the alpha value in front. Other lengths,
    // other characters and a second # give the fallback, as do empty text and null.
    void hexColor_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("six digits with #") << "\"#4F46E5\"" << QColor(0x4F, 0x46, 0xE5);
        QTest::newRow("six digits without #") << "\"4f46e5\"" << QColor(0x4F, 0x46, 0xE5);
        // The text has alpha first and QColor takes it last: 804F46E5 splits into alpha 80, red
        // 4F, green 46 and blue E5.
        QTest::newRow("0x with alpha 80") << "\"0x804F46E5\"" << QColor(0x4F, 0x46, 0xE5, 0x80);
        // The # is removed first and the 0X after it, which leaves FF112233. Alpha FF is opaque,
        // the same as a QColor built from three values.
        QTest::newRow("# then 0X") << "\"#0XFF112233\"" << QColor(0x11, 0x22, 0x33);
        QTest::newRow("eight digits") << "\"#00112233\"" << QColor(0x11, 0x22, 0x33, 0);
        QTest::newRow("blanks around") << "\"  #112233 \"" << QColor(0x11, 0x22, 0x33);
        QTest::newRow("five digits") << "\"#12345\"" << fallbackColor;
        QTest::newRow("seven digits") << "\"#1234567\"" << fallbackColor;
        QTest::newRow("not hex") << "\"#GGHHII\"" << fallbackColor;
        QTest::newRow("two #") << "\"##112233\"" << fallbackColor;
        QTest::newRow("empty") << "\"\"" << fallbackColor;
        QTest::newRow("null") << "null" << fallbackColor;
    }
    void hexColor()
    {
        QFETCH(QString, value);
        QFETCH(QColor, expected);
        // rgba() includes the alpha byte, so a row with the right red, green and blue but the
        // wrong alpha still fails.
        QCOMPARE(parseHexColor(json(value.toUtf8().constData()), fallbackColor).rgba(), expected.rgba());
    }

    void colorsFromSettings()
    {
        // Only a valid top-level primary: that primary, defaults elsewhere.
        AppColors colors = AppColors::fromSettings(QJsonObject{{"colorPrimary", "#010203"}});
        QCOMPARE(colors.primary, QColor(1, 2, 3));
        AppColors expected;
        expected.primary = QColor(1, 2, 3);
        QVERIFY(colors == expected);

        // A "colors" map wins over the top-level key...
        colors = AppColors::fromSettings(QJsonObject{{"colors", QJsonObject{{"accent", "#0A0B0C"}}},
            {"colorAccent", "#111111"}, {"colorSurfaceDark", "#222222"}});
        // The lookup is made for each colour on its own. The map has an accent, so the top-level
        // #111111 is ignored; it has no dark surface, so that colour comes from colorSurfaceDark.
        QCOMPARE(colors.accent, QColor(0x0A, 0x0B, 0x0C));
        QCOMPARE(colors.surfaceDark, QColor(0x22, 0x22, 0x22));

        // ...and a present but invalid entry gives the default, not the top-level key.
        colors = AppColors::fromSettings(
            QJsonObject{{"colors", QJsonObject{{"accent", "#12"}}}, {"colorAccent", "#111111"}});
        QCOMPARE(colors.accent, AppColors().accent);

        // "colors" that is not a map counts as empty.
        colors = AppColors::fromSettings(QJsonObject{{"colors", "red"}, {"colorTextPrimary", "#333333"}});
        QCOMPARE(colors.textPrimary, QColor(0x33, 0x33, 0x33));
    }

    // Uses a different spelling for each switch to show that whole settings go through the lenient
    // parsers: "yes" and "ON" are true, "0" is false and the text "5" becomes the number 5.
    void serverSettings()
    {
        const AppSettings s
            = AppSettings::fromServer(QJsonObject{{"appName", "  Site  "}, {"googleLoginEnabled", "yes"},
                {"appLogo", "https://site.test/logo.png"}, {"agoraAppId", ""}, {"debug", "ON"},
                {"chatPollingEnabled", "0"}, {"chatPollingIntervalSeconds", "5"}, {"desktopDeviceName", "ignored"}});
        QCOMPARE(s.appName, QStringLiteral("Site"));
        QVERIFY(s.googleLoginEnabled);
        QCOMPARE(s.appLogoUrl, QStringLiteral("https://site.test/logo.png"));
        QCOMPARE(s.agoraAppId, QString());
        QVERIFY(s.isDebugMode);
        // Both debug fields follow the one "debug" key; the server object has no separate key for
        // the banner here.
        QVERIFY(s.showDebugBanner);
        QVERIFY(!s.chatPollingEnabled);
        QCOMPARE(s.chatPollingIntervalSeconds, 5);
        // The server's value for this key is not taken over, so the built-in name stays.
        QCOMPARE(s.desktopDeviceName, QStringLiteral("Kovrat Parlohaus"));

        // "enabled" is not an accepted switch word and the name is only blanks, so both fall back
        // and the result equals the defaults in all compared fields.
        const AppSettings empty = AppSettings::fromServer(QJsonObject{{"debug", "enabled"}, {"appName", "   "}});
        QVERIFY(empty == AppSettings::defaults());
    }

    void cachedFormRoundTrip()
    {
        AppSettings s = AppSettings::fromServer(QJsonObject{{"appName", "Site"}, {"debug", true},
            {"chatPollingIntervalSeconds", 9}, {"colors", QJsonObject{{"primary", "0x80FF0000"}}}});
        // QJsonObject sorts its keys, which would put desktopDeviceName before googleLoginEnabled.
        // Text that starts in the order checked here therefore has to be written field by field.
        const QByteArray text = s.toJsonText();
        // The stored text keeps the field order and writes colours without alpha.
        QVERIFY(text.startsWith("{\"appName\":\"Site\",\"googleLoginEnabled\":false,\"desktopDeviceName\""));
        QVERIFY(text.contains("\"colors\":{\"primary\":\"#FF0000\",\"secondary\":\"#4631CD\""));
        const AppSettings back = AppSettings::fromJson(QJsonDocument::fromJson(text).object());
        QCOMPARE(back.appName, s.appName);
        QCOMPARE(back.isDebugMode, true);
        QCOMPARE(back.chatPollingIntervalSeconds, 9);
        // Compared as opaque red, green and blue.
        QCOMPARE(back.colors.primary, QColor(0xFF, 0, 0));
        // The alpha value 80 of the original colour is lost in the stored text. Giving the
        // original the opaque red lets the comparison below cover the remaining fields.
        s.colors.primary = QColor(0xFF, 0, 0);
        QVERIFY(back == s);
    }

    // The cached form is stricter than server settings: AppColors::fromSettings() treats "red" as
    // an empty map, while fromJson() throws. An empty object is valid and leaves all colours at
    // their defaults.
    void cachedColorsMustBeAnObject()
    {
        QVERIFY_THROWS_EXCEPTION(AppException, AppSettings::fromJson(QJsonObject{{"colors", "red"}}));
        QVERIFY(AppSettings::fromJson(QJsonObject{{"colors", QJsonObject()}}).colors == AppColors::defaults());
    }

    // A missing or null level means default settings, but a level of the wrong type throws. The
    // status text has no influence on the result. Throwing rows leave the name empty because it is
    // not compared for them.
    void envelope_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("appName");
        QTest::addColumn<bool>("throws");
        QTest::newRow("settings read") << R"({"status":"success","data":{"settings":{"appName":"A"}}})"
                                       << "A" << false;
        QTest::newRow("status error still accepted") << R"({"status":"error","data":{"settings":{"appName":"B"}}})"
                                                     << "B" << false;
        QTest::newRow("no data") << R"({"status":"success"})"
                                 << "Kovrat Chat" << false;
        QTest::newRow("null settings") << R"({"data":{"settings":null}})"
                                       << "Kovrat Chat" << false;
        QTest::newRow("data not an object") << R"({"data":[1]})" << QString() << true;
        QTest::newRow("settings not an object") << R"({"data":{"settings":"x"}})" << QString() << true;
    }
    void envelope()
    {
        QFETCH(QString, body);
        QFETCH(QString, appName);
        QFETCH(bool, throws);
        const QJsonObject envelope = QJsonDocument::fromJson(body.toUtf8()).object();
        if (throws) {
            // A try block keeps the exception at hand, so its message can be compared as well. If
            // nothing is thrown, QFAIL records the failure and leaves the test.
            try {
                AppSettingsClient::readEnvelope(envelope);
                QFAIL("expected an AppException");
            } catch (const AppException &error) {
                QCOMPARE(error.message(), QStringLiteral("The server returned an invalid app settings response."));
            }
            return;
        }
        QCOMPARE(AppSettingsClient::readEnvelope(envelope).appName, appName);
    }

    // The bool argument means dark: light mode takes the primary colour and dark mode the accent.
    // A tint is the same colour with a low alpha value, 12 % in dark mode and 8 % in light mode.
    void brandFollowsBrightness()
    {
        AppColors colors;
        colors.primary = QColor(0x10, 0x20, 0x30);
        colors.accent = QColor(0x40, 0x50, 0x60);
        applyPalette(colors);
        QCOMPARE(AppPalette::brand(false), colors.primary);
        QCOMPARE(AppPalette::brand(true), colors.accent);
        // The tolerance leaves room for alpha kept in eight bits: 0.12 * 255 = 30.6, stored as 31,
        // reads back as about 0.1216.
        QVERIFY(qAbs(AppPalette::brandTint(true).alphaF() - 0.12f) < 0.005f);
        QVERIFY(qAbs(AppPalette::brandTint(false).alphaF() - 0.08f) < 0.005f);
        QCOMPARE(AppPalette::brandTint(false).rgb(), colors.primary.rgb());
    }

    // buildAppTheme() also installs its colours as the current palette. A set equal to the legacy
    // defaults is replaced by the present defaults; one differing channel value, FE instead of FF
    // in white, is enough for the set to be kept as it is.
    void legacyPaletteReplaced()
    {
        buildAppTheme(false, AppColors::legacyDefaults());
        QVERIFY(AppPalette::current() == AppColors::defaults());
        AppColors almostLegacy = AppColors::legacyDefaults();
        almostLegacy.white = QColor(0xFE, 0xFE, 0xFE);
        buildAppTheme(false, almostLegacy);
        QVERIFY(AppPalette::current() == almostLegacy);
    }

    void readableBrand()
    {
        // The default primary is already dark enough.
        applyPalette(AppColors::defaults());
        QCOMPARE(AppPalette::readableBrand(false).rgb(), AppColors::defaults().primary.rgb());
        // A pale colour darkens until white text reads on it...
        const QColor pale(0xC0, 0xB8, 0xFF);
        const QColor readable = AppPalette::readableOn(pale);
        QVERIFY(AppPalette::relativeLuminance(readable) <= 0.183);
        // Shows that the pale colour was really changed, since the luminance check alone would
        // also pass for a colour that was dark from the start.
        QVERIFY(readable.red() < pale.red());
        // ...and stops at the first readable step: white takes ten of the
        // at most sixteen 8 % steps (0.92^10 = 0.43).
        const QColor white = AppPalette::readableOn(Qt::white);
        // The tolerance of 0.01 singles out ten steps: nine would give 0.472 and eleven 0.400,
        // against 0.434 for ten.
        QVERIFY(qAbs(white.redF() - std::pow(0.92, 10)) < 0.01);
        QVERIFY(AppPalette::relativeLuminance(white) <= 0.183);
        // The value one step earlier. Its luminance is about 0.189, just above the limit, while
        // ten steps bring it down to about 0.158, so stopping after nine would be too soon.
        const QColor before = QColor::fromRgbF(std::pow(0.92f, 9), std::pow(0.92f, 9), std::pow(0.92f, 9));
        QVERIFY(AppPalette::relativeLuminance(before) > 0.183);
    }

    void themeRoles_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QColor>("surface");
        QTest::addColumn<QColor>("border");
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("secondaryText");
        QTest::addColumn<QColor>("error");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("fieldFill");
        QTest::addColumn<QColor>("tooltipBackground");
        // Tooltips are inverted against the theme: the dark row expects a light tooltip with dark
        // text, the light row the reverse.
        QTest::addColumn<QColor>("tooltipText");
        QTest::newRow("dark") << true << QColor("#171717") << QColor("#292929") << QColor("#FAFAFA")
                              << QColor("#A1A1AA") << QColor("#F87171") << QColor("#0A0A0A") << QColor("#141414")
                              << QColor("#FAFAFA") << QColor("#18181B");
        QTest::newRow("light") << false << QColor("#FFFFFF") << QColor("#E8E8ED") << QColor("#010203")
                               << QColor("#71717A") << QColor("#B42318") << QColor("#F5F5F5") << QColor("#F8F8FA")
                               << QColor("#18181B") << QColor("#FFFFFF");
    }
    void themeRoles()
    {
        QFETCH(bool, dark);
        QFETCH(QColor, surface);
        QFETCH(QColor, border);
        QFETCH(QColor, text);
        QFETCH(QColor, secondaryText);
        QFETCH(QColor, error);
        QFETCH(QColor, background);
        QFETCH(QColor, fieldFill);
        QFETCH(QColor, tooltipBackground);
        QFETCH(QColor, tooltipText);
        AppColors colors;
        // This is the #010203 that the light row expects as text colour, so that role follows the
        // palette. The dark row expects #FAFAFA, so dark text does not depend on this colour.
        colors.textPrimary = QColor(1, 2, 3);
        const AppTheme theme = buildAppTheme(dark, colors);
        QCOMPARE(theme.surface, surface);
        QCOMPARE(theme.border, border);
        QCOMPARE(theme.text, text);
        QCOMPARE(theme.secondaryText, secondaryText);
        QCOMPARE(theme.error, error);
        QCOMPARE(theme.background, background);
        QCOMPARE(theme.fieldFill, fieldFill);
        QCOMPARE(theme.tooltipBackground, tooltipBackground);
        QCOMPARE(theme.tooltipText, tooltipText);
        QCOMPARE(theme.brand, dark ? colors.accent : colors.primary);
        QCOMPARE(theme.titleLarge.pixelSize(), 21);
        QCOMPARE(theme.titleLarge.weight(), QFont::Bold);
        QCOMPARE(theme.bodyMedium.family(), QStringLiteral("Inter"));
    }
};

PARLOHAUS_TEST(AppSettingsTest)

#include "AppSettingsTest.moc"
