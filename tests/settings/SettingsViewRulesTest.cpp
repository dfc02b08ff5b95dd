/*
 * Checks, mostly through tables of rows, what the functions of SettingsViewRules return for given
 * inputs, and how a SettingsPageState takes changes of section and locale. A slot ending in _data
 * fills the table; Qt Test then runs the slot of the same name once per row, which fetches its
 * columns by name, so names and types have to agree between the two. The UI locale is state shared
 * by the tests: expected texts are written in English, so the run starts in English and returns to
 * it after each test.
 */
#include "settings/SettingsViewRules.h"
#include "i18n/AppTranslations.h"
#include "settings/SettingsPageState.h"
#include "support/TestSupport.h"

#include <QSignalSpy>

using namespace SettingsViewRules;

// Qt Test keeps table values by meta type, so the types that addColumn and QFETCH use here are
// declared to the meta type system.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(QList<MediaDevice>)
Q_DECLARE_METATYPE(QList<SettingsViewRules::DeviceItem>)
Q_DECLARE_METATYPE(SettingsViewRules::Dropdown)
Q_DECLARE_METATYPE(SettingsViewRules::DeviceStatus)
Q_DECLARE_METATYPE(SettingsViewRules::BlockedListCase)

namespace {

// Both arguments are texts, so a swapped pair would still compile: the id comes first, then the
// label.
MediaDevice device(const QString &id, const QString &label)
{
    return MediaDevice{id, label};
}

} // namespace

namespace QTest {
// QCOMPARE calls this for a failed comparison, so that the differing lists are readable in the
// log. A default item followed by an unnamed camera prints as "[|System default camera]
// [c1|Unnamed camera]".
template<>
char *toString(const QList<SettingsViewRules::DeviceItem> &items)
{
    QStringList parts;
    // Both texts go into a single arg call, which replaces the markers in one pass; with two
    // chained calls, a "%2" inside a value would be replaced as well.
    for (const auto &item : items)
        parts.append(QStringLiteral("[%1|%2]").arg(item.value, item.text));
    // Qt Test frees the returned text with delete[], so it has to be a qstrdup copy. The buffer
    // behind qPrintable lives only until the end of this statement.
    return qstrdup(qPrintable(parts.join(QLatin1Char(' '))));
}
} // namespace QTest

