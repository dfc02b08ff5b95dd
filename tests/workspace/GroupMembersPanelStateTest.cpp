// The group members dialog's state over Ada's workspace against the
// devserver, on the HTTP road and on the socket road: rename, add and remove
// with busy and the reload after each, the remove confirmation, the add
// chooser, refusals, ids that are not integers, and answers that arrive too
// late to count.
#include "workspace/GroupMembersPanelState.h"
#include "chat/api/ChatApiClient.h"
#include "chat/realtime/RealtimeClient.h"
#include "chat/state/HomeShellState.h"
#include "core/AppException.h"
#include "i18n/AppTranslations.h"
#include "support/TestSupport.h"
#include "support/WorkspaceDoubles.h"

#include <QJsonArray>
#include <QSignalSpy>

namespace {

using TestSession = TestDoubles::FixedSession;

// The id is text here, but the actions have to send it as the number 3.
const QString kGroup = QStringLiteral("3"); // "Harbour crew": Ada, Bruno (1002) and Chiara (1003)

// The remove confirmation and the add chooser, answered by the test.
class ScriptedPrompts : public GroupMembersPrompts
{
public:
    bool confirmAnswer = true;
    // The option to choose by its text; none closes the chooser.
    std::optional<QString> choose;
    // The counters tell a question that was declined from one that was not asked.
    int confirms = 0;
    int chooses = 0;
    QString title;
    QString confirmLabel;
    QStringList options;

    QCoro::Task<bool> confirmRemoval(QString t, QString label) override
    {
        ++confirms;
        title = t;
        confirmLabel = label;
        co_return confirmAnswer;
    }
    QCoro::Task<std::optional<int>> chooseOption(QString t, QStringList list) override
    {
        ++chooses;
        title = t;
        options = list;
        // A text that is not among the options gives -1 from indexOf, so it ends like a closed
        // chooser, with no choice.
        const qsizetype row = choose ? list.indexOf(*choose) : -1;
        co_return row >= 0 ? std::optional<int>(int(row)) : std::nullopt;
    }
};

// Ada's workspace (its chat client and socket) and the dialog over one conversation.
struct Panel
{
    // The order of the fields matters: they are destroyed from the last to the first, so state
    // goes before the prompts, shell and session it was built from.
    TestSession session;
    std::unique_ptr<HomeShellState> shell;
    ScriptedPrompts prompts;
    std::unique_ptr<GroupMembersPanelState> state;
    // The member ids each time busy turned false.
    QList<QStringList> idsWhenIdle;

