// The window's rules on their own: the column layout by width, the rail's
// badge, the sidebar's shown preview and time, avatar colours, the filters
// and rows of the sidebar, the selected entry, the pane's labels and gates,
// and when the list asks for its next page.
#include "workspace/WorkspaceRules.h"
#include "chat/state/ConversationListModel.h"
#include "chat/state/HomeShellState.h"
#include "core/ViewRules.h"
#include "i18n/AppTranslations.h"
#include "support/TestSupport.h"
#include "workspace/ConversationEntryModel.h"
#include "workspace/ListPager.h"
#include "workspace/WorkspaceLayout.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

namespace {

using Section = HomeShellState::WorkspaceSection;

// Builds a read, unarchived conversation as server JSON and parses it with the same fromJson used
// for whole summaries, so each test names just the fields it cares about. The name is derived from
// the id.
ConversationSummary conversation(const QString &id, const QJsonObject &extra = {})
{
    QJsonObject json{{"conversation_id", id}, {"name", QStringLiteral("Conversation ") + id}, {"seen", true}};
    // insert() replaces a key that already exists, so extra wins over the defaults: {"seen",
    // false} turns the read conversation into an unread one.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        json.insert(it.key(), it.value());
    return ConversationSummary::fromJson(json);
}

// Reads one role from top to bottom as strings. Comparing the result with a list checks the number
// of rows and their order as well as their values, so a missing or extra row fails too.
QStringList column(const QAbstractItemModel &model, int role)
{
    QStringList values;
    for (int row = 0; row < model.rowCount(); ++row)
        values.append(model.data(model.index(row, 0), role).toString());
    return values;
}

} // namespace

// QtTest runs the private slots as tests and calls a slot named like a test plus "_data" first, to
// fill the table whose rows the test then runs through one by one. The class has no fields; what
// the tests share is the application's UI locale, which some of them switch.
class WorkspaceRulesTest : public QObject
{
    Q_OBJECT

private slots:
    // Several expected texts are the English ones, so the locale is fixed before the first test
    // and does not depend on the machine.
    void initTestCase() { switchUiLocale(AppLocale{QStringLiteral("en"), QString()}); }
    // QtTest calls this after every test and every data row, also after a failed one. An Arabic
    // row therefore cannot leave its language to the row that follows.
    void cleanup() { switchUiLocale(AppLocale{QStringLiteral("en"), QString()}); }