// What the settings page shows when: the layout by width, the device
// dropdowns' values and items, the device bar, the blocked list's case,
// rows and count line, and the page's own section choice.
class SettingsViewRulesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { switchUiLocale(AppLocale{QStringLiteral("en"), QString()}); }
    // Runs after a failed check too, so a test that switched to German and returned early can't
    // leave its language to the next one.
    void cleanup() { switchUiLocale(AppLocale{QStringLiteral("en"), QString()}); }

    void layoutByWidth_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<bool>("sideBySide");
        // The value is wrapped in qreal because a row's types must match its columns exactly; a
        // bare 760 would go in as an int and abort the test.
        QTest::newRow("exactly 760: side by side") << qreal(760) << true;
        QTest::newRow("759: strip on top") << qreal(759) << false;
        // Guards against rounding: 759.5 rounded to a whole number would be 760 and wrongly pass
        // the limit.
        QTest::newRow("759.5: strip on top") << qreal(759.5) << false;
        QTest::newRow("wide window") << qreal(1280) << true;
        QTest::newRow("no width yet") << qreal(0) << false;
    }
    void layoutByWidth()
    {
        QFETCH(qreal, width);
        QFETCH(bool, sideBySide);
        const Layout layout = layoutFor(width);
        QCOMPARE(layout.sideBySide, sideBySide);
        // Only the measures of the layout in use are checked. The gap belongs to both, with 18
        // side by side and 14 under the strip.
        if (sideBySide) {
            QCOMPARE(layout.listWidth, qreal(270));
            QCOMPARE(layout.gap, qreal(18));
        } else {
            QCOMPARE(layout.stripHeight, qreal(88));
            QCOMPARE(layout.tileWidth, qreal(220));
            QCOMPARE(layout.gap, qreal(14));
        }
    }

    // An empty result stands for the system default, whose dropdown item has the empty value. An
    // id is kept only when, once trimmed, it equals the id of an offered device.
    void validDeviceIdCases_data()
    {
        QTest::addColumn<std::optional<QString>>("chosen");
        QTest::addColumn<QList<MediaDevice>>("devices");
        QTest::addColumn<QString>("expected");
        const QList<MediaDevice> cameras{device("cam-1", "Front"), device("cam-2", "Desk")};
        QTest::newRow("absent") << std::optional<QString>() << cameras << QString();
        // This optional does hold a value, an empty text, unlike the row above, where it holds
        // nothing. Both have to give the empty id.
        QTest::newRow("empty") << std::optional<QString>(QString()) << cameras << QString();
        QTest::newRow("blank") << std::optional<QString>("   ") << cameras << QString();
        QTest::newRow("offered") << std::optional<QString>("cam-1") << cameras << QStringLiteral("cam-1");
        QTest::newRow("trimmed match") << std::optional<QString>("  cam-2 ") << cameras << QStringLiteral("cam-2");
        QTest::newRow("stored, no longer offered") << std::optional<QString>("cam-9") << cameras << QString();
        QTest::newRow("nothing offered") << std::optional<QString>("cam-1") << QList<MediaDevice>() << QString();
        QTest::newRow("case differs") << std::optional<QString>("CAM-1") << cameras << QString();
    }
    void validDeviceIdCases()
    {
        QFETCH(std::optional<QString>, chosen);
        QFETCH(QList<MediaDevice>, devices);
        QFETCH(QString, expected);
        // QString's comparison treats null and empty texts as equal, so these rows don't tell the
        // two apart.
        QCOMPARE(validDeviceId(chosen, devices), expected);
    }

    // Each list begins with the default item under the empty value, followed by the devices that
    // have an id. The voice-note dropdown keeps a blank label as it is, while the call dropdowns
    // put an "Unnamed ..." text in its place.
    void dropdownItems_data()
    {
        QTest::addColumn<Dropdown>("dropdown");
        QTest::addColumn<QList<MediaDevice>>("devices");
        QTest::addColumn<QList<DeviceItem>>("expected");
        // Four devices go in and three stay: "Ghost" has no id and would share the default item's
        // empty value. With the default in front, four items result.
        QTest::newRow("voice note: labels as they are, blank too; no id, no item")
            << Dropdown::voiceNoteMicrophone
            << QList<MediaDevice>{device("mic-1", ""), device("", "Ghost"), device("mic-2", "  "),
                   device("mic-3", "USB mic")}
            << QList<DeviceItem>{
                   {"", "System default microphone"}, {"mic-1", ""}, {"mic-2", "  "}, {"mic-3", "USB mic"}};
        // An id of blanks counts as no id, so the two devices give a single item after the
        // default.
        QTest::newRow("call microphone: unnamed, blank id left out")
            << Dropdown::callMicrophone << QList<MediaDevice>{device("m1", ""), device("   ", "Blank id")}
            << QList<DeviceItem>{{"", "System default microphone"}, {"m1", "Unnamed microphone"}};
        QTest::newRow("call output: a name of blanks")
            << Dropdown::callOutput << QList<MediaDevice>{device("out-1", "   "), device("out-2", "Speakers")}
            << QList<DeviceItem>{
                   {"", "System default speaker"}, {"out-1", "Unnamed output device"}, {"out-2", "Speakers"}};
        QTest::newRow("call camera: none offered")
            << Dropdown::callCamera << QList<MediaDevice>() << QList<DeviceItem>{{"", "System default camera"}};
        // "c2" stays ahead of "c1", which sorting by id would reverse.
        QTest::newRow("call camera: unnamed, order kept")
            << Dropdown::callCamera << QList<MediaDevice>{device("c2", "Desk"), device("c1", "")}
            << QList<DeviceItem>{{"", "System default camera"}, {"c2", "Desk"}, {"c1", "Unnamed camera"}};
    }
    void dropdownItems()
    {
        QFETCH(Dropdown, dropdown);
        QFETCH(QList<MediaDevice>, devices);
        QFETCH(QList<DeviceItem>, expected);
        QCOMPARE(deviceItems(dropdown, devices), expected);
    }

    // The items follow the language.
    void dropdownItemsTranslated()
    {
        switchUiLocale(AppLocale{QStringLiteral("de"), QString()});
        const QList<DeviceItem> items = deviceItems(Dropdown::callCamera, {device("c1", "")});
        // Compared with the translation table rather than a German literal, so rewording the
        // translation doesn't break the test. The next check is needed because both sides would
        // also agree if they fell back to English.
        QCOMPARE(items.at(0).text, translate(QStringLiteral("system_default_camera")));
        QVERIFY(items.at(0).text != QStringLiteral("System default camera"));
        QCOMPARE(items.at(1).text, translate(QStringLiteral("unnamed_camera")));
    }

    // Loading comes before everything else. Otherwise the voice status depends on the voice inputs
    // alone, and the call status is available as soon as one of the three call lists has a device.
    void deviceStatus_data()
    {
        QTest::addColumn<bool>("loading");
        QTest::addColumn<QList<MediaDevice>>("voice");
        QTest::addColumn<QList<MediaDevice>>("recording");
        QTest::addColumn<QList<MediaDevice>>("playback");
        QTest::addColumn<QList<MediaDevice>>("video");
        QTest::addColumn<DeviceStatus>("voiceStatus");
        QTest::addColumn<DeviceStatus>("callStatus");
        const QList<MediaDevice> none;
        const QList<MediaDevice> one{device("d1", "One")};
        QTest::newRow("nothing") << false << none << none << none << none << DeviceStatus::none << DeviceStatus::none;
        QTest::newRow("loading wins") << true << one << one << one << one << DeviceStatus::loading
                                      << DeviceStatus::loading;
        QTest::newRow("voice inputs only: calls have none")
            << false << one << none << none << none << DeviceStatus::available << DeviceStatus::none;
        QTest::newRow("a camera alone") << false << none << none << none << one << DeviceStatus::none
                                        << DeviceStatus::available;
        QTest::newRow("an output alone") << false << none << none << one << none << DeviceStatus::none
                                         << DeviceStatus::available;
        QTest::newRow("a call microphone alone")
            << false << none << one << none << none << DeviceStatus::none << DeviceStatus::available;
    }
    void deviceStatus()
    {
        QFETCH(bool, loading);
        QFETCH(QList<MediaDevice>, voice);
        QFETCH(QList<MediaDevice>, recording);
        QFETCH(QList<MediaDevice>, playback);
        QFETCH(QList<MediaDevice>, video);
        QFETCH(DeviceStatus, voiceStatus);
        QFETCH(DeviceStatus, callStatus);
        MediaDevicePreferences devices;
        // Filled although the call status must ignore it: the row "voice inputs only" would fail
        // if these devices counted for calls.
        devices.voiceNoteInputDevices = voice;
        devices.callRecordingDevices = recording;
        devices.callPlaybackDevices = playback;
        devices.callVideoDevices = video;
        QCOMPARE(voiceNoteDeviceStatus(loading, voice), voiceStatus);
        QCOMPARE(callDeviceStatus(loading, devices), callStatus);
    }

    // The rows fix an order of precedence: listed users first, then loading, then an error, then
    // empty. Three rows therefore stay visible during a reload or after a failure, and a reload
    // hides the old error when nothing is listed.
    void blockedCase_data()
    {
        QTest::addColumn<bool>("loading");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("count");
        QTest::addColumn<BlockedListCase>("expected");
        QTest::newRow("first load") << true << QString() << 0 << BlockedListCase::loading;
        QTest::newRow("loading again after a failure") << true << "Boom" << 0 << BlockedListCase::loading;
        QTest::newRow("failed, nothing listed") << false << "  Boom " << 0 << BlockedListCase::error;
        // The error counts only if something remains after trimming, so three blanks lead to the
        // empty case.
        QTest::newRow("blank error counts as none") << false << "   " << 0 << BlockedListCase::empty;
        QTest::newRow("nobody blocked") << false << QString() << 0 << BlockedListCase::empty;
        QTest::newRow("rows while loading") << true << QString() << 3 << BlockedListCase::list;
        QTest::newRow("rows with an error") << false << "Boom" << 3 << BlockedListCase::list;
    }
    void blockedCase()
    {
        QFETCH(bool, loading);
        QFETCH(QString, error);
        QFETCH(int, count);
        QFETCH(BlockedListCase, expected);
        QCOMPARE(blockedListCase(loading, error, count), expected);
    }

    void countLine_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("hasMore");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one: singular") << 1 << false << QStringLiteral("1 blocked user");
        QTest::newRow("two: plural") << 2 << false << QStringLiteral("2 blocked users");
        QTest::newRow("all 23") << 23 << false << QStringLiteral("23 blocked users");
        // 20 is just the number loaded so far, not the total, so the line stays empty until no
        // further page is left.
        QTest::newRow("more pages: hidden") << 20 << true << QString();
        QTest::newRow("one, more pages: hidden") << 1 << true << QString();
        QTest::newRow("empty list: never") << 0 << false << QString();
    }
    void countLine()
    {
        QFETCH(int, count);
        QFETCH(bool, hasMore);
        QFETCH(QString, expected);
        QCOMPARE(blockedCountLine(count, hasMore), expected);
    }

    void countLineTranslated()
    {
        switchUiLocale(AppLocale{QStringLiteral("de"), QString()});
        const QString line = blockedCountLine(1, false);
        // The number has to be filled in and no "@" may remain. QVERIFY2 prints the line itself on
        // failure, where QVERIFY would show only the expression.
        QVERIFY2(line.contains(QLatin1String("1")) && !line.contains(QLatin1Char('@')), qPrintable(line));
        QVERIFY(line.contains(translate(QStringLiteral("blocked_user_singular"))));
        QVERIFY(line != QStringLiteral("1 blocked user"));
    }

    void rowSubtitle_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("expected");
        QTest::newRow("user name") << "mira1" << QStringLiteral("@mira1");
        QTest::newRow("trimmed") << " bo " << QStringLiteral("@bo");
        // With no name left after trimming, a bare "@" would be shown, so the subtitle falls back
        // to a general text.
        QTest::newRow("blank") << "   " << QStringLiteral("Blocked users");
        QTest::newRow("empty") << QString() << QStringLiteral("Blocked users");
    }
    void rowSubtitle()
    {
        QFETCH(QString, username);
        QFETCH(QString, expected);
        QCOMPARE(blockedUserSubtitle(username), expected);
    }

    // Addresses with http or https come back trimmed. A local file, a resource or a path without a
    // scheme gives an empty text, meaning no picture.
    void avatarPictures_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");
        QTest::newRow("https") << "https://site.example/a.png" << QStringLiteral("https://site.example/a.png");
        QTest::newRow("http, trimmed") << " http://site.example/a.png " << QStringLiteral("http://site.example/a.png");
        QTest::newRow("local file") << "file:///etc/passwd" << QString();
        QTest::newRow("resource") << "qrc:/qt/qml/Parlohaus/Core/x.png" << QString();
        QTest::newRow("no scheme") << "avatars/a.png" << QString();
        QTest::newRow("empty") << QString() << QString();
    }
    void avatarPictures()
    {
        QFETCH(QString, url);
        QFETCH(QString, expected);
        QCOMPARE(avatarPicture(url), expected);
    }

    // The page starts at permissions; the section shown again, or one that
    // does not exist, changes nothing.
    void sectionChoice()
    {
        SettingsPageState state;
        QSignalSpy spy(&state, &SettingsPageState::selectedSectionChanged);
        QCOMPARE(state.selectedSection(), int(Section::permissions));
        QVERIFY(!state.selectSection(int(Section::permissions)));
        QVERIFY(!state.selectSection(-1));
        QVERIFY(!state.selectSection(5));
        // Has to stand before the first accepted choice: it shows that the three refused calls
        // sent no signal.
        QCOMPARE(spy.count(), 0);
        QVERIFY(state.selectSection(int(Section::blockedUsers)));
        QVERIFY(!state.selectSection(int(Section::blockedUsers)));
        // Two calls chose the blocked users, but the second found them already shown, returned
        // false and sent nothing.
        QCOMPARE(spy.count(), 1);
        QCOMPARE(state.selectedSection(), int(Section::blockedUsers));
    }

    // The current language is the one the UI locale resolves to.
    void currentLanguage_data()
    {
        QTest::addColumn<QString>("localeName");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("nativeName");
        QTest::newRow("Brazilian") << "pt_BR" << QStringLiteral("pt_BR") << QStringLiteral("Português (Brasil)");
        QTest::newRow("Portuguese") << "pt" << QStringLiteral("pt") << QStringLiteral("Português");
        // A country without its own entry falls back to the bare language, so "pt_PT" gives "pt",
        // while "pt_BR" has an entry and keeps it. An unknown language ends at English.
        QTest::newRow("Portugal's country") << "pt_PT" << QStringLiteral("pt") << QStringLiteral("Português");
        QTest::newRow("Arabic") << "ar" << QStringLiteral("ar") << QStringLiteral("العربية");
        QTest::newRow("unknown") << "zh" << QStringLiteral("en") << QStringLiteral("English");
    }
    void currentLanguage()
    {
        QFETCH(QString, localeName);
        QFETCH(QString, code);
        QFETCH(QString, nativeName);
        SettingsPageState state;
        // The locale name goes straight into the state, so this test doesn't depend on the shared
        // UI locale.
        state.setLocaleName(localeName);
        QCOMPARE(state.currentLanguageCode(), code);
        QCOMPARE(state.currentLanguageName(), nativeName);
    }
};

PARLOHAUS_TEST(SettingsViewRulesTest)
#include "SettingsViewRulesTest.moc"
