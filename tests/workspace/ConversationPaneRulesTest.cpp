// The conversation pane's and the composer's rules on their own: the header
// by width, presence and status, the menu's entries, the composer's enabling
// and hint, where an emoji goes, playback times, the visible stickers, the
// chip bar's scrolling, the emoji table and the media library's rows.
#include "workspace/ConversationPaneRules.h"
#include "chat/state/MediaLibraryPickerState.h"
#include "i18n/AppTranslations.h"
#include "support/TestSupport.h"
#include "workspace/ComposerRules.h"
#include "workspace/EmojiCatalog.h"
#include "workspace/WorkspaceRules.h"

#include <QJsonDocument>

#include <cmath>
#include <limits>

namespace {

// Starts from a one-to-one thread with Bruno that can be written to and lays the given fields over
// it, so each test row names only what differs from that. An empty object gives the plain open
// thread.
ConversationThread threadOf(const QJsonObject &fields)
{
    QJsonObject json{
        {"conversation_id", "7"}, {"name", "Bruno Okafor"}, {"user_id", "1002"}, {"can_send_messages", true}};
    // insert replaces a key that is already there, so the given fields have to come after the
    // defaults. {"user_id", "  "} really blanks the peer id of 1002 this way.
    for (auto it = fields.begin(); it != fields.end(); ++it)
        json.insert(it.key(), it.value());
    return ConversationThread::fromJson(json);
}

// Test JSON is written with single quotes (moc misreads raw string literals
// that hold "//"), and read with every ' as ".
QJsonObject object(const char *json)
{
    // Every single quote is swapped, so a test value cannot hold an apostrophe. No parse error is
    // reported: JSON that doesn't parse comes back as an empty object, and the test then sees
    // missing fields.
    return QJsonDocument::fromJson(QByteArray(json).replace('\'', '"')).object();
}

// The id is the same for every sticker made here, which is enough while the rules look at one
// sticker at a time. A test that puts several into one list would need different ids.
ChatSticker sticker(const char *title, const char *packName, const char *packSlug)
{
    return ChatSticker::fromJson(QJsonObject{{"id", 1}, {"title", title}, {"pack_name", packName},
        {"pack_slug", packSlug}, {"image", "https://site.test/s.png"}});
}

} // namespace

// Qt Test calls a slot ending in _data first to fill its table, then runs the slot of the same
// name once per row. QFETCH and QTEST find a column by its name and type, so renaming a column or
// changing its type has to be done in both slots. The order of values in a row follows the order
// of the addColumn calls.
class ConversationPaneRulesTest : public QObject
{
    Q_OBJECT

private slots:
    // Many expected texts below are English literals, such as "Online" or "Unarchive
    // conversation", so the language is fixed before any test runs. No test here changes it
    // afterwards.
    void initTestCase() { switchUiLocale(AppLocale{QStringLiteral("en"), QString()}); }