    // Each row gives the inputs of the layout and then the expected columns. The rows in pairs one
    // pixel apart pin the lower bound of a step as inclusive: 960 has two panes, 959 has one.
    void columnsByWidth_data()
    {
        // QtTest checks each streamed value against its column's type, so the widths below have to
        // be written as doubles, 1700.0 and not 1700.
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("section");
        QTest::addColumn<bool>("thread"); // a conversation is open (and so selected)
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("listRequested");
        QTest::addColumn<bool>("panelOpen");
        // rail, list (0 hidden, -1 the whole rest), info (0 hidden); main shown?
        QTest::addColumn<int>("rail");
        QTest::addColumn<int>("list");
        QTest::addColumn<bool>("main");
        QTest::addColumn<int>("info");

        // The section travels as a plain int, both in the table's column and in the layout's
        // input, hence the casts.
        const int chats = int(Section::chats), calls = int(Section::calls), contacts = int(Section::contacts);
        const int settings = int(Section::settings), help = int(Section::helpSupport);
        // The width table.
        QTest::newRow("1700 chats, panel open")
            << 1700.0 << chats << true << true << false << true << 208 << 336 << true << 304;
        // The narrowest width at which the info panel docks. The main column gets what is left:
        // 1320 - 208 - 312 - 288 - 3 dividers = 509.
        QTest::newRow("1320 chats, panel docks")
            << 1320.0 << chats << true << true << false << true << 208 << 312 << true << 288;
        QTest::newRow("1300 chats, panel as dialog")
            << 1300.0 << chats << true << true << false << true << 208 << 312 << true << 0;
        QTest::newRow("1100 chats") << 1100.0 << chats << true << true << false << true << 72 << 288 << true << 0;
        // With one pane and nothing selected the list takes the main column's place and fills
        // everything beside the rail: 900 - 72 - 1 = 827.
        QTest::newRow("900 nothing selected")
            << 900.0 << chats << false << false << false << true << 72 << -1 << false << 0;
        QTest::newRow("900 thread open") << 900.0 << chats << true << true << false << true << 72 << 0 << true << 0;
        // Calls need more room than chats before the list stands beside the main column: 970 would
        // be enough for chats, while calls get their list from 980.
        QTest::newRow("970 calls") << 970.0 << calls << true << true << false << true << 72 << 0 << true << 0;
        QTest::newRow("990 calls") << 990.0 << calls << true << true << false << true << 72 << 288 << true << 0;
        // Settings show no list even when one is asked for, and no info panel although a thread is
        // open and the width would allow it. The help row below does the same at a narrow width.
        QTest::newRow("1700 settings") << 1700.0 << settings << true << true << true << true << 208 << 0 << true << 0;
        QTest::newRow("900 help") << 900.0 << help << true << true << true << true << 72 << 0 << true << 0;
        // Edges.
        QTest::newRow("960 two panes") << 960.0 << chats << true << true << false << true << 72 << 288 << true << 0;
        QTest::newRow("959 one pane") << 959.0 << chats << true << true << false << true << 72 << 0 << true << 0;
        // In one pane an explicit request for the list beats the open thread: the main column is
        // hidden and the list gets 959 - 72 - 1 = 886.
        QTest::newRow("959 list asked for") << 959.0 << chats << true << true << true << true << 72 << -1 << false << 0;
        // A contact without a conversation is selected but has no thread. The selection alone is
        // enough to bring the main column forward in one pane.
        QTest::newRow("959 selected by user id only")
            << 959.0 << contacts << false << true << false << true << 72 << 0 << true << 0;
        // With room for two panes the main column is shown even when nothing is selected. Here the
        // rail grows from 72 to 208, while the list keeps the 312 it has had since 1180.
        QTest::newRow("1240 expanded rail")
            << 1240.0 << chats << false << false << false << true << 208 << 312 << true << 0;
        QTest::newRow("1239 compact rail")
            << 1239.0 << chats << false << false << false << true << 72 << 312 << true << 0;
        QTest::newRow("1180 list 312") << 1180.0 << chats << false << false << false << true << 72 << 312 << true << 0;
        QTest::newRow("1179 list 288") << 1179.0 << chats << false << false << false << true << 72 << 288 << true << 0;
        QTest::newRow("1500 list 336") << 1500.0 << chats << false << false << false << true << 208 << 336 << true << 0;
        QTest::newRow("1499 list 312") << 1499.0 << chats << false << false << false << true << 208 << 312 << true << 0;
        // The info panel's own step from 288 to 304 comes later than the list's step to 336 at
        // 1500, so the columns do not all widen at the same width.
        QTest::newRow("1600 info 304") << 1600.0 << contacts << true << true << false << true << 208 << 336 << true
                                       << 304;
        QTest::newRow("1599 info 288") << 1599.0 << contacts << true << true << false << true << 208 << 336 << true
                                       << 288;
        QTest::newRow("1319 panel does not dock")
            << 1319.0 << chats << true << true << false << true << 208 << 312 << true << 0;
        QTest::newRow("1700 panel closed")
            << 1700.0 << chats << true << true << false << false << 208 << 336 << true << 0;
        // The info panel belongs to an open thread. A selection without one does not bring it up,
        // however wide the window is.
        QTest::newRow("1700 no thread, no panel")
            << 1700.0 << chats << false << true << false << true << 208 << 336 << true << 0;
        QTest::newRow("980 calls") << 980.0 << calls << true << true << false << true << 72 << 288 << true << 0;
        QTest::newRow("979 calls") << 979.0 << calls << true << true << false << true << 72 << 0 << true << 0;
        // Unlike chats at 900 with nothing selected, narrow calls keep the main column and drop
        // the list.
        QTest::newRow("700 calls, nothing selected")
            << 700.0 << calls << false << false << false << true << 72 << 0 << true << 0;
    }

