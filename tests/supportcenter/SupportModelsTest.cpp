/*
 * Checks how the support code turns loosely typed server JSON into tickets, replies, users, pages
 * and flags, and how it then builds request URLs, picks display text and updates its list model.
 * Many checks are Qt Test tables: a slot ending in _data declares columns and rows, and the slot
 * with the same name runs once per row and fetches the columns by name. JSON literals pass through
 * the small helpers at the top before they reach the code under test. The URL checks need an
 * ApiRuntimeConfig installed first through installSite; that configuration is shared static state
 * and is cleared after the last test.
 */
#include "core/ApiConfig.h"
#include "core/ApiTransport.h"
#include "core/AppException.h"
#include "core/AppPalette.h"
#include "i18n/AppTranslations.h"
#include "support/SupportJson.h"
#include "support/SupportRules.h"
#include "support/SupportService.h"
#include "support/SupportTicketListModel.h"
#include "support/SupportTicketPage.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

#include <cmath>
#include <limits>

namespace {

// A malformed literal, or one whose root is a list, gives an empty object rather than an error, so
// a typo in a test's JSON shows up as missing keys.
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// The root of a QJsonDocument is an object or a list, so a bare scalar is wrapped in a list and
// taken out again. Malformed text leaves that list empty, and at(0) then gives Undefined.
QJsonValue value(const char *json)
{
    return QJsonDocument::fromJson(QByteArray("[") + json + "]").array().at(0);
}

// The page and detail readers take the whole answer and unwrap "data" themselves, so their tests
// must pass this envelope and not the bare data.
QJsonObject answerWith(const QJsonObject &data)
{
    return QJsonObject{{"status", "success"}, {"data", data}};
}

SupportTicket ticket(const char *json)
{
    return SupportTicket::fromJson(parse(json));
}

// Ids run from 1 to count, so they are positive and distinct and no entry can be dropped for a bad
// or repeated id; count 20 gives ids 1 to 20.
QJsonArray numberedTickets(int count)
{
    QJsonArray tickets;
    for (int i = 1; i <= count; ++i)
        tickets.append(QJsonObject{{"id", i}});
    return tickets;
}

} // namespace