    explicit Panel(bool socketRoad, const QString &conversationId = kGroup, const QString &name = "Harbour crew")
    {
        // The version picks the road and is set before the shell is initialised. With 5.0.1
        // ready() expects native actions over the socket, with 4.9.0 it expects them to stay off.
        DevServer::control(QStringLiteral("realtime"),
            QJsonObject{{"version", socketRoad ? QStringLiteral("5.0.1") : QStringLiteral("4.9.0")}});
        session.userId = QStringLiteral("1001");
        session.token = DevServer::sessionFor(session.userId);
        shell = std::make_unique<HomeShellState>(&session);
        AppSettings settings;
        settings.chatPollingEnabled = false;
        shell->setAppSettings(settings);
        shell->initialize();
        const ConversationThread thread = ConversationThread::fromJson(
            QJsonObject{{"conversation_id", conversationId}, {"name", name}, {"multiple_recipients", true}});
        state = std::make_unique<GroupMembersPanelState>(
            shell->chatApi(), session.token, thread, AppCapabilities(), &prompts);
        // The ids are read inside the signal, at the moment busy falls, so a list that is reloaded
        // later shows up as a stale snapshot. The lambda keeps this, so a Panel has to stay where
        // it was built.
        QObject::connect(state.get(), &GroupMembersPanelState::busyChanged, state.get(), [this] {
            if (!state->busy())
                idsWhenIdle.append(ids());
        });
    }
    // Waits up to 15 seconds and returns false if the road is not reached. On the HTTP road
    // readiness is expected to be false, which may hold before the connection too, so connected()
    // is what makes the wait mean something.
    bool ready(bool socketRoad)
    {
        return QTest::qWaitFor(
            [&] {
                return shell->realtime()->connected() && shell->realtime()->isReadyForNativeActions() == socketRoad;
            },
            15000);
    }
    QStringList ids() const
    {
        QStringList out;
        for (const QJsonObject &member : state->members())
            out << GroupMembersPanelState::memberId(member);
        return out;
    }
    // Gives the first match, or -1 when the id is not in the list.
    int rowOf(const QString &id) const { return int(ids().indexOf(id)); }
};

// What reached the site for the group actions: the HTTP road's POSTs
// ("/chat/native/group/rename", body) and the socket road's events (name,
// arguments without the grant).
QList<QPair<QString, QJsonObject>> groupActionsSent()
{
    // The result is grouped by road, HTTP first and then socket, and not sorted by time across the
    // two. The path prefix leaves out conversation loads, which have a path of their own.
    QList<QPair<QString, QJsonObject>> out;
    for (const QJsonValue &entry : DevServer::control(QStringLiteral("chat/requests")).value("requests").toArray()) {
        const QJsonObject request = entry.toObject();
        if (request.value("path").toString().startsWith("/chat/native/group/"))
            out.append({request.value("path").toString(), request.value("body").toObject()});
    }
    for (const QJsonValue &entry : DevServer::control(QStringLiteral("realtime/log")).value("received").toArray()) {
        const QJsonObject event = entry.toObject();
        if (!event.value("event").toString().startsWith("event_client_conversation_"))
            continue;
        // The grant is dropped so that one expected body serves both roads. first() needs the
        // event to carry at least one argument.
        QJsonObject args = event.value("args").toArray().first().toObject();
        args.remove("grant");
        out.append({event.value("event").toString(), args});
    }
    return out;
}

// Reads the HTTP log alone, which suffices on the socket road too, since the reload after an
// action goes over HTTP there as well. The id is compared as text, so an id such as "3a" can be
// counted.
int loadsOf(const QString &conversationId)
{
    int count = 0;
    for (const QJsonValue &entry : DevServer::control(QStringLiteral("chat/requests")).value("requests").toArray()) {
        const QJsonObject request = entry.toObject();
        if (request.value("path").toString() == GroupMembersPanelState::loadPath
            && request.value("query").toObject().value("conversation_id").toString() == conversationId)
            ++count;
    }
    return count;
}

// Both logs are emptied because groupActionsSent() joins them. Tests call this once the first load
// has been answered, so that this load is not counted with what follows.
void clearLogs()
{
    DevServer::control(QStringLiteral("chat/requests"), QJsonObject{{"clear", true}});
    DevServer::control(QStringLiteral("realtime/log"), QJsonObject{{"clear", true}});
}

// Parses any JSON object the tests need, including request bodies and whole answers. Text that
// does not parse gives an empty object and no error, so a typing mistake in a row shows up as
// missing fields.
QJsonObject member(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

// The static rules are checked on JSON alone. The other tests build a new Panel, drive its state
// through start() and the actions, and then compare both what the state shows and what the
// devserver logged.
class GroupMembersPanelStateTest : public QObject
{
    Q_OBJECT

private slots:
    // A skip here skips the whole class. The locale is fixed to English because later tests
    // compare the prompts' titles and labels, such as "Add" and "Remove", as text.
    void initTestCase()
    {
        if (!DevServer::installConfig())
            QSKIP("the devserver (CTest fixture) is not running");
        switchUiLocale(AppLocale{QStringLiteral("en"), QString()});
    }

    // Runs before each test function and again before each data row, so a rename or a removed
    // member in one row is undone before the next one builds its Panel.
    void init() { DevServer::control(QStringLiteral("reset")); }

    // ---- rules -----------------------------------------------------------------

    void shownName_data()
    {
        // The rows fix when a field gives way to the next one: a null or missing name does, an
        // empty one does not. So an empty full name is shown as "" although the user name "bruno"
        // is there.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("name");
        QTest::newRow("full name first") << QByteArray(R"({"user_fullname":"Bruno Okafor","user_firstname":"Bruno"})")
                                         << "Bruno Okafor";
        QTest::newRow("null full name") << QByteArray(R"({"user_fullname":null,"user_firstname":"Bruno"})") << "Bruno";
        QTest::newRow("empty is not null") << QByteArray(R"({"user_fullname":"","user_name":"bruno"})") << "";
        QTest::newRow("user name last") << QByteArray(R"({"user_name":"bruno"})") << "bruno";
        QTest::newRow("a number as text") << QByteArray(R"({"user_firstname":7})") << "7";
        QTest::newRow("no name") << QByteArray(R"({"user_id":1002})") << "";
    }
    void shownName()
    {
        QFETCH(QByteArray, json);
        QTEST(GroupMembersPanelState::shownName(member(json)), "name");
    }

    void membersOfTheLoadAnswer_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("ids"); // {"!"}: the load fails
        const QStringList fails{"!"};
        QTest::newRow("recipients") << QByteArray(
            R"({"data":{"conversation":{"recipients":[{"user_id":2},{"user_id":"3"}]}}})")
                                    << QStringList{"2", "3"};
        QTest::newRow("no data") << QByteArray(R"({"status":"success"})") << QStringList{};
        QTest::newRow("no conversation") << QByteArray(R"({"data":{"conversation":null}})") << QStringList{};
        QTest::newRow("no recipients") << QByteArray(R"({"data":{"conversation":{"name":"x"}}})") << QStringList{};
        // From here on a level is present but has the wrong type, which fails the load, while the
        // rows above lack a level or have null there and give an empty list.
        QTest::newRow("data a list") << QByteArray(R"({"data":[]})") << fails;
        QTest::newRow("conversation a text") << QByteArray(R"({"data":{"conversation":"3"}})") << fails;
        QTest::newRow("recipients an object") << QByteArray(R"({"data":{"conversation":{"recipients":{}}}})") << fails;
        // One bad entry fails the whole answer; the valid member 2 beside it is not kept.
        QTest::newRow("a text among recipients")
            << QByteArray(R"({"data":{"conversation":{"recipients":[{"user_id":2},"3"]}}})") << fails;
    }
    void membersOfTheLoadAnswer()
    {
        QFETCH(QByteArray, json);
        QFETCH(QStringList, ids);
        // In a marker row the call has to throw. If it returns, QFAIL ends the test before the
        // catch is reached.
        if (ids == QStringList{"!"}) {
            try {
                GroupMembersPanelState::membersOfAnswer(member(json));
                QFAIL("the answer was taken");
            } catch (const AppException &error) {
                QCOMPARE(error.message(), GroupMembersPanelState::unexpectedAnswerText);
            }
            return;
        }
        QStringList read;
        for (const QJsonObject &m : GroupMembersPanelState::membersOfAnswer(member(json)))
            read << GroupMembersPanelState::memberId(m);
        QCOMPARE(read, ids);
    }

    // Ids compare by their text forms: a member's number and a contact's text.
    void addChoicesLeaveOutMembers()
    {
        const QList<ChatContact> contacts{ChatContact::fromJson(member(R"({"user_id":"1002","user_fullname":"B"})")),
            ChatContact::fromJson(member(R"({"user_id":1003,"user_fullname":"C"})")),
            ChatContact::fromJson(member(R"({"user_id":"1005","user_fullname":"E"})"))};
        // The forms are crossed: contact "1002" is text against the number 1002, and contact 1003
        // is a number against the text "1003". Both count as members, so 1005 is the one choice
        // left, and the first two contacts alone leave none.
        const QList<QJsonObject> members{member(R"({"user_id":1002})"), member(R"({"user_id":"1003"})")};
        const QList<ChatContact> choices = GroupMembersPanelState::addChoices(contacts, members);
        QCOMPARE(choices.size(), 1);
        QCOMPARE(choices.first().userId(), QStringLiteral("1005"));
        QCOMPARE(GroupMembersPanelState::addChoices(contacts.mid(0, 2), members).size(), 0);
    }

    // ---- the actions on both roads ------------------------------------------------

    void actionsOnBothRoads_data()
    {
        QTest::addColumn<bool>("socketRoad");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QStringList>("idsAfter");
        // Two roads by three actions give six rows. The expected body is the same on both roads;
        // what differs is the name it is sent under.
        for (const bool socket : {false, true}) {
            const char *road = socket ? "socket" : "http";
            QTest::addRow("%s rename", road)
                << socket << "rename" << QByteArray(R"({"conversation_id":3,"name":"Crew"})")
                << QStringList{"1002", "1003"};
            QTest::addRow("%s add", road) << socket << "add" << QByteArray(R"({"conversation_id":3,"user_id":1005})")
                                          << QStringList{"1002", "1003", "1005"};
            QTest::addRow("%s remove", road)
                << socket << "remove" << QByteArray(R"({"conversation_id":3,"user_id":1002})") << QStringList{"1003"};
        }
    }

    // Each action is busy from its start until the reload after it has
    // answered: when busy turns false the list already shows the change.
    void actionsOnBothRoads()
    {
        QFETCH(bool, socketRoad);
        QFETCH(QString, action);
        QFETCH(QByteArray, sent);
        QFETCH(QStringList, idsAfter);
        Panel panel(socketRoad);
        QVERIFY(panel.ready(socketRoad));
        panel.state->start();
        // start() does not wait for the load, so the list is polled. Ada (1001) belongs to the
        // group but is not in the list.
        QTRY_COMPARE(panel.ids(), (QStringList{"1002", "1003"}));
        QCOMPARE(GroupMembersPanelState::shownName(panel.state->members().first()), QStringLiteral("Bruno Okafor"));
        QCOMPARE(panel.state->groupName(), QStringLiteral("Harbour crew"));
        // Cleared after the first load, so the count of one load further down is the reload that
        // follows the action.
        clearLogs();

        panel.prompts.choose = QStringLiteral("Elif Demir");
        if (action == QLatin1String("rename")) {
            // The spaces around the name are there to be trimmed: the body sent must hold "Crew".
            panel.state->setGroupName(QStringLiteral("  Crew "));
            panel.state->startRename();
            // Busy has to be true as soon as startRename() returns, before the event loop runs
            // again. That is what lets the three starts below be refused, which the single logged
            // action confirms later.
            QVERIFY(panel.state->busy());
            panel.state->startRename(); // a second start while busy does nothing
            panel.state->startAdd();
            panel.state->startRemove(0);
        } else if (action == QLatin1String("add")) {
            panel.state->startAdd();
        } else {
            panel.state->startRemove(panel.rowOf(QStringLiteral("1002")));
        }
        QTRY_COMPARE(panel.idsWhenIdle.size(), 1);
        QVERIFY2(!panel.state->hasError(), qPrintable(panel.state->errorTextValue()));
        // The snapshot proves that the reload was finished when busy fell; the comparison after it
        // shows that the list has not changed since.
        QCOMPARE(panel.idsWhenIdle.first(), idsAfter);
        QCOMPARE(panel.ids(), idsAfter);

        const QString expectedName = socketRoad ? QStringLiteral("event_client_conversation_") + action
                                                : QStringLiteral("/chat/native/group/") + action;
        const QList<QPair<QString, QJsonObject>> actions = groupActionsSent();
        QCOMPARE(actions.size(), 1);
        QCOMPARE(actions.first().first, expectedName);
        QCOMPARE(actions.first().second, member(sent));
        QCOMPARE(loadsOf(kGroup), 1);
        if (action == QLatin1String("add")) {
            QCOMPARE(panel.prompts.title, QStringLiteral("Add"));
            // Bruno and Chiara are members already.
            QCOMPARE(panel.prompts.options, QStringList{"Elif Demir"});
        }
        if (action == QLatin1String("remove")) {
            QCOMPARE(panel.prompts.confirms, 1);
            QCOMPARE(panel.prompts.title, QStringLiteral("Remove"));
            QCOMPARE(panel.prompts.confirmLabel, QStringLiteral("Remove"));
        }
    }

    // Cancelling the confirmation or closing the chooser sends nothing.
    void declinedQuestionsSendNothing()
    {
        Panel panel(false);
        panel.state->start();
        QTRY_COMPARE(panel.ids().size(), 2);
        clearLogs();
        panel.prompts.confirmAnswer = false;
        // runTask() carries the task to its end, so nothing is still on its way when the logs are
        // read.
        runTask(panel.state->removeMember(panel.state->members().first()));
        QCOMPARE(panel.prompts.confirms, 1);
        // No choice is set in the prompts, so the chooser ends as if it was closed.
        runTask(panel.state->addMember());
        QCOMPARE(panel.prompts.chooses, 1);
        QVERIFY(groupActionsSent().isEmpty());
        // The snapshots are taken when busy falls, so an empty list means that the questions are
        // asked before the state turns busy.
        QVERIFY(panel.idsWhenIdle.isEmpty()); // never busy
        QVERIFY(!panel.state->hasError());
        QCOMPARE(panel.ids(), (QStringList{"1002", "1003"}));

        // With every contact a member, the chooser has its title and no options.
        DevServer::control(QStringLiteral("next"),
            QJsonObject{{"match", "/chat/contacts"}, {"status", 200},
                {"body", member(R"({"status":"success","data":{"items":[{"user_id":1003,"user_fullname":"C"}]}})")}});
        runTask(panel.state->addMember());
        QCOMPARE(panel.prompts.title, QStringLiteral("Add"));
        // The options still held a name from the chooser closed above, so their being empty shows
        // that the chooser was asked again, even with nothing to offer.
        QVERIFY(panel.prompts.options.isEmpty());
        QVERIFY(groupActionsSent().isEmpty());
    }

    // The site's refusal shows its text; the list keeps what it showed and
    // the next action clears the text when it starts.
    void refusalsShowTheirText_data()
    {
        QTest::addColumn<bool>("socketRoad");
        QTest::newRow("http") << false;
        QTest::newRow("socket") << true;
    }
    void refusalsShowTheirText()
    {
        QFETCH(bool, socketRoad);
        Panel panel(socketRoad);
        QVERIFY(panel.ready(socketRoad));
        panel.state->start();
        QTRY_COMPARE(panel.ids().size(), 2);
        // The spy counts changes of the error text, which is how the clearing at the start of an
        // action is told from its later result.
        QSignalSpy errors(panel.state.get(), &GroupMembersPanelState::errorChanged);

        // A blank name is sent as it is; the site refuses it.
        panel.state->setGroupName(QStringLiteral("   "));
        // Just the name is passed in; runMemberAction() adds the conversation id itself, as the
        // logged body shows. The three spaces are trimmed to "".
        runTask(panel.state->runMemberAction(
            QStringLiteral("rename"), QJsonObject{{"name", panel.state->groupName().trimmed()}}));
        QCOMPARE(panel.state->errorTextValue(), QStringLiteral("A group name is required."));
        QVERIFY(!panel.state->busy());
        QCOMPARE(panel.ids(), (QStringList{"1002", "1003"}));
        QCOMPARE(groupActionsSent().last().second, member(R"({"conversation_id":3,"name":""})"));

        panel.state->setGroupName(QStringLiteral("Crew"));
        // Drops the signals of the refusal, so that the one counted after startRename() is the
        // clearing. It is checked with no wait between, so the text has to go before the answer
        // comes.
        errors.clear();
        panel.state->startRename();
        QCOMPARE(errors.size(), 1); // cleared at the start
        QVERIFY(!panel.state->hasError());
        QTRY_VERIFY(!panel.state->busy());
        QVERIFY(!panel.state->hasError());
    }

    // An id that is not an integer fails the action with its text and sends
    // nothing; the load still asks for the conversation by its text.
    void idsThatAreNotIntegers()
    {
        {
            Panel panel(false, QStringLiteral("3a"), QStringLiteral("Odd"));
            panel.state->start();
            // Waits for both the request and its failure. The query carries "3a" unchanged, and it
            // is the site that refuses it.
            QTRY_VERIFY(loadsOf(QStringLiteral("3a")) == 1 && panel.state->hasError());
            QCOMPARE(panel.state->errorTextValue(), QStringLiteral("Conversation not found."));
            clearLogs();
            // With an option to pick, the action gets past the chooser and fails on the
            // conversation id, before a request is made.
            panel.prompts.choose = QStringLiteral("Elif Demir");
            runTask(panel.state->addMember());
            QCOMPARE(panel.state->errorTextValue(), GroupMembersPanelState::invalidConversationIdText);
            QVERIFY(!panel.state->busy());
            QVERIFY(groupActionsSent().isEmpty());
        }
        Panel panel(false);
        // Queued before start(), whose load takes this answer. One member has an id that is no
        // number and the other has no id at all.
        DevServer::control(QStringLiteral("next"),
            QJsonObject{{"match", "/chat/native/conversation"}, {"status", 200},
                {"body", member(R"({"status":"success","data":{"conversation":{"recipients":[
                        {"user_id":"x1","user_firstname":"Odd"},{"user_firstname":"Nobody"}]}}})")}});
        panel.state->start();
        QTRY_COMPARE(panel.state->members().size(), 2);
        QCOMPARE(GroupMembersPanelState::shownName(panel.state->members().at(1)), QStringLiteral("Nobody"));
        clearLogs();
        // Both members fail with the same text. The two confirmations counted below show that the
        // question comes before the id is checked, while busy is not reached.
        for (int row : {0, 1}) {
            runTask(panel.state->removeMember(panel.state->members().at(row)));
            QCOMPARE(panel.state->errorTextValue(), GroupMembersPanelState::invalidMemberIdText);
        }
        QCOMPARE(panel.prompts.confirms, 2);
        QVERIFY(groupActionsSent().isEmpty());
        QVERIFY(panel.idsWhenIdle.isEmpty());
    }