    void columnsByWidth()
    {
        QFETCH(double, width);
        QFETCH(int, section);
        QFETCH(bool, thread);
        QFETCH(bool, selected);
        QFETCH(bool, listRequested);
        QFETCH(bool, panelOpen);
        QFETCH(int, rail);
        QFETCH(int, list);
        QFETCH(bool, main);
        QFETCH(int, info);

        // The braces fill the input by position. The last four values are all bools, so two of
        // them swapped would still compile and just test the wrong case; keep this order in step
        // with the struct.
        const WorkspaceLayout layout = layoutWorkspace({width, section, thread, selected, listRequested, panelOpen});
        QCOMPARE(layout.metrics.railWidth, rail);
        QCOMPARE(layout.showList, list != 0);
        // A positive number is the exact list width. For a hidden list no width is compared here;
        // the sum at the end covers it.
        if (list > 0)
            QCOMPARE(layout.listWidth, double(list));
        // -1 in the table means the list has everything beside the rail, less the one divider
        // between them.
        if (list < 0)
            QCOMPARE(layout.listWidth, width - rail - 1);
        QCOMPARE(layout.showMain, main);
        QCOMPARE(layout.showInfo, info != 0);
        // The panel's width is compared only while the panel is shown, since the table's 0 means
        // hidden and not a width.
        if (info != 0)
            QCOMPARE(layout.metrics.infoWidth, info);
        // The shown columns and their dividers fill the width exactly.
        const int dividers = 1 + (layout.showList && layout.showMain) + layout.showInfo;
        // The two bools count as 0 or 1, so there are one to three dividers. At 1700 with the
        // panel open: 208 + 3 + 336 + 849 + 304 = 1700. The list and main widths are added even
        // when hidden, so one that kept a stale width would upset the sum; the info width is added
        // only when shown.
        QCOMPARE(rail + dividers + layout.listWidth + layout.mainWidth + (layout.showInfo ? info : 0), width);
    }

    // The padding steps from 8 to 16 at 760, inclusive. It applies to both sides, so the width
    // handed to the columns is the window's less twice this number.
    void framePadding()
    {
        QCOMPARE(workspaceFramePadding(760), 16);
        QCOMPARE(workspaceFramePadding(759), 8);
        // A window 992 px wide leaves 960 inside the frame: two panes.
        QCOMPARE(992 - 2 * workspaceFramePadding(992), 960);
    }

    // Zero and negative counts give an empty text, which is not the same as a "0". 99 is the last
    // number written out; from 100 on the text stays "99+".
    void badgeText_data()
    {
        QTest::addColumn<int>("unread");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << 0 << "";
        QTest::newRow("below none") << -3 << "";
        QTest::newRow("one") << 1 << "1";
        QTest::newRow("99") << 99 << "99";
        QTest::newRow("100") << 100 << "99+";
        QTest::newRow("many") << 4000 << "99+";
    }

    void badgeText()
    {
        QFETCH(int, unread);
        QFETCH(QString, text);
        QCOMPARE(WorkspaceText::navBadgeText(unread), text);
    }