    // The rows stand in pairs on both sides of each limit, and the limit itself belongs to the
    // wider layout. The avatar appears at 340, the actions at 440, the larger avatar with its
    // wider gap at 560, and the wider general gap at 620. At 559 the avatar is 38 with a gap of 9,
    // at 560 it is 44 with 12.
    void headerByWidth_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<bool>("avatar");
        QTest::addColumn<int>("avatarSize");
        QTest::addColumn<int>("avatarGap");
        QTest::addColumn<bool>("actions");
        QTest::addColumn<int>("gap");
        // The avatar's size and gap are filled in even when the avatar is hidden, so they must not
        // be read as a sign that it shows.
        QTest::newRow("339") << 339.0 << false << 38 << 9 << false << 6;
        QTest::newRow("340") << 340.0 << true << 38 << 9 << false << 6;
        QTest::newRow("439") << 439.0 << true << 38 << 9 << false << 6;
        QTest::newRow("440") << 440.0 << true << 38 << 9 << true << 6;
        QTest::newRow("559") << 559.0 << true << 38 << 9 << true << 6;
        QTest::newRow("560") << 560.0 << true << 44 << 12 << true << 6;
        QTest::newRow("619") << 619.0 << true << 44 << 12 << true << 6;
        QTest::newRow("620") << 620.0 << true << 44 << 12 << true << 8;
    }
    void headerByWidth()
    {
        QFETCH(double, width);
        const PaneRules::HeaderLayout layout = PaneRules::headerLayout(width);
        QTEST(layout.avatar, "avatar");
        QTEST(layout.avatarSize, "avatarSize");
        QTEST(layout.avatarGap, "avatarGap");
        QTEST(layout.actions, "actions");
        QTEST(layout.gap, "gap");
    }

    // For a one-to-one thread the first that applies wins: online, the "ago" text, the last-seen
    // text, then "Offline". Texts are trimmed, and one that is blank after trimming is passed
    // over.
    void presenceAndStatus_data()
    {
        QTest::addColumn<QJsonObject>("fields");
        QTest::addColumn<bool>("direct");
        QTest::addColumn<QString>("presence");
        QTest::addColumn<QString>("status");
        // The online flag is set here on purpose: a group keeps its fixed label whatever a user's
        // presence says.
        const QJsonObject group{{"multiple_recipients", true}, {"user_id", ""}, {"user_is_online", true}};
        QTest::newRow("group") << group << false << "Group conversation"
                               << "Group conversation";
        // Typing changes the status line but not the presence label. This thread keeps the default
        // peer id of 1002, so the multiple_recipients flag alone is enough to make it not direct.
        QTest::newRow("group typing") << QJsonObject{{"multiple_recipients", true}, {"typing_name_list", "Bruno"}}
                                      << false << "Group conversation"
                                      << "Bruno is typing…";
        QTest::newRow("online") << QJsonObject{{"user_is_online", true}, {"user_last_seen_ago", "2 hours ago"}} << true
                                << "Online"
                                << "Online";
        QTest::newRow("last seen ago, trimmed")
            << QJsonObject{{"user_last_seen_ago", " 2 hours ago "}, {"user_last_seen", "2024-05-04"}} << true
            << "2 hours ago"
            << "2 hours ago";
        QTest::newRow("last seen") << QJsonObject{{"user_last_seen_ago", "  "}, {"user_last_seen", " 2024-05-04 "}}
                                   << true << "2024-05-04"
                                   << "2024-05-04";
        QTest::newRow("offline") << QJsonObject{{"user_last_seen_ago", ""}, {"user_last_seen", ""}} << true << "Offline"
                                 << "Offline";
        // A peer id of spaces counts as no id, so the thread is not direct. It still isn't
        // labelled as a group: the label follows the multiple_recipients flag and not the missing
        // peer.
        QTest::newRow("no peer id") << QJsonObject{{"user_id", "  "}} << false << "Offline"
                                    << "Offline";
    }
    void presenceAndStatus()
    {
        QFETCH(QJsonObject, fields);
        const ConversationThread t = threadOf(fields);
        QTEST(PaneRules::isDirectConversation(t), "direct");
        QTEST(PaneRules::presenceLabel(t), "presence");
        QTEST(PaneRules::statusLine(t), "status");
    }

    void withoutAThread()
    {
        QCOMPARE(PaneRules::statusLine(std::nullopt), QString());
        QCOMPARE(PaneRules::headerTitle(std::nullopt), QStringLiteral("Select a conversation"));
        QCOMPARE(PaneRules::avatarName(std::nullopt, QStringLiteral("Parlohaus")), QStringLiteral("Parlohaus"));
        QCOMPARE(PaneRules::seenLine(std::nullopt), QString());
        // The other arguments here and in the next check are those that would allow the button for
        // an open thread, so the missing thread is the only cause for the refusal.
        QVERIFY(!PaneRules::pinEnabled(std::nullopt, false));
        QVERIFY(!PaneRules::callEnabled(std::nullopt, false, true));
        // A blank error is no error: the "no conversation" texts show.
        QCOMPARE(PaneRules::emptyPaneTexts(QStringLiteral("   ")).first(), translate("no_conversation_selected"));
        // A real error is trimmed and becomes the second text, under a title of its own.
        QCOMPARE(PaneRules::emptyPaneTexts(QStringLiteral(" Offline. ")),
            QStringList({QStringLiteral("Unable to load workspace"), QStringLiteral("Offline.")}));
    }

    void headerButtons()
    {
        const ConversationThread blocked = threadOf({{"is_blocked", true}});
        // A blocked thread keeps its pin button and loses both calls.
        QVERIFY(PaneRules::pinEnabled(blocked, false));
        QVERIFY(!PaneRules::callEnabled(blocked, false, true));
        const ConversationThread open = threadOf({});
        QVERIFY(PaneRules::callEnabled(open, false, true));
        QVERIFY(!PaneRules::callEnabled(open, true, true)); // a call is starting
        QVERIFY(!PaneRules::callEnabled(open, false, false)); // no calls subsystem
        // The second argument alone turns the pin button off; the same thread with false there
        // would keep it, as the blocked one above does.
        QVERIFY(!PaneRules::pinEnabled(open, true));
        // A conversation id of one space counts as none, so there is nothing to pin.
        QVERIFY(!PaneRules::pinEnabled(threadOf({{"conversation_id", " "}}), false));
        QCOMPARE(PaneRules::seenLine(threadOf({{"seen_name_list", "Bruno, Chiara"}})),
            QStringLiteral("Seen by Bruno, Chiara"));
    }

    void editBannerShowsPreviewForBlankText()
    {
        const ChatMessage text = ChatMessage::fromJson(object("{'message_id':'1','message':'hello'}"));
        QCOMPARE(PaneRules::editBannerText(text), QStringLiteral("hello"));
        // The text is two spaces and the message carries a picture, so the banner has to fall back
        // to the preview, and the preview has something to say.
        const ChatMessage blank = ChatMessage::fromJson(
            object("{'message_id':'2','message':'  ','message_type':'image','image':'https://s.test/a.png'}"));
        QCOMPARE(PaneRules::editBannerText(blank), blank.previewText());
        // Without this check the comparison above would also hold if both texts were blank.
        QVERIFY(!blank.previewText().trimmed().isEmpty());
    }

    // The limit is exclusive: 239 loads and 240 does not. A negative distance, as when the list is
    // pulled past its top, still loads.
    void olderPageAtTheTop_data()
    {
        QTest::addColumn<bool>("hasOlder");
        QTest::addColumn<bool>("loadingOlder");
        QTest::addColumn<double>("distance");
        QTest::addColumn<bool>("load");
        QTest::newRow("239") << true << false << 239.0 << true;
        QTest::newRow("240") << true << false << 240.0 << false;
        QTest::newRow("overscroll") << true << false << -30.0 << true;
        // The distance is as small as in a list resting at its top, so only the flag holds the
        // request back. Without that a list at the top would ask again while the first answer is
        // still on its way.
        QTest::newRow("loading") << true << true << 0.0 << false;
        QTest::newRow("no more") << false << false << 0.0 << false;
    }
    void olderPageAtTheTop()
    {
        QFETCH(bool, hasOlder);
        QFETCH(bool, loadingOlder);
        QFETCH(double, distance);
        QTEST(PaneRules::shouldLoadOlder(hasOlder, loadingOlder, distance), "load");
    }

    void menuEntries()
    {
        // Keeps the order of the entries, so one comparison checks both which entries are there
        // and where they stand.
        const auto actions = [](const QVariantList &entries) {
            QList<int> out;
            for (const QVariant &e : entries)
                out.append(e.toMap().value("action").toInt());
            return out;
        };
        // Gives an empty map when the action isn't in the menu, and "enabled" then reads as false.
        // A check that an entry is disabled therefore needs another one showing that the entry
        // exists.
        const auto entry = [](const QVariantList &entries, MenuRules::Action action) {
            for (const QVariant &e : entries) {
                if (e.toMap().value("action").toInt() == int(action))
                    return e.toMap();
            }
            return QVariantMap();
        };
        using A = MenuRules::Action;
        // No thread, no dialogs: the button cannot open.
        QVERIFY(!MenuRules::canOpen(false, {}));
        // No thread with the pages inbox: it opens, the actions are disabled.
        QVERIFY(MenuRules::canOpen(false, {false, true, false}));
        // The trio in the second argument switches the dialog entries in the order group, pages,
        // stories, so {false, true, false} leaves only pages. The thread's own entries follow them
        // even when there is no thread.
        const QVariantList noThread = MenuRules::entries(std::nullopt, {false, true, false}, {}, false, false, false);
        QCOMPARE(actions(noThread),
            QList<int>({int(A::pages), int(A::contactInfo), int(A::togglePin), int(A::toggleArchive), int(A::remove)}));
        QCOMPARE(entry(noThread, A::togglePin).value("label").toString(), translate("pin_conversation"));
        QCOMPARE(entry(noThread, A::toggleArchive).value("label").toString(), QStringLiteral("Archive conversation"));
        QVERIFY(!entry(noThread, A::togglePin).value("enabled").toBool());
        QVERIFY(entry(noThread, A::remove).value("divider").toBool());

        // While archiving runs, all three are disabled and archive spins.
        const ConversationThread archived = threadOf({{"is_archived", true}, {"is_pinned", true}});
        const QVariantMap labels{{"group", "Crew"}, {"pages", "Pages"}, {"archive", "Highlights"}};
        // Of the three closing flags only the second, for archiving, is set. It disables all three
        // actions, but only the archive entry reports itself busy.
        const QVariantList busy = MenuRules::entries(archived, {true, true, true}, labels, false, true, false);
        QCOMPARE(actions(busy).mid(0, 3), QList<int>({int(A::group), int(A::pages), int(A::stories)}));
        // The story manager takes the server's "archive" label.
        QCOMPARE(entry(busy, A::stories).value("label").toString(), QStringLiteral("Highlights"));
        // The server's "archive" label belongs to the stories entry alone. The thread's archive
        // entry keeps its own text and turns to "Unarchive" because the thread is already
        // archived.
        QCOMPARE(entry(busy, A::toggleArchive).value("label").toString(), QStringLiteral("Unarchive conversation"));
        QCOMPARE(entry(busy, A::togglePin).value("label").toString(), translate("unpin_conversation"));
        for (A a : {A::togglePin, A::toggleArchive, A::remove})
            QVERIFY(!entry(busy, a).value("enabled").toBool());
        QVERIFY(entry(busy, A::toggleArchive).value("busy").toBool());
        QVERIFY(!entry(busy, A::togglePin).value("busy").toBool());
        // Without a label the menu's own keys apply.
        const QVariantList plain = MenuRules::entries(archived, {true, false, true}, {}, false, false, false);
        QCOMPARE(entry(plain, A::group).value("label").toString(), translate("desktop_group_members"));
        QCOMPARE(entry(plain, A::stories).value("label").toString(), translate("desktop_story_archive"));
        // The same thread with no flag set gets its remove entry back, which shows that the
        // running archive was what disabled it above.
        QVERIFY(entry(plain, A::remove).value("enabled").toBool());
        // A contact not yet written to has no conversation id.
        QVERIFY(!MenuRules::actionsEnabled(threadOf({{"conversation_id", ""}}), false, false, false));
    }

    // Three answers are told apart. The input closes without a thread, when can_send_messages is
    // false, and during sending, uploading or recording. The actions close without a thread, when
    // blocked, and during sending or uploading. The send button stays filled for any thread that
    // isn't blocked. For the hint a block comes first, then editing, then recording, then the
    // usual prompt.
    void composerTable_data()
    {
        QTest::addColumn<QJsonObject>("fields"); // "none" for no thread
        QTest::addColumn<bool>("editing");
        QTest::addColumn<bool>("sending");
        QTest::addColumn<bool>("uploading");
        QTest::addColumn<bool>("recording");
        QTest::addColumn<bool>("input");
        QTest::addColumn<bool>("actions");
        QTest::addColumn<bool>("filled");
        QTest::addColumn<QString>("hint");
        const QString write = translate("write_message");
        const QJsonObject open;
        // This one also sets can_send_messages to false, while byThem keeps the default of true.
        // That is why the input is closed in the first case and open in the second.
        const QJsonObject byMe{{"is_blocked", true}, {"blocked_by_me", true}, {"can_send_messages", false}};
        const QJsonObject byThem{{"is_blocked", true}, {"blocked_me", true}};
        const QJsonObject blocked{{"is_blocked", true}};
        const QJsonObject cannotSend{{"can_send_messages", false}};
        const QString unavailable = QStringLiteral("Messaging unavailable");
        QTest::newRow("no thread") << QJsonObject{{"none", true}} << false << false << false << false << false << false
                                   << false << translate("select_conversation_first");
        QTest::newRow("open") << open << false << false << false << false << true << true << true << write;
        QTest::newRow("blocked by me") << byMe << false << false << false << false << false << false << false
                                       << "You blocked this user. Unblock them to send messages.";
        // The input may be open while the actions and the filled send button are off, so none of
        // these answers can be worked out from another.
        QTest::newRow("blocked me") << byThem << false << false << false << false << true << false << false
                                    << "This user is unavailable for messaging.";
        QTest::newRow("blocked, no side")
            << blocked << false << false << false << false << true << false << false << unavailable;
        QTest::newRow("blocked, sending")
            << blocked << false << true << false << false << false << false << false << unavailable;
        QTest::newRow("blocked, uploading")
            << blocked << false << false << true << false << false << false << false << unavailable;
        QTest::newRow("blocked, recording")
            << blocked << false << false << false << true << false << false << false << unavailable;
        QTest::newRow("blocked, editing")
            << blocked << true << false << false << false << true << false << false << unavailable;
        // The opposite split: can_send_messages closes the input only, and neither the actions nor
        // the hint follow it.
        QTest::newRow("cannot send") << cannotSend << false << false << false << false << false << true << true
                                     << write;
        QTest::newRow("sending") << open << false << true << false << false << false << false << true << write;
        QTest::newRow("uploading") << open << false << false << true << false << false << false << true << write;
        // The actions have to stay on during a recording, as the hint tells the member to tap the
        // microphone again to send.
        QTest::newRow("recording") << open << false << false << false << true << false << true << true
                                   << "Recording voice note... tap mic again to send";
        // Both states are set to fix their order: the hint speaks of the edit, while the recording
        // still closes the input.
        QTest::newRow("editing and recording")
            << open << true << false << false << true << false << true << true << "Edit your message";
        QTest::newRow("editing") << open << true << false << false << false << true << true << true
                                 << "Edit your message";
    }
    void composerTable()
    {
        QFETCH(QJsonObject, fields);
        ComposerRules::Inputs in;
        // A JSON column can't hold "no thread", so the row with the "none" key leaves the optional
        // empty; the other rows build a thread.
        if (!fields.contains("none"))
            in.thread = threadOf(fields);
        QFETCH(bool, editing);
        QFETCH(bool, sending);
        QFETCH(bool, uploading);
        QFETCH(bool, recording);
        in.editing = editing;
        in.sending = sending;
        in.uploading = uploading;
        in.recording = recording;
        QTEST(ComposerRules::inputEnabled(in), "input");
        QTEST(ComposerRules::actionsEnabled(in), "actions");
        QTEST(ComposerRules::sendFilled(in), "filled");
        QTEST(ComposerRules::hint(in), "hint");
    }

    // Positions and carets count UTF-16 units, not visible characters. The new caret is the place
    // of insertion plus the emoji's length: at 1 with a two-unit emoji it lands on 3.
    void insertEmoji_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("offset"); // -1: none remembered
        QTest::addColumn<QString>("emoji");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("caret");
        const QString smile = QStringLiteral("😀"); // two UTF-16 units
        QTest::newRow("caret in the middle") << "ab" << 1 << 1 << -1 << smile << "a😀b" << 3;
        // The selection says 0, but the remembered offset of 3 wins, so the second emoji follows
        // the first instead of jumping to the front. Its two units move the caret to 5.
        QTest::newRow("second after the first") << "a😀b" << 0 << 0 << 3 << "👍"
                                                << "a😀👍b" << 5;
        QTest::newRow("no selection: appended") << "hi" << -1 << -1 << -1 << smile << "hi😀" << 4;
        QTest::newRow("a range is replaced") << "hello world" << 6 << 11 << -1 << smile << "hello 😀" << 8;
        // The ends are put in order first: 11 and 6 replace the same range as 6 and 11, and the
        // caret lands on 6 + 2 = 8.
        QTest::newRow("a backwards range") << "hello world" << 11 << 6 << -1 << smile << "hello 😀" << 8;
        // The end of 9 is pulled back to the text's length of 2, so only the "b" is replaced.
        QTest::newRow("ends past the text are clamped") << "ab" << 1 << 9 << -1 << smile << "a😀" << 3;
        // Unlike a selection end, an offset that is too large isn't clamped: 5 is past the length
        // of 2, so the selection at 0 decides.
        QTest::newRow("an offset past the text is ignored") << "ab" << 0 << 0 << 5 << smile << "😀ab" << 2;
        // An offset equal to the text's length is still valid. The selected "bc" stays, because
        // with a valid offset nothing is replaced.
        QTest::newRow("the offset wins over a selection") << "abcd" << 1 << 3 << 4 << smile << "abcd😀" << 6;
        // The flag takes four units, two surrogate pairs, so the caret goes from 3 to 7.
        QTest::newRow("a surrogate pair stays whole") << "x😀y" << 3 << 3 << -1 << "🇩🇪"
                                                      << "x😀🇩🇪y" << 7;
        QTest::newRow("empty emoji changes nothing") << "ab" << 1 << 1 << -1 << ""
                                                     << "ab" << 1;
    }
    void insertEmoji()
    {
        QFETCH(QString, text);
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(int, offset);
        QFETCH(QString, emoji);
        // The table's -1 has to become an empty optional here, as the rule knows "none remembered"
        // only in that form.
        const ComposerRules::EmojiInsert out = ComposerRules::insertEmoji(
            text, start, end, offset < 0 ? std::nullopt : std::optional<int>(offset), emoji);
        QTEST(out.text, "result");
        QTEST(out.caret, "caret");
    }

    // Minutes run on past 59 and never turn into hours: 3725 s is 62 × 60 + 5, so "62:05". Part
    // seconds are cut off, not rounded, and negative times show as zero. The qint64 casts are
    // needed because a row's values must have exactly the column's type.
    void playbackTime_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "00:00";
        QTest::newRow("9 s") << qint64(9000) << "00:09";
        QTest::newRow("partial second") << qint64(9999) << "00:09";
        QTest::newRow("61 s") << qint64(61000) << "01:01";
        QTest::newRow("3725 s") << qint64(3725000) << "62:05";
        QTest::newRow("75 min 3 s") << qint64(4503000) << "75:03";
        QTest::newRow("negative") << qint64(-5000) << "00:00";
    }
    void playbackTime()
    {
        QFETCH(qint64, ms);
        QTEST(WorkspaceText::formatPlaybackTime(ms), "text");
    }

    // From 430 on, the first argument gives 390 and 46; at 429 the first value is the argument
    // itself and the last is 0. The middle values fit 54 percent of the second argument held
    // between 330 and 470: 700 gives 378, while 1000 would give 540 and 400 would give 216.
    void panelGeometry()
    {
        QCOMPARE(ComposerRules::panelGeometry(430, 1000), (ComposerRules::PanelGeometry{390, 470, 46}));
        QCOMPARE(ComposerRules::panelGeometry(429, 700), (ComposerRules::PanelGeometry{429, 378, 0}));
        QCOMPARE(ComposerRules::panelGeometry(800, 400), (ComposerRules::PanelGeometry{390, 330, 46}));
    }

    // A sticker shows when it passes both the pack and the query. The pack is trimmed and must
    // equal the slug, capitals included. The query is trimmed, ignores case and may match a part
    // of the title or the pack's name. Blank values let everything through.
    void visibleStickers_data()
    {
        QTest::addColumn<QString>("pack");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("wave"); // "Wave" of "Harbour" (harbour)
        QTest::addColumn<bool>("coffee"); // "Coffee" of "Café" (cafe)
        QTest::addColumn<bool>("loose"); // "Star" without a pack
        QTest::newRow("all") << ""
                             << "" << true << true << true;
        QTest::newRow("spaces match all") << "  "
                                          << "   " << true << true << true;
        // Once a pack is chosen, a sticker without a pack is hidden.
        QTest::newRow("one pack") << "cafe"
                                  << "" << false << true << false;
        QTest::newRow("pack slug trimmed") << " cafe "
                                           << "" << false << true << false;
        QTest::newRow("pack slug exact") << "Cafe"
                                         << "" << false << false << false;
        QTest::newRow("upper-case title query") << ""
                                                << "WAV" << true << false << false;
        QTest::newRow("pack name") << ""
                                   << "café" << false << true << false;
        QTest::newRow("pack slug") << ""
                                   << " harb " << true << false << false;
        // "co" finds Coffee, but that is in another pack, and Wave is in the pack but doesn't
        // match. Each fails one of the two conditions, so nothing shows.
        QTest::newRow("pack and query") << "harbour"
                                        << "co" << false << false << false;
    }
    void visibleStickers()
    {
        QFETCH(QString, pack);
        QFETCH(QString, query);
        QTEST(ComposerRules::stickerVisible(sticker("Wave", "Harbour", "harbour"), pack, query), "wave");
        QTEST(ComposerRules::stickerVisible(sticker("Coffee", "Café", "cafe"), pack, query), "coffee");
        QTEST(ComposerRules::stickerVisible(sticker("Star", "", ""), pack, query), "loose");
    }

    void chipBarScrolling()
    {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // A mouse wheel: the vertical turn moves the bar when it is larger.
        QCOMPARE(ComposerRules::chipBarWheelDelta(0, 60), std::optional<double>(60));
        QCOMPARE(ComposerRules::chipBarWheelDelta(40, 10), std::nullopt);
        // Equal turns give none: the vertical one has to be strictly larger.
        QCOMPARE(ComposerRules::chipBarWheelDelta(30, 30), std::nullopt);
        // A comparison with NaN is false in C++, so a plain "vertical is larger" test would refuse
        // this turn. The rule has to let it through.
        QVERIFY(ComposerRules::chipBarWheelDelta(nan, 5).has_value());
        // A trackpad: the larger of the two.
        QCOMPARE(ComposerRules::chipBarPanDelta(-25, 4), -25.0);
        QCOMPARE(ComposerRules::chipBarPanDelta(3, 12), 12.0);
        // Clamped to the extents; no move is none.
        QCOMPARE(ComposerRules::chipBarScrollTarget(10, 60, 0, 50), std::optional<double>(50));
        // 10 - 60 is -50, which is held at the lower end of 0.
        QCOMPARE(ComposerRules::chipBarScrollTarget(10, -60, 0, 50), std::optional<double>(0));
        // 50 + 20 is clamped back to 50, where the bar already is, so the result is none and not a
        // scroll to the same place.
        QCOMPARE(ComposerRules::chipBarScrollTarget(50, 20, 0, 50), std::nullopt);
        QCOMPARE(ComposerRules::chipBarScrollTarget(10, 0, 0, 50), std::nullopt);
        // A NaN turn must end here; clamping it could otherwise hand the view a position that is
        // not a number.
        QCOMPARE(ComposerRules::chipBarScrollTarget(10, nan, 0, 50), std::nullopt);
        // A bar shorter than its view does not move.
        QCOMPARE(ComposerRules::chipBarScrollTarget(0, 30, 0, -20), std::nullopt);
    }

    void emojiPicker()
    {
        // Made from Unicode's list: every category but recent has entries;
        // skin-tone variants and components are left out.
        QList<int> perCategory(emojiCategoryCount, 0);
        for (const EmojiEntry &e : ::emojiTable()) {
            // Category 0 is the recent list, which is filled through setRecent, so no entry of the
            // table may claim it. The upper bound also keeps the index into perCategory valid.
            QVERIFY(e.category > 0 && e.category < emojiCategoryCount);
            ++perCategory[e.category];
            const QString text = QString::fromUtf8(reinterpret_cast<const char *>(e.emoji));
            // U+1F3FB is the first of Unicode's five skin-tone modifiers and stands here for all
            // of them. Finding it would mean that a variant or the bare modifier had come into the
            // table.
            QVERIFY2(!text.contains(QStringView(u"\U0001F3FB")), qPrintable(text));
        }
        QCOMPARE(perCategory.at(0), 0);
        for (int c = 1; c < emojiCategoryCount; ++c)
            QVERIFY2(perCategory.at(c) > 10, qPrintable(QString::number(c)));

        EmojiPickerModel model;
        model.setCategory(1);
        QCOMPARE(model.emojiAt(0), QStringLiteral("😀"));
        // The capitals show that the search ignores case. A single row also confirms that the
        // skin-tone variants are left out, since their names begin with the same words.
        model.setSearchText(QStringLiteral("THUMBS UP"));
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.emojiAt(0), QStringLiteral("👍"));
        // The search is cleared before the category changes, so that the row counts below depend
        // on the recent list alone.
        model.setSearchText(QString());
        model.setCategory(0);
        QCOMPARE(model.rowCount(), 0);
        // The recent category is already chosen, and the model must take up the new list without
        // setCategory being called again.
        model.setRecent({QStringLiteral("👍"), QStringLiteral("😀")});
        QCOMPARE(model.rowCount(), 2);

        // The recent list: newest first, no repeats, at most 28.
        QStringList recent;
        // Adds "0" to "29", two more than the limit of 28, so the two oldest, "0" and "1", fall
        // out.
        for (int i = 0; i < 30; ++i)
            recent = withRecentEmoji(recent, QString::number(i));
        QCOMPARE(recent.size(), recentEmojiLimit);
        QCOMPARE(recent.first(), QStringLiteral("29"));
        // "20" is already in the list, so it moves to the front instead of being added twice, and
        // no other entry is pushed out.
        recent = withRecentEmoji(recent, QStringLiteral("20"));
        QCOMPARE(recent.first(), QStringLiteral("20"));
        QCOMPARE(recent.count(QStringLiteral("20")), 1);
        QCOMPARE(recent.size(), recentEmojiLimit);
    }

    // A row's picture is the cover before the preview, and the preview before the image. The
    // address is kept as it came even when it isn't to be shown, so callers have to ask
    // showsPicture and not whether the address is empty. A title falls back to the name, then to
    // "GIF".
    void mediaLibraryRows_data()
    {
        QTest::addColumn<QByteArray>("item");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<bool>("shows");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("gif") << QByteArray("{'title':'Hello','preview':'https://s.test/h.gif','image':'x'}")
                             << "https://s.test/h.gif" << true << "Hello"
                             << "";
        QTest::newRow("cover first") << QByteArray("{'cover':'http://s.test/c.jpg','preview':'https://p'}")
                                     << "http://s.test/c.jpg" << true << "GIF"
                                     << "";
        QTest::newRow("relative cover: music note")
            << QByteArray("{'cover':'/covers/a.jpg','name':'Tide','artist':'Ada'}") << "/covers/a.jpg" << false
            << "Tide"
            << "Ada";
        QTest::newRow("not http(s)") << QByteArray("{'artwork':'file:///etc/passwd','title':'X'}")
                                     << "file:///etc/passwd" << false << "X"
                                     << "";
        // The whole scheme has to match: a test for text beginning with "http" would accept this
        // address too.
        QTest::newRow("begins with http only")
            << QByteArray("{'image':'httpx://s.test/a.png'}") << "httpx://s.test/a.png" << false << "GIF"
            << "";
        // QJsonValue::toString gives an empty text for a number, so the row has to convert numbers
        // itself to arrive at "42" and "7".
        QTest::newRow("numbers as text") << QByteArray("{'title':42,'artist':7}") << "" << false << "42"
                                         << "7";
        QTest::newRow("nothing") << QByteArray("{}") << "" << false << "GIF"
                                 << "";
    }
    void mediaLibraryRows()
    {
        QFETCH(QByteArray, item);
        const MediaLibraryRow row = MediaLibraryRow::of(object(item.constData()));
        QTEST(row.pictureUrl, "picture");
        QTEST(row.showsPicture, "shows");
        QTEST(row.title, "title");
        QTEST(row.subtitle, "subtitle");
    }

    void fileDialogs()
    {
        QCOMPARE(WorkspaceText::fileNameFilters(ChatFileType::gif), QStringList({"GIF images (*.gif)"}));
        QVERIFY(WorkspaceText::fileNameFilters(ChatFileType::image).first().contains("*.png"));
        QVERIFY(WorkspaceText::fileNameFilters(ChatFileType::video).first().contains("*.mp4"));
        QCOMPARE(WorkspaceText::fileNameFilters(ChatFileType::any), QStringList({"All files (*)"}));
        // Only local files come back, as plain paths with the space unescaped; the https address
        // is dropped without an error.
        QCOMPARE(WorkspaceText::localPaths({QUrl::fromLocalFile("/tmp/a b.png"), QUrl("https://s.test/x.png")}),
            QStringList({"/tmp/a b.png"}));
    }
};

PARLOHAUS_TEST(ConversationPaneRulesTest)
#include "ConversationPaneRulesTest.moc"