    // A failed load keeps the list; only the newest load's answer counts.
    void loadsKeepTheListAndTheNewestWins()
    {
        Panel panel(false);
        panel.state->start();
        QTRY_COMPARE(panel.ids().size(), 2);
        // The failed answer brings a text to show, but no list, so the two members from the first
        // load have to stay.
        DevServer::control(QStringLiteral("next"),
            QJsonObject{{"match", "/chat/native/conversation"}, {"status", 500},
                {"body", member(R"({"status":"error","message":"Down."})")}});
        runTask(panel.state->reloadConversation());
        QCOMPARE(panel.state->errorTextValue(), QStringLiteral("Down."));
        QCOMPARE(panel.ids(), (QStringList{"1002", "1003"}));

        // An older load answers last, with a list of its own.
        DevServer::control(QStringLiteral("next"),
            QJsonObject{{"match", "/chat/native/conversation"}, {"status", 200}, {"delayMs", 600},
                {"body", member(R"({"status":"success","data":{"conversation":{"recipients":[{"user_id":9}]}}})")}});
        // The task starts at once, so this load is sent first and takes the delayed answer with
        // member 9. The removal then sends its own reload, which is the newer load and is answered
        // by the site's real list.
        QCoro::Task<void> older = panel.state->reloadConversation();
        runTask(panel.state->runMemberAction(QStringLiteral("remove"), QJsonObject{{"user_id", 1003}}));
        // Waiting for the older load makes sure that its late answer has arrived before the check.
        // If it counted, the list would be 9 and not 1002.
        runTask(std::move(older));
        QCOMPARE(panel.ids(), QStringList{"1002"});
    }