    void shownPreviewAndTime_data()
    {
        // Text literals streamed into a QString column are read as UTF-8, which the emoji and the
        // Arabic rows rely on.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("shown");

        const QString en = QStringLiteral("en"), ar = QStringLiteral("ar");
        const QString preview = QStringLiteral("preview"), time = QStringLiteral("time");
        QTest::newRow("reaction") << en << preview << "Reacted ❤ to a story"
                                  << "Reacted ❤ to a story";
        // Recognised phrases are matched without regard to case, outer blanks or repeated blanks,
        // and come back in the standard wording. The emoji is carried over as it was given.
        QTest::newRow("reaction in capitals") << en << preview << "  REACTED  🔥 TO A STORY "
                                              << "Reacted 🔥 to a story";
        QTest::newRow("reply with text") << en << preview << "Replied to a story:   see you"
                                         << "Replied to a story: see you";
        QTest::newRow("reply alone") << en << preview << " replied to a STORY"
                                     << "Replied to a story";
        // The colon survives even with no text after it, unlike the row above, which has none to
        // begin with.
        QTest::newRow("reply without text") << en << preview << "Replied to a story:"
                                            << "Replied to a story:";
        QTest::newRow("no messages") << en << preview << "no MESSAGES yet"
                                     << "No messages yet";
        // A reaction with no emoji is still a known phrase and has a wording of its own, with no
        // gap where the emoji would be.
        QTest::newRow("reaction without one") << en << preview << "Reacted to a story"
                                              << "Reacted to a story";
        // Text a member wrote is not a known phrase and has to come back untouched, blanks
        // included; tidying it would change the message.
        QTest::newRow("anything else, untrimmed") << en << preview << "  hello  "
                                                  << "  hello  ";
        QTest::newRow("just now") << en << time << " Just NOW "
                                  << "just now";
        QTest::newRow("now") << en << time << "now"
                             << "just now";
        QTest::newRow("seconds ago") << en << time << "seconds ago"
                                     << "just now";
        // Seconds have no separate singular, so a count of one reads "1 seconds ago". Minutes do
        // have one, as the "one minute" row shows.
        QTest::newRow("one second") << en << time << "1 second ago"
                                    << "1 seconds ago";
        QTest::newRow("minutes, capital M") << en << time << "5 Minutes ago"
                                            << "5 minutes ago";
        QTest::newRow("one minute") << en << time << "1 minute ago"
                                    << "1 minute ago";
        QTest::newRow("years, spaced") << en << time << " 12   years  ago "
                                       << "12 years ago";
        // Weekdays, dates and blank text are not relative times and pass through unchanged.
        QTest::newRow("weekday") << en << time << "Monday"
                                 << "Monday";
        QTest::newRow("date") << en << time << "2024-05-03 19:44"
                              << "2024-05-03 19:44";
        QTest::newRow("blank") << en << time << "   "
                               << "   ";
        // Only a number in digits is taken as a count. "a minute ago" has none and is left as it
        // is.
        QTest::newRow("not a count") << en << time << "a minute ago"
                                     << "a minute ago";
        // The number is kept while the words around it are replaced, so the input is parsed as
        // English whatever language is shown.
        QTest::newRow("arabic minutes") << ar << time << "5 minutes ago"
                                        << "منذ 5 من الدقائق";
        QTest::newRow("arabic reaction") << ar << preview << "Reacted ❤ to a story"
                                         << "تفاعل بـ ❤ مع قصة";
    }

    void shownPreviewAndTime()
    {
        QFETCH(QString, language);
        QFETCH(QString, kind);
        QFETCH(QString, given);
        QFETCH(QString, shown);
        // The locale has to be set before the call, since both functions translate into the
        // language active at that moment. cleanup() puts English back.
        switchUiLocale(AppLocale{language, QString()});
        QCOMPARE(kind == QLatin1String("time") ? WorkspaceText::shownTime(given) : WorkspaceText::shownPreview(given),
            shown);
    }