// The tolerant readers, the support values built from server answers, the
// answer check and URLs of the service, and the page's display rules.
class SupportModelsTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once after the last test function. It removes the configuration that
    // installSite left behind, so it does not outlive this class.
    void cleanupTestCase() { ApiRuntimeConfig::clear(); }

    // ---- readers ---------------------------------------------------------

    void readText_data()
    {
        // Column names and types must match the QFETCH lines in readText. The link is by name at
        // run time, so a mismatch fails the test run and not the build.
        QTest::addColumn<QJsonValue>("input");
        QTest::addColumn<QString>("expected"); // "<absent>" for none
        // Undefined is what QJsonObject gives for a missing key, while a default-constructed
        // QJsonValue is JSON null. They are different states, so both need a row.
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << "<absent>";
        QTest::newRow("null") << QJsonValue() << "<absent>";
        QTest::newRow("trimmed") << value("\"  hi  \"") << "hi";
        QTest::newRow("blank") << value("\"   \"") << "<absent>";
        // The word null as text counts as absent after trimming and without regard to case, so "
        // NULL " does not become a visible text.
        QTest::newRow("null text in capitals") << value("\" NULL \"") << "<absent>";
        QTest::newRow("number") << value("12") << "12";
        QTest::newRow("real number") << value("2.5") << "2.5";
        QTest::newRow("boolean") << value("false") << "false";
    }

    void readText()
    {
        QFETCH(QJsonValue, input);
        QFETCH(QString, expected);
        // The marker separates an absent value from a present but empty one: if the reader
        // returned an empty string for a blank input, the "blank" row would fail.
        QCOMPARE(readSupportText(input).value_or(QStringLiteral("<absent>")), expected);
    }

    void readInt_data()
    {
        QTest::addColumn<QJsonValue>("input");
        QTest::addColumn<int>("expected");
        QTest::addColumn<bool>("positive"); // readSupportPositiveInt is present
        QTest::newRow("integer") << value("12") << 12 << true;
        QTest::newRow("whole real") << value("12.0") << 12 << true;
        // Halves move away from zero: 2.5 gives 3 and -2.5 gives -3. Plain truncation would give 2
        // and -2.
        QTest::newRow("half rounds away from zero") << value("2.5") << 3 << true;
        QTest::newRow("negative half") << value("-2.5") << -3 << false;
        QTest::newRow("text") << value("\" 42 \"") << 42 << true;
        QTest::newRow("signed text") << value("\"+7\"") << 7 << true;
        // Text must be a whole integer once trimmed. The number 12.0 reads as 12, but the same
        // digits as text, "12.0", read as 0.
        QTest::newRow("real as text") << value("\"12.0\"") << 0 << false;
        QTest::newRow("letters") << value("\"12abc\"") << 0 << false;
        QTest::newRow("boolean") << value("true") << 0 << false;
        QTest::newRow("object") << value("{\"a\":1}") << 0 << false;
        QTest::newRow("null") << QJsonValue() << 0 << false;
        // Zero is a valid integer but not a positive one, so readSupportPositiveInt has no value
        // here. This is what lets an id or page of 0 count as not given.
        QTest::newRow("zero") << value("0") << 0 << false;
        // 1e20 does not fit an int, and converting such a double directly is undefined in C++, so
        // the reader has to test the range first. The result is 0, not the nearest int.
        QTest::newRow("too large") << value("1e20") << 0 << false;
        QTest::newRow("too large as text") << value("\"99999999999\"") << 0 << false;
    }

    void readInt()
    {
        QFETCH(QJsonValue, input);
        QFETCH(int, expected);
        QFETCH(bool, positive);
        // readSupportInt gives 0 both for a real zero and for unreadable input, so 0 alone does
        // not tell a caller which it was.
        QCOMPARE(readSupportInt(input), expected);
        QCOMPARE(readSupportPositiveInt(input).has_value(), positive);
    }

    void readFlag_data()
    {
        QTest::addColumn<QJsonValue>("input");
        // The two columns hold the result for a default of false and of true. Where they are equal
        // the input decided; where they differ, the input was treated as absent and the default
        // came through.
        QTest::addColumn<bool>("withFalse");
        QTest::addColumn<bool>("withTrue");
        QTest::newRow("true") << value("true") << true << true;
        QTest::newRow("false") << value("false") << false << false;
        QTest::newRow("missing gives the default") << QJsonValue(QJsonValue::Undefined) << false << true;
        QTest::newRow("null gives the default") << QJsonValue() << false << true;
        QTest::newRow("blank gives the default") << value("\"  \"") << false << true;
        QTest::newRow("null text gives the default") << value("\"Null\"") << false << true;
        QTest::newRow("one") << value("1") << true << true;
        // Among numbers, being non-zero is not enough: 1 is true, but 2 is false even when the
        // default is true.
        QTest::newRow("two is false") << value("2") << false << false;
        QTest::newRow("yes") << value("\" YES \"") << true << true;
        QTest::newRow("on") << value("\"on\"") << true << true;
        QTest::newRow("zero text") << value("\"0\"") << false << false;
        // Unrecognised text is a definite false and does not fall back to the default, unlike
        // blank text or the word null.
        QTest::newRow("other text") << value("\"maybe\"") << false << false;
    }

    void readFlag()
    {
        QFETCH(QJsonValue, input);
        QFETCH(bool, withFalse);
        QFETCH(bool, withTrue);
        QCOMPARE(readSupportFlag(input, false), withFalse);
        QCOMPARE(readSupportFlag(input, true), withTrue);
    }

    void readMapsAndLists()
    {
        QCOMPARE(readSupportMap(value("[1]")), QJsonObject());
        QCOMPARE(readSupportMap(value("{\"a\":1}")), parse("{\"a\":1}"));
        // Entries that are not objects are skipped and the rest keep their order: six entries here
        // leave two.
        const QList<QJsonObject> entries = readSupportMapList(value("[{\"a\":1}, 2, \"x\", null, [], {\"b\":2}]"));
        QCOMPARE(entries, (QList<QJsonObject>{parse("{\"a\":1}"), parse("{\"b\":2}")}));
        // A single object is not promoted to a list of one.
        QVERIFY(readSupportMapList(value("{\"a\":1}")).isEmpty());
    }

    // ---- values ------------------------------------------------------------

    void users_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("displayName"); // "<none>" without a user
        QTest::newRow("empty object") << "{}"
                                      << "<none>";
        QTest::newRow("not an object") << "\"ada\""
                                       << "<none>";
        // An id of 0 and a blank name both count as absent, which leaves nothing to identify a
        // user, so the result is empty and not a user without a name.
        QTest::newRow("id 0 and blank name") << R"({"id": 0, "username": "  "})"
                                             << "<none>";
        // A picture alone is enough to make a user. With no name to show, displayName falls back
        // to a fixed text.
        QTest::newRow("only a picture") << "{\"picture\": \"https:\/\/x.test\/p.png\"}"
                                        << "Kovrat user";
        QTest::newRow("only an id") << R"({"user_id": "5"})"
                                    << "Kovrat user";
        // The full name is trimmed and goes before the user name; the next row shows that a blank
        // one is passed over.
        QTest::newRow("full name first") << R"({"id": 3, "username": "ada", "fullname": " Ada L "})"
                                         << "Ada L";
        QTest::newRow("user name when the full name is blank") << R"({"user_name": "bruno", "display_name": "  "})"
                                                               << "bruno";
        QTest::newRow("agent id") << R"({"agent_id": 9, "name": "Support"})"
                                  << "Support";
    }

    void users()
    {
        QFETCH(QString, json);
        QFETCH(QString, displayName);
        // The list wrapper lets a row hold something other than an object, such as the bare string
        // "ada", which parse could not carry.
        const QJsonValue input = QJsonDocument::fromJson("[" + json.toUtf8() + "]").array().at(0);
        const std::optional<SupportUser> user = SupportUser::maybeFromJson(input);
        QCOMPARE(user ? user->displayName() : QStringLiteral("<none>"), displayName);
    }

    // Two fallback rules are pinned here. Ids stop at the first key that is present, even if its
    // value is unusable, while texts go on to the next key until one is readable. Swapping them
    // would change which key wins.
    void ticketKeyChains()
    {
        // First present: "id" holds letters, so "ticket_id" is not consulted.
        QCOMPARE(ticket(R"({"id": "abc", "ticket_id": 5})").id(), 0);
        // Null counts as not present, so the chain moves on to "ticket_id", whose text "12" reads
        // as 12.
        QCOMPARE(ticket(R"({"id": null, "ticket_id": "12"})").id(), 12);
        QCOMPARE(ticket(R"({"sid": 12.0})").id(), 12);
        // First readable: a "null" subject without a title reads the default;
        // a blank one falls through to the title.
        QCOMPARE(ticket(R"({"subject": "null"})").subject(), QStringLiteral("Support ticket"));
        QCOMPARE(ticket(R"({"subject": " ", "title": " Title "})").subject(), QStringLiteral("Title"));
        // A blank status becomes "opened" in the value itself, so status() and statusLabel() agree
        // on the same default.
        QCOMPARE(ticket(R"({"status": "  "})").status(), QStringLiteral("opened"));
        QCOMPARE(ticket(R"({"status": "  "})").statusLabel(), QStringLiteral("Opened"));
        QCOMPARE(ticket(R"({"ticket_status": "pending"})").statusLabel(), QStringLiteral("Pending"));
        // A label sent by the server goes before one derived from the status: "x" would otherwise
        // be shown as it is. The next check puts "status_label" ahead of the nested label.
        QCOMPARE(ticket(R"({"status": "x", "status_payload": {"label": "Waiting"}})").statusLabel(),
            QStringLiteral("Waiting"));
        QCOMPARE(ticket(R"({"status_label": "Mine", "status_payload": {"label": "Waiting"}})").statusLabel(),
            QStringLiteral("Mine"));
        QCOMPARE(ticket(R"({"message": "m", "last_reply": "r"})").text(), QStringLiteral("m"));
        // An array under "replies" counts as no number.
        QCOMPARE(ticket(R"({"replies": [{"id": 1}]})").repliesCount(), 0);
        // "replies_count" goes before "replies", so the result is 3 and not 9.
        QCOMPARE(ticket(R"({"replies_count": "3", "replies": 9})").repliesCount(), 3);
        // Rights.
        QCOMPARE(ticket("{}").canReply(), true);
        // Replying is allowed unless the answer refuses it: a missing or null "can_reply" leaves
        // it true, and only a readable false such as "0" turns it off.
        QCOMPARE(ticket(R"({"can_reply": "0"})").canReply(), false);
        QCOMPARE(ticket(R"({"can_reply": null})").canReply(), true);
        // Updating has the opposite default: it is off until the answer grants it, either by a
        // non-blank "update_api" or by a true "can_update".
        QCOMPARE(ticket("{}").canUpdate(), false);
        QCOMPARE(ticket(R"({"update_api": " /x "})").canUpdate(), true);
        // A blank "update_api" grants nothing by itself, so the flag decides here.
        QCOMPARE(ticket(R"({"update_api": " ", "can_update": "yes"})").canUpdate(), true);
        QVERIFY(!ticket(R"({"requester": {}})").requester());
        QCOMPARE(ticket(R"({"agent": {"fullname": "Chiara"}})").agent()->displayName(), QStringLiteral("Chiara"));
    }

    void timeTexts()
    {
        // Ready-made relative text beats a raw time: the blank "updated_time_ago" is passed over,
        // and "created_time_ago" is trimmed and used instead of "2024".
        QCOMPARE(
            ticket(R"({"created_at": "2024", "created_time_ago": " 2 days ", "updated_time_ago": " "})").timeText(),
            QStringLiteral("2 days"));
        // Between raw times, the update goes before the creation.
        QCOMPARE(ticket(R"({"created_at": " 2024 ", "updated_at": "2025"})").timeText(), QStringLiteral("2025"));
        QCOMPARE(ticket(R"({"time": "t"})").timeText(), QStringLiteral("t"));
        QCOMPARE(ticket("{}").timeText(), QString());
        QCOMPARE(SupportTicketReply::fromJson(parse(R"({"created_at": " 9:00 ", "time_ago": " "})")).timeText(),
            QStringLiteral("9:00"));
    }

    void replies()
    {
        // Competing keys are set together to show which wins: "parsed_text" over "text", and
        // "user" over "agent" as the author. A null "is_agent" does not cancel the "1" in
        // "from_agent".
        const SupportTicketReply first = SupportTicketReply::fromJson(
            parse(R"({"parsed_text": "<p>a</p>", "text": "a", "user": {"username": "ada"}, "agent": {"id": 9},
                      "from_agent": "1", "is_agent": null})"));
        QCOMPARE(first.text(), QStringLiteral("<p>a</p>"));
        QCOMPARE(first.author()->displayName(), QStringLiteral("ada"));
        QVERIFY(first.isAgent());
        // The first present author value is taken even when it is no user.
        const SupportTicketReply second
            = SupportTicketReply::fromJson(parse(R"({"author": {}, "user": {"username": "ada"}, "is_agent": 2})"));
        QVERIFY(!second.author());
        // The flag rules of readSupportFlag show here too: 2 is not true.
        QVERIFY(!second.isAgent());
    }

    void statusLabels_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("label");
        // The status is trimmed and matched without regard to case before its label is looked up.
        QTest::newRow("in progress in capitals with blanks") << "  IN_PROGRESS "
                                                             << "In Progress";
        QTest::newRow("open") << "open"
                              << "Opened";
        QTest::newRow("opened") << "Opened"
                                << "Opened";
        QTest::newRow("blank") << "   "
                               << "Opened";
        QTest::newRow("unknown keeps its case, trimmed") << " Escalated "
                                                         << "Escalated";
        QTest::newRow("closed") << "closed"
                                << "Closed";
    }

    void statusLabels()
    {
        QFETCH(QString, status);
        QFETCH(QString, label);
        QCOMPARE(supportStatusLabel(status), label);
    }

    void statusOptions_data()
    {
        QTest::addColumn<QString>("data");
        QTest::addColumn<QStringList>("values");
        // These five built-in statuses, in this order, are used whenever the answer gives no
        // usable option, so the list of choices does not end up empty.
        const QStringList five{"opened", "in_progress", "pending", "solved", "closed"};
        QTest::newRow("absent") << "{}" << five;
        QTest::newRow("empty") << R"({"status_options": []})" << five;
        // A blank value, a missing value and an entry that is not an object are each dropped.
        // Nothing is left, which counts the same as an absent list.
        QTest::newRow("only blank values") << R"({"status_options": [{"value": " "}, {"label": "x"}, 3]})" << five;
        // One usable entry is enough to replace the built-in list; the two are not merged.
        QTest::newRow("one valid entry") << R"({"status_options": [{"value": "waiting"}, {"value": ""}]})"
                                         << QStringList{"waiting"};
    }

    void statusOptions()
    {
        QFETCH(QString, data);
        QFETCH(QStringList, values);
        QStringList read;
        // The byte array from toUtf8 is a temporary, but parse copies its bytes within the same
        // expression, so the pointer stays valid long enough.
        for (const SupportTicketStatusOption &option : supportStatusOptionsFrom(parse(data.toUtf8().constData())))
            read.append(option.value());
        QCOMPARE(read, values);
        // An option without a label gets one derived from its value, as supportStatusLabel would
        // give.
        const auto options = supportStatusOptionsFrom(parse(R"({"status_options": [{"value": "in_progress"}]})"));
        QCOMPARE(options.first().label(), QStringLiteral("In Progress"));
    }

    void pages_data()
    {
        QTest::addColumn<QJsonObject>("data");
        QTest::addColumn<int>("requested");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("nextPage"); // 0 for none
        QTest::addColumn<bool>("hasMore");
        QTest::addColumn<int>("count");
        // A full page of 20 counts as having more even though "has_more" says false. The size
        // matches the results=20 that ticketsUrl sends. No next page number is made up for it, so
        // nextPage stays empty.
        QTest::newRow("20 tickets and has_more false")
            << QJsonObject{{"items", numberedTickets(20)}, {"has_more", false}} << 1 << 1 << 0 << true << 20;
        // One ticket fewer than a full page lets the flag decide, and "0" reads as false.
        QTest::newRow("19 tickets, has_more \"0\"")
            << QJsonObject{{"items", numberedTickets(19)}, {"has_more", "0"}} << 1 << 1 << 0 << false << 19;
        // The page number in the answer, 3, goes before the requested 1, while a "next_page" of 0
        // gives neither a next page nor a hint of more.
        QTest::newRow("next_page 0 is absent")
            << QJsonObject{{"items", numberedTickets(2)}, {"next_page", 0}, {"page", 3}} << 1 << 3 << 0 << false << 2;
        // A next page is enough for hasMore without any flag or full page. The answer has no
        // "page", so the requested 3 is kept, and the tickets are found under the other key.
        QTest::newRow("next page given") << QJsonObject{{"tickets", numberedTickets(2)}, {"next_page", "4"}} << 3 << 3
                                         << 4 << true << 2;
        QTest::newRow("page 0 gives the requested page")
            << QJsonObject{{"items", numberedTickets(1)}, {"page", 0}} << 5 << 5 << 0 << false << 1;
        // Four entries come in, but only the object with id 4 is a ticket; the count covers what
        // was read, not what was sent.
        QTest::newRow("malformed entries skipped")
            << QJsonObject{{"items", QJsonArray{1, "x", QJsonObject{{"id", 4}}, QJsonValue()}}} << 1 << 1 << 0 << false
            << 1;
        // "items" is present, so it is the list that counts even though it is text. The three
        // entries under "tickets" are not consulted.
        QTest::newRow("items not a list")
            << QJsonObject{{"items", "none"}, {"tickets", numberedTickets(3)}} << 1 << 1 << 0 << false << 0;
    }

    void pages()
    {
        QFETCH(QJsonObject, data);
        QFETCH(int, requested);
        QFETCH(int, page);
        QFETCH(int, nextPage);
        QFETCH(bool, hasMore);
        QFETCH(int, count);
        const SupportTicketPage read = SupportTicketPage::fromJson(answerWith(data), requested);
        QCOMPARE(read.page(), page);
        // 0 can stand for no next page because a "next_page" of 0 is itself read as absent.
        QCOMPARE(read.nextPage().value_or(0), nextPage);
        QCOMPARE(read.hasMore(), hasMore);
        QCOMPARE(read.tickets().size(), count);
    }

    void pageViewerAndStats()
    {
        // Either role is enough to manage: "is_admin" grants it although "is_moderator" is "0".
        // Counts sent as text, such as "7", are read as numbers.
        const SupportTicketPage page = SupportTicketPage::fromJson(
            answerWith(parse(R"({"stats": {"total": "7", "pending": 2}, "viewer": {"user_id": 4, "is_moderator": "0",
                                 "is_admin": "yes"}})")),
            1);
        QCOMPARE(page.stats().total(), 7);
        QCOMPARE(page.viewer().userId(), 4);
        QVERIFY(page.viewer().canManage());
        // When "data" is not an object the page still reads, with zero counts, no rights and the
        // five built-in statuses, so a caller needs no separate case for it.
        const SupportTicketPage none = SupportTicketPage::fromJson(QJsonObject{{"data", "x"}}, 2);
        QCOMPARE(none.stats().total(), 0);
        QVERIFY(!none.viewer().canManage());
        QCOMPARE(none.statusOptions().size(), 5);
    }

    void details()
    {
        // The ticket's own keys in data itself; replies beside them.
        const SupportTicketDetail flat = SupportTicketDetail::fromJson(answerWith(
            parse(R"({"id": 8, "subject": "S", "replies": [{"text": "r"}, 5], "viewer": {"can_manage": 1}})")));
        // Without a nested ticket, data itself is read as the ticket. The 5 among the replies is
        // skipped, which leaves one.
        QCOMPARE(flat.ticket().id(), 8);
        QCOMPARE(flat.replies().size(), 1);
        QVERIFY(flat.viewer().canManage());
        // A nested ticket with its own replies, used when data has none.
        const SupportTicketDetail nested = SupportTicketDetail::fromJson(
            answerWith(parse(R"({"item": {"id": 9, "replies": [{"text": "a"}, {"text": "b"}]}})")));
        QCOMPARE(nested.ticket().id(), 9);
        QCOMPARE(nested.replies().size(), 2);
        QCOMPARE(nested.replies().at(1).text(), QStringLiteral("b"));
        // data "replies" wins over the ticket's.
        const SupportTicketDetail both = SupportTicketDetail::fromJson(
            answerWith(parse(R"({"ticket": {"id": 1, "replies": [{"text": "t"}]}, "replies": []})")));
        // Presence decides and not content: an empty "replies" list in data still hides the reply
        // inside the ticket.
        QVERIFY(both.replies().isEmpty());
        // "ticket" present but not an object reads an empty ticket, not data.
        const SupportTicketDetail odd = SupportTicketDetail::fromJson(answerWith(parse(R"({"ticket": 3, "id": 4})")));
        QCOMPARE(odd.ticket().id(), 0);
    }

    // ---- the service's answer check, URLs and create result ---------------

    void answerCheck_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("failure"); // empty when accepted
        const QString invalid = QStringLiteral("The server returned an invalid support response.");
        QTest::newRow("HTML error page") << 502 << QByteArray("<html>Bad gateway</html>") << invalid;
        // The body is valid JSON, but an answer must be an object, so a list is refused in the
        // same way as HTML.
        QTest::newRow("JSON list") << 200 << QByteArray("[1]") << invalid;
        QTest::newRow("500 with a message") << 500 << QByteArray(R"({"status":"error","message":"Down."})") << "Down.";
        QTest::newRow("success in capitals") << 200 << QByteArray(R"({"status":"SUCCESS"})") << "";
        // The status word is compared without regard to case but is not trimmed, so "success "
        // with a trailing blank is a failure. It has no message, hence the general text.
        QTest::newRow("success and a blank")
            << 200 << QByteArray(R"({"status":"success "})") << "Support request failed.";
        // Both the HTTP status and the word in the body must report success; a 404 fails whatever
        // the body says.
        QTest::newRow("success with status 404")
            << 404 << QByteArray(R"({"status":"success","message":"Gone"})") << "Gone";
        QTest::newRow("null message, then error")
            << 400 << QByteArray(R"({"status":"error","message":null,"error":"E"})") << "E";
        // A blank message and an empty error are both passed over, so the user sees the general
        // text and not an empty one.
        QTest::newRow("blank message and error")
            << 400 << QByteArray(R"({"status":"error","message":" ","error":""})") << "Support request failed.";
        // Trimming serves only to test for blankness; the message itself is passed on as sent.
        QTest::newRow("message kept untrimmed")
            << 400 << QByteArray(R"({"status":"fail","message":" No. "})") << " No. ";
    }

    void answerCheck()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, failure);
        ApiTransport transport(ApiClientProfile::support());
        ApiHttpAnswer answer;
        answer.status = status;
        // The content type is the same in all rows, including the HTML one, so the outcome depends
        // on the status and the body alone.
        answer.contentType = "application/json";
        answer.body = body;
        // Stays empty when decodeResponse accepts the answer, which is what the empty failure
        // column stands for.
        QString thrown;
        try {
            transport.decodeResponse(answer);
        } catch (const AppException &error) {
            thrown = error.message();
        }
        QCOMPARE(thrown, failure);
    }

    void listUrls_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("url");
        // The parameters come in a fixed order, and search text and status are trimmed. The plus
        // sign must become %2B, since servers commonly read a bare plus in a query as a space.
        QTest::newRow("all four in order")
            << "/api/support/tickets" << 2 << " a+b c "
            << " pending "
            << "https://s.test/api/support/tickets?page=2&results=20&status=pending&query=a%2Bb%20c";
        QTest::newRow("blank search and filter left out") << "/api/support/tickets" << 1 << "   "
                                                          << " "
                                                          << "https://s.test/api/support/tickets?page=1&results=20";
        // The query in the configured path is replaced as a whole, so results=5 and lang=de both
        // disappear. The & and = in the search text are escaped; otherwise they would split it
        // into a second parameter.
        QTest::newRow("configured query replaced")
            << "/api/support/tickets?results=5&lang=de" << 1 << "x&y=z"
            << ""
            << "https://s.test/api/support/tickets?page=1&results=20&query=x%26y%3Dz";
    }

    void listUrls()
    {
        QFETCH(QString, path);
        QFETCH(int, page);
        QFETCH(QString, query);
        QFETCH(QString, status);
        QFETCH(QString, url);
        // Must come before ticketsUrl, which takes its origin and path from the installed
        // configuration.
        installSite(path);
        // The encoded form is compared because QUrl's toString decodes some escapes for display
        // and would hide an encoding mistake.
        QCOMPARE(QString::fromLatin1(SupportService::ticketsUrl(page, query, status).toEncoded()), url);
        // An absent filter, unlike a blank one, is a separate input; it too must leave the
        // parameter out, whatever the other columns hold.
        QCOMPARE(SupportService::ticketsUrl(page, query, std::nullopt).toEncoded().contains("status="), false);
    }

    void ticketUrls()
    {
        // The configured path ends in a slash while the reply path from installSite does not. Both
        // must give exactly one slash before the id.
        installSite(QStringLiteral("/api/support/tickets/"));
        QCOMPARE(SupportService::ticketUrl(QStringLiteral("supportTicketReply"), 42).toString(),
            QStringLiteral("https://s.test/api/support/reply/42"));
        QCOMPARE(SupportService::ticketUrl(QStringLiteral("supportTickets"), 7).toString(),
            QStringLiteral("https://s.test/api/support/tickets/7"));
    }

    void createdIds_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("id");
        QTest::newRow("ticket_id") << QByteArray(R"({"data":{"ticket_id":12,"id":3}})") << 12;
        QTest::newRow("ticket_id as text") << QByteArray(R"({"data":{"ticket_id":" 12 "}})") << 12;
        QTest::newRow("whole real") << QByteArray(R"({"data":{"ticket_id":12.0}})") << 12;
        QTest::newRow("null ticket_id, then id") << QByteArray(R"({"data":{"ticket_id":null,"id":"7"}})") << 7;
        // The same first-present rule as for ticket ids: "x" is present but unreadable, so the
        // result is 0 and not the 7 beside it.
        QTest::newRow("unparsable ticket_id, id not consulted")
            << QByteArray(R"({"data":{"ticket_id":"x","id":7}})") << 0;
        QTest::newRow("no data") << QByteArray(R"({"status":"success"})") << 0;
        QTest::newRow("data not an object") << QByteArray(R"({"data":"created"})") << 0;
        QTest::newRow("data a list") << QByteArray(R"({"data":[5]})") << 0;
    }

    void createdIds()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, id);
        // Takes the whole answer and returns 0 when no id can be read, so a caller must treat 0 as
        // no known ticket.
        QCOMPARE(SupportService::createdTicketId(QJsonDocument::fromJson(answer).object()), id);
    }

    // ---- display rules ---------------------------------------------------

    void previews_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("preview");
        // A tag separates words, and runs of white space then shrink to one blank. If tags were
        // simply cut out, the end would read "thereagain".
        QTest::newRow("tags and runs of white space") << "<p>Hello\n\n <b>there</b></p><p>again</p>"
                                                      << "Hello there again";
        QTest::newRow("only tags") << "<p> </p><br>"
                                   << "No message yet";
        QTest::newRow("blank") << "  "
                               << "No message yet";
        // A less-than sign that does not begin a tag is ordinary text and must survive.
        QTest::newRow("stray less-than kept") << "a < b"
                                              << "a < b";
        // Only the tags go and the script's content stays, because the preview is plain text.
        // supportMessageHtml, whose result is HTML, drops the content as well.
        QTest::newRow("script text stays text") << "<script>x()</script>"
                                                << "x()";
    }

    void previews()
    {
        QFETCH(QString, text);
        QFETCH(QString, preview);
        // Building the object directly avoids having to escape quotes and line breaks for a JSON
        // literal.
        QJsonObject json{{"text", text}};
        QCOMPARE(ticketPreviewText(SupportTicket::fromJson(json)), preview);
    }

    void statusTexts_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("text");
        // An empty value stands for no status filter; without a label it gets the word for all
        // tickets.
        QTest::newRow("all") << ""
                             << ""
                             << "All";
        QTest::newRow("empty value with a label") << ""
                                                  << "Everything"
                                                  << "Everything";
        QTest::newRow("open") << " OPEN "
                              << "Open now"
                              << "Opened";
        // For a known status its own text wins over the label supplied with it; the label counts
        // only for an unknown or empty value.
        QTest::newRow("known status ignores the label") << "in_progress"
                                                        << "Doing"
                                                        << "In Progress";
        QTest::newRow("pending") << "Pending"
                                 << ""
                                 << "Pending";
        QTest::newRow("unknown with a label") << "escalated"
                                              << "Escalated!"
                                              << "Escalated!";
        // A blank label counts as none, and the value comes back with its blanks.
        // supportStatusLabel, by contrast, trims an unknown status.
        QTest::newRow("unknown without a label keeps the value") << " escalated "
                                                                 << " "
                                                                 << " escalated ";
    }

    void statusTexts()
    {
        QFETCH(QString, value);
        QFETCH(QString, label);
        QFETCH(QString, text);
        // The expected texts are English, so the locale is fixed before the comparison. The
        // setting is not restored afterwards.
        switchUiLocale(AppLocale{QStringLiteral("en"), QString()});
        QCOMPARE(supportStatusText(value, label), text);
    }

    void statusColors()
    {
        QCOMPARE(supportStatusColor(QStringLiteral(" Solved "), false), QColor(0x16, 0xA3, 0x4A));
        // Closed has a different shade for each value of the second argument, so both are checked.
        QCOMPARE(supportStatusColor(QStringLiteral("closed"), true), QColor(0x94, 0xA3, 0xB8));
        QCOMPARE(supportStatusColor(QStringLiteral("closed"), false), QColor(0x64, 0x74, 0x8B));
        QCOMPARE(supportStatusColor(QStringLiteral("pending"), true), QColor(0xD9, 0x77, 0x06));
        QCOMPARE(supportStatusColor(QStringLiteral("IN_PROGRESS"), false), QColor(0x25, 0x63, 0xEB));
        // Opened shares the brand colour with unknown statuses, so a status the server adds later
        // still gets a colour. The flag must be passed on, as the brand colour takes it too.
        QCOMPARE(supportStatusColor(QStringLiteral("opened"), true), AppPalette::brand(true));
        QCOMPARE(supportStatusColor(QStringLiteral("escalated"), false), AppPalette::brand(false));
    }

    void layout()
    {
        // The limit is inclusive: 860 is wide and 859 is not. An unbounded width, given as
        // infinity, counts as wide.
        QVERIFY(supportWideLayout(860));
        QVERIFY(!supportWideLayout(859));
        QVERIFY(supportWideLayout(std::numeric_limits<qreal>::infinity()));
        // The three results fit 42 percent of the height, kept between 250 and 360: 800 gives 336,
        // 500 would give 210 and is raised to 250, and 1000 would give 420 and is cut to 360.
        QCOMPARE(supportStackedListHeight(500), 250.0);
        QCOMPARE(supportStackedListHeight(800), 336.0);
        QCOMPARE(supportStackedListHeight(1000), 360.0);
    }

    void formChecks()
    {
        // Length is measured after trimming, so "  ab  " counts as two characters and fails where
        // three pass. The result is a key for the error, and an empty string means the subject is
        // accepted.
        QCOMPARE(supportSubjectError(QStringLiteral("  ab  ")), QStringLiteral("subject_too_short"));
        QCOMPARE(supportSubjectError(QStringLiteral(" abc ")), QString());
        QCOMPARE(supportSubjectError(QStringLiteral("😀a")), QString()); // three UTF-16 code units
        // Nine characters remain after trimming, one short of the ten that the next check accepts.
        QCOMPARE(supportMessageError(QStringLiteral(" 123456789  ")), QStringLiteral("message_too_short"));
        QCOMPARE(supportMessageError(QStringLiteral("1234567890")), QString());
    }

    void messageHtml()
    {
        QCOMPARE(supportMessageHtml(QStringLiteral("  \n ")), QString());
        // One input covers four rules: a script goes with its content, a link with a javascript
        // address keeps only its text, an image from a file address is dropped, and an https image
        // becomes a link the reader can choose to open.
        const QString html = supportMessageHtml(QStringLiteral(
            "<p>Hi <script>x()</script><a href=\"javascript:alert(1)\">t</a> <img src=\"file:///etc/passwd\">"
            "<img src=\"https://x.test/s.png\"></p>"));
        QCOMPARE(html, QStringLiteral("<p>Hi t <a href=\"https://x.test/s.png\">Image</a></p>"));
    }

    // ---- the list model ----------------------------------------------------

    void mergeAndReplaceKeepPlaces()
    {
        const QList<SupportTicket> current{ticket(R"({"id":1})"), ticket(R"({"id":2,"subject":"old"})")};
        // Id 2 is already in the list, so its new version takes over the old place, and the
        // unknown id 3 goes to the end. That gives three tickets and not four, in the order 1, 2,
        // 3.
        const QList<SupportTicket> merged
            = SupportTicketListModel::merged(current, {ticket(R"({"id":3})"), ticket(R"({"id":2,"subject":"new"})")});
        QCOMPARE(merged.size(), 3);
        QCOMPARE(merged.at(1).subject(), QStringLiteral("new"));
        QCOMPARE(merged.at(2).id(), 3);
        const QList<SupportTicket> replaced
            = SupportTicketListModel::withTicket(merged, ticket(R"({"id":3,"subject":"x"})"));
        QCOMPARE(replaced.at(2).subject(), QStringLiteral("x"));
        // An unknown ticket goes to the front here, whereas merged appends it; a known one keeps
        // its place in both.
        QCOMPARE(SupportTicketListModel::withTicket(merged, ticket(R"({"id":9})")).first().id(), 9);
    }

    void modelChangesRowByRow()
    {
        SupportTicketListModel model;
        // The first fill and the selection come before the spies are created, so their signals are
        // not counted below.
        model.sync({ticket(R"({"id":1})"), ticket(R"({"id":2})")});
        model.setSelectedId(2);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // Ticket 1 is unchanged and must stay silent, ticket 2 has a new subject and ticket 3 is
        // new: one dataChanged, one insertion and no reset. A reset would make an attached view
        // rebuild its rows and lose its place.
        model.sync(SupportTicketListModel::merged(
            model.values(), {ticket(R"({"id":2,"subject":"s"})"), ticket(R"({"id":3})")}));
        QCOMPARE(resets.count(), 0);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(model.data(model.index(1), SupportTicketListModel::SubjectRole).toString(), QStringLiteral("s"));
        // The selection is held by ticket id, so it survives a sync that replaces the selected
        // row's content.
        QVERIFY(model.data(model.index(1), SupportTicketListModel::SelectedRole).toBool());
        changed.clear();
        model.setSelectedId(3);
        // Moving the selection touches two rows, the one that loses it and the one that gains it;
        // a missing signal would leave a stale highlight.
        QCOMPARE(changed.count(), 2);
        QVERIFY(!model.data(model.index(1), SupportTicketListModel::SelectedRole).toBool());
        // The avatar: the requester's name and picture, else the subject; coloured by the subject.
        model.sync({ticket("{\"id\":4,\"subject\":\"Help\",\"requester\":{\"fullname\":\"Ada\",\"picture\":\"https:"
                           "\/\/x.test\/a.png\"}}")});
        QCOMPARE(model.data(model.index(0), SupportTicketListModel::AvatarNameRole).toString(), QStringLiteral("Ada"));
        QCOMPARE(model.data(model.index(0), SupportTicketListModel::AvatarPictureRole).toString(),
            QStringLiteral("https://x.test/a.png"));
        // This replaces the ticket with id 4 altogether, so row 0 is now a ticket without a
        // requester, and the avatar name falls back to the subject.
        model.sync({ticket(R"({"id":5,"subject":"Help"})")});
        QCOMPARE(model.data(model.index(0), SupportTicketListModel::AvatarNameRole).toString(), QStringLiteral("Help"));
    }

private:
    // Kept out of the private slots section because Qt Test would otherwise run it as a test. A
    // second call must replace the first configuration, since listUrls calls it for each row with
    // a different path.
    static void installSite(const QString &ticketsPath)
    {
        // Only the ticket list path varies. The reply path is fixed without a trailing slash, and
        // ticketUrls depends on that.
        QJsonObject endpoints{{"supportTickets", ticketsPath}, {"supportTicketCreate", "/api/support/create"},
            {"supportTicketReply", "/api/support/reply"}, {"supportTicketUpdate", "/api/support/update"}};
        ApiRuntimeConfig::install(
            ApiRuntimeConfig::fromJson(QJsonObject{{"origin", "https://s.test"}, {"credential", "c"},
                                           {"signatureSeed", "s"}, {"endpoints", endpoints}},
                QStringLiteral("test")));
    }
};

// The moc include below is needed because the Q_OBJECT class is defined in a .cpp file; without it
// the class's meta-object code would be missing at link time.
PARLOHAUS_TEST(SupportModelsTest)
#include "SupportModelsTest.moc"