    // Once the dialog has closed, answers change nothing.
    void answersAfterClosingChangeNothing()
    {
        Panel panel(false);
        panel.state->start();
        QTRY_COMPARE(panel.ids().size(), 2);
        clearLogs();
        // The delay keeps the removal unanswered long enough for close() to come in between.
        DevServer::control(
            QStringLiteral("next"), QJsonObject{{"match", "/chat/native/group/remove"}, {"delayMs", 300}});
        QCoro::Task<void> removal
            = panel.state->runMemberAction(QStringLiteral("remove"), QJsonObject{{"user_id", 1002}});
        QVERIFY(panel.state->busy());
        panel.state->close();
        // The task is run to its end after closing, so the checks below are made when the answer
        // is in and not while it is still awaited.
        runTask(std::move(removal));
        QCOMPARE(groupActionsSent().size(), 1); // it reached the site
        QCOMPARE(loadsOf(kGroup), 0); // and no reload followed
        // Bruno (1002) is still listed, because the change is shown by a reload and none is made
        // after closing.
        QCOMPARE(panel.ids(), (QStringList{"1002", "1003"}));
        QVERIFY(!panel.state->hasError());
        // Nothing starts any more.
        panel.state->startRename();
        runTask(panel.state->addMember());
        // Adding stops before the question, so a closed dialog opens no chooser.
        QCOMPARE(panel.prompts.chooses, 0);
        QCOMPARE(groupActionsSent().size(), 1);
    }
};

// The class has Q_OBJECT inside a .cpp file, so its moc output is included here, and it has to
// come after the class definition.
PARLOHAUS_TEST(GroupMembersPanelStateTest)
#include "GroupMembersPanelStateTest.moc"