    // The colour depends on the sum of the name's UTF-16 units, so the same name gets the same
    // colour everywhere. The numbers in the row names are those sums: "ab" is 97 + 98 = 195.
    void avatarColor_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QColor>("color");
        QTest::newRow("empty") << "" << QColor(0x7A, 0x7C, 0xFF);
        // Blanks alone count as an empty name and get its colour, although blanks do count once
        // the name has other characters.
        QTest::newRow("blank") << "   " << QColor(0x7A, 0x7C, 0xFF);
        QTest::newRow("A (65)") << "A" << QColor(0x59, 0xC4, 0xE7);
        QTest::newRow("ab (195)") << "ab" << QColor(0xE8, 0xC2, 0xAC);
        // The leading blank is part of the sum: 32 + 65 = 97. That shares a colour with 195,
        // whereas a trimmed name would give 65 and the colour of "A".
        QTest::newRow("untrimmed sum") << " A" << QColor(0xE8, 0xC2, 0xAC);
        QTest::newRow("full name") << "Bruno Okafor" << QColor(0x6A, 0x90, 0xC2);
        // The emoji is a surrogate pair, so two units are added: 0xD83D + 0xDE00 = 112189. Summing
        // the code point 0x1F600 would give 128512 instead.
        QTest::newRow("UTF-16 units, not code points") << "😀" << QColor(0x7A, 0x7C, 0xFF);
    }

    void avatarColor()
    {
        QFETCH(QString, name);
        QFETCH(QColor, color);
        QCOMPARE(avatarColorFor(name), color);
    }

    // The four filters keep rows of the loaded list, row by row; an unknown
    // index is "All"; archived unseen and archived pinned rows show only
    // under "Archive".
    void filtersKeepTheirRows_data()
    {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QStringList>("keys");
        // The rows keep the order of the source list; pinned comes first here because it was
        // loaded first.
        QTest::newRow("All") << 0 << QStringList{"c:pinned", "c:read", "c:unread"};
        QTest::newRow("Unread") << 1 << QStringList{"c:unread"};
        QTest::newRow("Pinned") << 2 << QStringList{"c:pinned"};
        QTest::newRow("Archive") << 3 << QStringList{"c:archived-unread", "c:archived-pinned"};
        QTest::newRow("unknown index") << 9 << QStringList{"c:pinned", "c:read", "c:unread"};
        QTest::newRow("negative index") << -1 << QStringList{"c:pinned", "c:read", "c:unread"};
    }

    // Stacks the models as source, filter, entries, and connects them while they are still empty.
    // The rows then arrive through change signals, which is what a view on the last model would
    // live on.
    void filtersKeepTheirRows()
    {
        QFETCH(int, filter);
        QFETCH(QStringList, keys);

        ConversationListModel source;
        ConversationFilterModel filtered;
        filtered.setSourceModel(&source);
        ConversationEntryModel entries(ConversationEntryModel::Kind::conversations, &filtered);
        // Checks the entry model's consistency each time it signals a change and reports a
        // violation as a failure of this test.
        QAbstractItemModelTester tester(&entries, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Created before the data arrives, so it catches a reset from the load as well as from the
        // filter change. A reset would make a view rebuild all its rows; rows have to come and go
        // one by one.
        QSignalSpy resets(&entries, &QAbstractItemModel::modelReset);

        // The archived flag is given once as is_archived with a boolean and once as archived with
        // the text "1"; both have to count.
        source.sync({conversation("pinned", {{"is_pinned", true}}), conversation("read"),
            conversation("unread", {{"seen", false}}),
            conversation("archived-unread", {{"seen", false}, {"is_archived", true}}),
            conversation("archived-pinned", {{"is_pinned", true}, {"archived", "1"}})});
        // Set after the load on purpose: this tests switching the filter on a list that already
        // has rows.
        filtered.setFilter(filter);
        QCOMPARE(column(entries, ConversationEntryModel::KeyRole), keys);
        QCOMPARE(resets.size(), 0);
        if (filter == 3) {
            // The pin mark shows under "Archive" too.
            QCOMPARE(entries.data(entries.index(0, 0), ConversationEntryModel::IsUnreadRole).toBool(), true);
            QCOMPARE(entries.data(entries.index(1, 0), ConversationEntryModel::IsPinnedRole).toBool(), true);
        }
    }

    // A conversation row's texts and flags, and a contact row's key.
    void rowsFromConversationsAndContacts()
    {
        // Carries both time and time_ago so that the row shows which one wins, and mixes the case
        // of the preview and the time to prove that the entry model passes them through the
        // wording rules.
        const ConversationSummary summary = ConversationSummary::fromJson(QJsonObject{{"conversation_id", "7"},
            {"user_id", "1002"}, {"name", "Bruno Okafor"}, {"seen", false}, {"time", "09:12"},
            {"time_ago", "5 Minutes ago"}, {"multiple_recipients", true}, {"user_is_online", true},
            {"last_message", QJsonObject{{"message_id", "70"}, {"message", "REACTED 👍 TO A STORY"}}}});
        ConversationListModel source;
        // The second conversation has an empty time_ago and no last message. Its row falls back to
        // time, "Monday", and to the "No messages yet" text.
        source.sync({summary, conversation("8", {{"time_ago", ""}, {"time", "Monday"}})});
        ConversationEntryModel entries(ConversationEntryModel::Kind::conversations, &source);
        // Looks up the index afresh on each call and holds the model by reference, so the same
        // helper reads the new texts after the language switch below.
        const auto role = [&entries](int row, int role) { return entries.data(entries.index(row, 0), role); };
        QCOMPARE(role(0, ConversationEntryModel::KeyRole).toString(), QStringLiteral("c:7"));
        QCOMPARE(role(0, ConversationEntryModel::TitleRole).toString(), QStringLiteral("Bruno Okafor"));
        QCOMPARE(role(0, ConversationEntryModel::SubtitleRole).toString(), QStringLiteral("Reacted 👍 to a story"));
        QCOMPARE(role(0, ConversationEntryModel::TimeRole).toString(), QStringLiteral("5 minutes ago"));
        QCOMPARE(role(0, ConversationEntryModel::IsGroupRole).toBool(), true);
        QCOMPARE(role(0, ConversationEntryModel::IsUnreadRole).toBool(), true);
        QCOMPARE(role(0, ConversationEntryModel::AvatarColorRole).value<QColor>(), avatarColorFor("Bruno Okafor"));
        QCOMPARE(role(1, ConversationEntryModel::SubtitleRole).toString(), QStringLiteral("No messages yet"));
        QCOMPARE(role(1, ConversationEntryModel::TimeRole).toString(), QStringLiteral("Monday"));

        // A language switch changes the translated texts in place.
        QSignalSpy changed(&entries, &QAbstractItemModel::dataChanged);
        switchUiLocale(AppLocale{QStringLiteral("ar"), QString()});
        // The texts are translated again when read, but a view rereads them only if told to.
        // Without dataChanged it would go on showing the old language.
        QVERIFY(!changed.isEmpty());
        QCOMPARE(role(0, ConversationEntryModel::TimeRole).toString(), QStringLiteral("منذ 5 من الدقائق"));

        ContactListModel contacts;
        // The first contact has a conversation and no full name, the second a full name and no
        // conversation. Together they cover both kinds of key and both sources of the title.
        contacts.sync({ChatContact::fromJson(QJsonObject{{"user_id", "1003"}, {"user_name", "chiara"},
                           {"conversation_id", "2"}, {"can_send_messages", true}}),
            ChatContact::fromJson(QJsonObject{{"user_id", "1004"}, {"user_fullname", "Dana Ruiz"},
                {"user_name", "dana"}, {"can_send_messages", false}})});
        ConversationEntryModel people(ConversationEntryModel::Kind::contacts, &contacts);
        // The locale is still Arabic from the check above, and the subtitles below are expected in
        // English.
        switchUiLocale(AppLocale{QStringLiteral("en"), QString()});
        // A contact that already has a conversation uses the conversation's key, so it is the same
        // entry in either list; only one without a conversation is keyed by its user id. The extra
        // parentheses keep the commas in the braces from splitting the macro's arguments.
        QCOMPARE(column(people, ConversationEntryModel::KeyRole), (QStringList{"c:2", "u:1004"}));
        QCOMPARE(column(people, ConversationEntryModel::TitleRole), (QStringList{"chiara", "Dana Ruiz"}));
        QCOMPARE(column(people, ConversationEntryModel::SubtitleRole),
            (QStringList{"Start a real conversation", "Messaging unavailable"}));
        QCOMPARE(people.conversationIdAt(1), QString());
        QCOMPARE(people.userIdAt(1), QStringLiteral("1004"));
    }

    // The keys have the same "c:" and "u:" form as the rows' KeyRole, so the selected entry can be
    // found by comparing strings. If the two forms drifted apart, no row would match.
    void selectedEntryKey_data()
    {
        QTest::addColumn<QString>("conversationId");
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QString>("key");
        QTest::newRow("conversation") << "7"
                                      << ""
                                      << "c:7";
        QTest::newRow("user") << ""
                              << "1002"
                              << "u:1002";
        QTest::newRow("both: the conversation wins") << "7"
                                                     << "1002"
                                                     << "c:7";
        // With nothing selected the key is empty rather than a bare prefix, so it equals no row's
        // key.
        QTest::newRow("none") << ""
                              << ""
                              << "";
    }

    void selectedEntryKey()
    {
        QFETCH(QString, conversationId);
        QFETCH(QString, userId);
        QFETCH(QString, key);
        QCOMPARE(HomeShellState::selectedEntryKeyFor(conversationId, userId), key);
    }

    // Only the JSON boolean true enables an action; the server's labels are
    // trimmed and fall back to the "desktop_" translations.
    void labelsAndGates_data()
    {
        QTest::addColumn<QJsonObject>("capabilities");
        QTest::addColumn<bool>("groupThread");
        QTest::addColumn<QString>("gates"); // reply pin unpin group pages stories, as 0/1
        QTest::addColumn<QString>("replyLabel");
        QTest::addColumn<QString>("pagesLabel");

        // The thread is a group here, yet its gate stays shut: group members need the native
        // capability as well, as the next two rows show.
        QTest::newRow("nothing") << QJsonObject() << true << "000000"
                                 << "Reply"
                                 << "Pages inbox";
        QTest::newRow("native on") << QJsonObject{{"native", true}} << false << "111000"
                                   << "Reply"
                                   << "Pages inbox";
        QTest::newRow("native on, group open") << QJsonObject{{"native", true}} << true << "111100"
                                               << "Reply"
                                               << "Pages inbox";
        QTest::newRow("native as the text true") << QJsonObject{{"native", "true"}} << true << "000000"
                                                 << "Reply"
                                                 << "Pages inbox";
        // Neither the text "true" nor the number 1 counts as true, so a loose conversion to bool
        // would fail these rows.
        QTest::newRow("native as 1") << QJsonObject{{"native", 1}} << true << "000000"
                                     << "Reply"
                                     << "Pages inbox";
        QTest::newRow("pages and archive") << QJsonObject{{"pages", true}, {"story_archive", true}} << false << "000011"
                                           << "Reply"
                                           << "Pages inbox";
        // Either story_archive, as in the row above, or story_highlights is enough by itself to
        // open the stories gate.
        QTest::newRow("highlights") << QJsonObject{{"story_highlights", true}} << false << "000001"
                                    << "Reply"
                                    << "Pages inbox";
        // "  Answer " is trimmed and used. The pages label is nothing but blanks, so trimming
        // leaves it empty and the translation steps in.
        QTest::newRow("server labels") << QJsonObject{{"labels", QJsonObject{{"reply", "  Answer "}, {"pages", "   "}}}}
                                       << false << "000000"
                                       << "Answer"
                                       << "Pages inbox";
        // A labels value of the wrong type is ignored as a whole, and both labels come from the
        // translations.
        QTest::newRow("labels not a map") << QJsonObject{{"labels", "Answer"}} << false << "000000"
                                          << "Reply"
                                          << "Pages inbox";
    }

    void labelsAndGates()
    {
        QFETCH(QJsonObject, capabilities);
        QFETCH(bool, groupThread);
        QFETCH(QString, gates);
        QFETCH(QString, replyLabel);
        QFETCH(QString, pagesLabel);

        const AppCapabilities caps(capabilities);
        const ConversationThread thread
            = ConversationThread::fromJson(QJsonObject{{"conversation_id", "2"}, {"multiple_recipients", groupThread}});
        const ConversationActionGates g = ConversationActionGates::of(caps, thread);
        const auto bit = [](bool on) { return on ? QLatin1Char('1') : QLatin1Char('0'); };
        // Joins the gates in the order given at the table's column, so a failure shows at once
        // which digit differs. The two orders have to be changed together.
        const QString shown = QString() + bit(g.reply) + bit(g.pin) + bit(g.unpin) + bit(g.groupMembers)
            + bit(g.pagesInbox) + bit(g.storyManager);
        QCOMPARE(shown, gates);
        // No thread: no group members action.
        QVERIFY(!ConversationActionGates::of(caps, std::nullopt).groupMembers);

        const QVariantMap labels = HomeShellState::actionLabelsFor(caps);
        // A QVariantMap keeps its keys sorted, so the expected list is alphabetical. Comparing all
        // the keys also catches a label that was added or lost.
        QCOMPARE(labels.keys(), (QStringList{"archive", "group", "pages", "pin", "reply", "unpin"}));
        QCOMPARE(labels.value("reply").toString(), replyLabel);
        QCOMPARE(labels.value("pages").toString(), pagesLabel);
        // No row sends a label for unpin, so this one is the translation every time.
        QCOMPARE(labels.value("unpin").toString(), QStringLiteral("Unpin message"));
    }

    // The list's next page: near the end, after a frame that changed rows or
    // flags (also when the list does not scroll), never while one loads or
    // when there is no more; a page that added nothing waits for the member
    // or a reload.
    void pagerAsksForTheNextPage()
    {
        // The test plays the list view: it feeds in the counts and flags, answers the request for
        // a check by calling frameChecked itself, and counts the loadMore signals.
        ListPager pager;
        QSignalSpy asked(&pager, &ListPager::loadMore);
        QSignalSpy checks(&pager, &ListPager::checkAfterFrame);
        pager.setShownCount(3);
        pager.setLoadedCount(3);
        pager.setHasMore(true);
        // The setters only ask for a check after the next frame, because the list's extent is not
        // known until the new rows have been laid out.
        QVERIFY(!checks.isEmpty());

        // A short first page: the list does not scroll.
        pager.frameChecked(0, false);
        QCOMPARE(asked.size(), 1);
        pager.setLoadingMore(true);
        pager.frameChecked(0, false); // never while one loads
        pager.positionChanged(0, true);
        QCOMPARE(asked.size(), 1);
        // The count has to grow before loading ends. The pager judges a page by whether rows were
        // added when loading stops, so the other order would look like a page that brought
        // nothing.
        pager.setLoadedCount(23);
        pager.setShownCount(23);
        pager.setLoadingMore(false);
        // The page filled the list: only near the end.
        pager.frameChecked(500, true);
        QCOMPARE(asked.size(), 1);
        // Near the end a position change asks for a page even when the member did not cause it, as
        // long as the pager is not stalled.
        pager.positionChanged(219, false);
        QCOMPARE(asked.size(), 2);

        // That page fails: no automatic retry, not after a frame, not on a
        // position change the member did not make.
        pager.setLoadingMore(true);
        // Loading ends with the loaded count still at 23. That is all the pager sees of a failure,
        // and it is enough to stall it.
        pager.setLoadingMore(false);
        QVERIFY(pager.stalled());
        pager.frameChecked(0, false);
        pager.positionChanged(10, false);
        QCOMPARE(asked.size(), 2);
        // The member scrolls: asked again.
        pager.positionChanged(10, true);
        QCOMPARE(asked.size(), 3);

        // A page of known rows while has-more stays true: stops too, until
        // the list reloads.
        pager.setLoadingMore(true);
        pager.setLoadingMore(false);
        QVERIFY(pager.stalled());
        pager.frameChecked(0, false);
        QCOMPARE(asked.size(), 3);
        // A reload lifts the stall, since the list starts afresh, but no page is asked for until
        // the reload is over.
        pager.setReloading(true);
        pager.frameChecked(0, false); // not during the reload
        QCOMPARE(asked.size(), 3);
        pager.setReloading(false);
        QVERIFY(!pager.stalled());
        pager.frameChecked(0, false);
        QCOMPARE(asked.size(), 4);

        // No more: nothing, whatever the position.
        pager.setLoadingMore(true);
        // The count grows to 30, so this page does not stall the pager. What holds back the calls
        // below is has-more being false, and even a scroll by the member does not override that.
        pager.setLoadedCount(30);
        pager.setHasMore(false);
        pager.setLoadingMore(false);
        pager.positionChanged(0, true);
        pager.frameChecked(0, false);
        QCOMPARE(asked.size(), 4);
    }
};

// The moc output is included after this line because the Q_OBJECT class is defined in a .cpp file;
// without it the class would have no meta-object and QtTest could not find its slots.
PARLOHAUS_TEST(WorkspaceRulesTest)

#include "WorkspaceRulesTest.moc"
