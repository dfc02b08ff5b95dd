// The workspace state's list models (row by row, never a reset) and its
// notification rules, without a server.
#include "chat/model/MessageListOps.h"
#include "chat/state/ConversationListModel.h"
#include "chat/state/HomeShellState.h"
#include "chat/state/MessageListModel.h"
#include "support/TestSupport.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

namespace {

// With no text given the message reads "m" plus its id, so message("5") is "m5" each time and two
// lists built from the same id hold equal messages. The default sender 1002 differs from the
// session user 1001 used in the notification tests, so such a message counts as someone else's.
ChatMessage message(const QString &id, const QString &text = QString(), const QString &userId = QStringLiteral("1002"))
{
    return ChatMessage::fromJson(QJsonObject{
        {"message_id", id}, {"message", text.isEmpty() ? QStringLiteral("m") + id : text}, {"user_id", userId}});
}

QList<ChatMessage> messages(const QStringList &ids)
{
    QList<ChatMessage> list;
    for (const QString &id : ids)
        list.append(message(id));
    return list;
}

// Reads the ids through data() and the role, as a view would, and not from the model's own list.
QStringList keysOf(const MessageListModel &model)
{
    QStringList keys;
    for (int row = 0; row < model.rowCount(); ++row)
        keys.append(model.data(model.index(row), MessageListModel::MessageIdRole).toString());
    return keys;
}

// Unseen unless told otherwise. The extra fields go in last and so replace the defaults, as
// {"seen", true} does; an empty lastId leaves the last message out altogether. The markup in the
// text is there for the notification body, which must come out as "Hi & bye".
ConversationSummary conversation(const QString &id, const QString &lastId, const QJsonObject &extra = {})
{
    QJsonObject json{{"conversation_id", id}, {"name", QStringLiteral("Conversation ") + id}, {"seen", false}};
    if (!lastId.isEmpty())
        json.insert("last_message", QJsonObject{{"message_id", lastId}, {"message", "<b>Hi</b> &amp; bye"}});
    for (auto it = extra.begin(); it != extra.end(); ++it)
        json.insert(it.key(), it.value());
    return ConversationSummary::fromJson(json);
}

} // namespace

class HomeShellModelsTest : public QObject
{
    Q_OBJECT

private slots:
    // The three numbers count signals, not rows: neighbouring rows that come or go together are
    // one signal. Three older messages put in front of 5 and 6 therefore count as one insert.
    void syncChangesRowsWithoutReset_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("inserted");
        QTest::addColumn<int>("removed");
        QTest::addColumn<int>("moved");

        QTest::newRow("append one") << QStringList{"1", "2"} << QStringList{"1", "2", "3"} << 1 << 0 << 0;
        QTest::newRow("older page in front")
            << QStringList{"5", "6"} << QStringList{"1", "2", "3", "5", "6"} << 1 << 0 << 0;
        QTest::newRow("remove middle") << QStringList{"1", "2", "3"} << QStringList{"1", "3"} << 0 << 1 << 0;
        // Moving 4 to the top must be one move and not a remove with an insert, so that views keep
        // what they hold for the row.
        QTest::newRow("move last to top")
            << QStringList{"1", "2", "3", "4"} << QStringList{"4", "1", "2", "3"} << 0 << 0 << 1;
        // No id survives, yet there is still no reset: the two old rows go as one run and the
        // three new ones come as one run.
        QTest::newRow("replace all") << QStringList{"1", "2"} << QStringList{"7", "8", "9"} << 1 << 1 << 0;
        QTest::newRow("to empty") << QStringList{"1", "2"} << QStringList{} << 0 << 1 << 0;
        QTest::newRow("from empty") << QStringList{} << QStringList{"1", "2"} << 1 << 0 << 0;
        // Ids need not be unique here. Both rows with id 1 stay, and only 2 is put between them.
        QTest::newRow("repeated ids") << QStringList{"1", "1"} << QStringList{"1", "2", "1"} << 1 << 0 << 0;
        // 2 and 4 are not neighbours, so they go in two removes and leave 1, 3, 5. Moving 5 before
        // 1 is the one move, and 6 at the front and 7 at the end are the two inserts.
        QTest::newRow("mixed") << QStringList{"1", "2", "3", "4", "5"} << QStringList{"6", "5", "1", "3", "7"} << 2 << 2
                               << 1;
    }

    void syncChangesRowsWithoutReset()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(int, inserted);
        QFETCH(int, removed);
        QFETCH(int, moved);

        MessageListModel model;
        // Checks the model's signals and indexes against each other while the rows change, and
        // reports a mismatch as a test failure.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.sync(messages(before));
        // The spies are attached after the first sync, so filling the model does not count.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removes(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);

        model.sync(messages(after));

        QCOMPARE(keysOf(model), after);
        // A reset would make views drop their selection and scroll position, which the final order
        // of ids alone would not show.
        QCOMPARE(resets.count(), 0);
        QCOMPARE(inserts.count(), inserted);
        QCOMPARE(removes.count(), removed);
        QCOMPARE(moves.count(), moved);
    }

    // One changed message is one dataChanged of its row, nothing else.
    void changedValueIsOneDataChanged()
    {
        MessageListModel model;
        model.sync(messages({"1", "2", "3"}));
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removes(&model, &QAbstractItemModel::rowsRemoved);

        model.sync({message("1"), message("2", "edited"), message("3")});

        QCOMPARE(changed.count(), 1);
        // The first argument of dataChanged is the top left index; row 1 is the second message.
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 1);
        QCOMPARE(inserts.count() + removes.count(), 0);
        QCOMPARE(model.data(model.index(1), MessageListModel::TextRole).toString(), QStringLiteral("edited"));

        // The same content in new objects: still one signal in all, so sync compares values and
        // stays quiet when nothing differs.
        model.sync({message("1"), message("2", "edited"), message("3")});
        QCOMPARE(changed.count(), 1);
    }

    // The model's row-by-row edits give what the list operations give, with
    // one insert per run of new neighbours (an older page is one insert at
    // the top) and never a reset.
    void messageEditsMatchTheListOperations_data()
    {
        // As in the sync test the numbers are signals, one for each run of rows. Moves have no
        // column and no spy, so a row that only changes its place is not counted here.
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QStringList>("given"); // ids; "2*" is message 2 with other text
        QTest::addColumn<int>("inserts");
        QTest::addColumn<int>("removes");
        QTest::addColumn<int>("changes");
        QStringList page;
        QStringList loaded;
        // Page 11 to 20 goes in front of 21 to 30: ten new rows, but one insert.
        for (int i = 11; i <= 20; ++i)
            page.append(QString::number(i));
        for (int i = 21; i <= 30; ++i)
            loaded.append(QString::number(i));
        QTest::newRow("older page on top") << loaded << "merge" << page << 1 << 0 << 0;
        QTest::newRow("newer at the end")
            << QStringList{"1", "2", "3"} << "merge" << QStringList{"4", "5"} << 1 << 0 << 0;
        QTest::newRow("one changed in place")
            << QStringList{"1", "2", "3"} << "merge" << QStringList{"2*"} << 0 << 0 << 1;
        QTest::newRow("the same again") << QStringList{"1", "2", "3"} << "merge" << QStringList{"2"} << 0 << 0 << 0;
        QTest::newRow("a gap filled") << QStringList{"1", "2", "5", "6"} << "merge" << QStringList{"3", "4"} << 1 << 0
                                      << 0;
        // The result is 1 to 7, where each new id has a loaded one beside it. No two new rows
        // touch, so there are four inserts.
        QTest::newRow("spread out") << QStringList{"2", "4", "6"} << "merge" << QStringList{"5", "1", "7", "3"} << 4
                                    << 0 << 0;
        // The page is put in order before it goes in: 1, 2, 3 form one run ahead of 10.
        QTest::newRow("page out of order") << QStringList{"10"} << "merge" << QStringList{"3", "1", "2"} << 1 << 0 << 0;
        // The second copy of id 2 must not show up as a dataChanged after the insert, so the
        // repeat is settled before the rows are touched.
        QTest::newRow("an id twice in the page")
            << QStringList{"1"} << "merge" << QStringList{"2", "2*"} << 1 << 0 << 0;
        // 2 goes between 1 and x, and y goes behind x. Had y come before x, it would have joined 2
        // in a single run, so the count of two also fixes that order.
        QTest::newRow("ids that are not numbers last")
            << QStringList{"1", "x"} << "merge" << QStringList{"y", "2"} << 2 << 0 << 0;
        // Ids are the same only when their text is: 007 and 7 have equal numbers, but 007 becomes
        // a row of its own.
        QTest::newRow("the same number written twice")
            << QStringList{"7", "8"} << "merge" << QStringList{"007"} << 1 << 0 << 0;
        // The server's own order is merged as a whole once.
        QTest::newRow("loaded out of order")
            << QStringList{"3", "1", "2"} << "merge" << QStringList{"4"} << 1 << 0 << 0;
        // The merge also cleans up what was loaded: one of the two rows with id 1 goes, which is
        // the remove, and 2 is the insert.
        QTest::newRow("loaded with an id twice") << QStringList{"1", "1"} << "merge" << QStringList{"2"} << 1 << 1 << 0;
        // removeIds ignores the space in " 2", and the unknown 9 does no harm. Rows 2 and 4 are
        // apart, hence two removes.
        QTest::newRow("remove ids") << QStringList{"1", "2", "3", "4", "5"} << "removeIds"
                                    << QStringList{" 2", "4", "9"} << 0 << 2 << 0;
        // 2 and 3 are neighbours and leave in one remove.
        QTest::newRow("remove a run") << QStringList{"1", "2", "3", "4"} << "removeIds" << QStringList{"2", "3"} << 0
                                      << 1 << 0;
        QTest::newRow("remove ids out of order")
            << QStringList{"3", "1", "2"} << "removeIds" << QStringList{"1"} << 0 << 1 << 0;
        QTest::newRow("remove one") << QStringList{"1", "2", "3"} << "removeById" << QStringList{"2"} << 0 << 1 << 0;
        // Unlike removeIds, removeById takes the id as it is, so " 2" does not match 2 and nothing
        // is removed.
        QTest::newRow("remove none") << QStringList{"1", "2"} << "removeById" << QStringList{" 2"} << 0 << 0 << 0;
        QTest::newRow("replace one") << QStringList{"1", "2", "3"} << "replaceById" << QStringList{"3*"} << 0 << 0 << 1;
        // Replacing never adds: an id that is not loaded leaves the list as it was.
        QTest::newRow("replace unknown") << QStringList{"1"} << "replaceById" << QStringList{"5*"} << 0 << 0 << 0;
    }

    void messageEditsMatchTheListOperations()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, edit);
        QFETCH(QStringList, given);
        QFETCH(int, inserts);
        QFETCH(int, removes);
        QFETCH(int, changes);
        QList<ChatMessage> incoming;
        for (const QString &id : given) {
            // "2*" becomes id 2 with the text "other 2". Without the star the empty text lets
            // message() fill in "m2", equal to the loaded message, which is how "the same again"
            // expects no change.
            const bool other = id.endsWith(QLatin1Char('*'));
            const QString plain = other ? id.chopped(1) : id;
            incoming.append(message(plain, other ? QStringLiteral("other ") + plain : QString()));
        }
        const QList<ChatMessage> start = messages(before);

        // The expected list comes from the plain list functions. The table holds only the signal
        // counts, so a changed rule in MessageListOps has to be followed by the model to keep this
        // test passing.
        QList<ChatMessage> expected;
        if (edit == QLatin1String("merge"))
            expected = MessageListOps::mergeById(start, incoming);
        else if (edit == QLatin1String("removeIds"))
            expected = MessageListOps::removeIds(start, given);
        else if (edit == QLatin1String("removeById"))
            expected = MessageListOps::removeById(start, given.first());
        else
            expected = MessageListOps::replaceById(start, incoming.first());

        MessageListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Filled before the spies exist, so the signals of the first load are not part of the
        // counts.
        model.setMessages(start);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        bool reported = false;
        if (edit == QLatin1String("merge"))
            reported = model.merge(incoming);
        else if (edit == QLatin1String("removeIds"))
            reported = model.removeIds(given);
        else if (edit == QLatin1String("removeById"))
            reported = model.removeById(given.first());
        else
            reported = model.replaceById(incoming.first());

        // Compares whole messages and not just ids, so a row left with its old text fails as well.
        QCOMPARE(model.values(), expected);
        QCOMPARE(resets.count(), 0);
        QCOMPARE(inserted.count(), inserts);
        QCOMPARE(removed.count(), removes);
        QCOMPARE(changed.count(), changes);
        // The return value must be true exactly when the list has changed: false for "the same
        // again" and "replace unknown", true for each row that inserts, removes or changes
        // something.
        QCOMPARE(reported, expected != start);
        // Later edits go on from a list in order.
        QVERIFY(model.merge({message("1000")}));
        // A second edit on the same model: bookkeeping left wrong by the first one would show here
        // even if its own result was right.
        QCOMPARE(model.values(), MessageListOps::mergeById(expected, {message("1000")}));
    }

    void filterKeepsChipRows_data()
    {
        // Conversations 2 and 4 are both unseen, but 4 is archived. It therefore stays out of
        // "unread" and "all" and appears only under "archive".
        QTest::addColumn<int>("filter");
        QTest::addColumn<QStringList>("kept");
        QTest::newRow("all") << 0 << QStringList{"1", "2", "3"};
        QTest::newRow("unread") << 1 << QStringList{"2"};
        QTest::newRow("pinned") << 2 << QStringList{"3"};
        QTest::newRow("archive") << 3 << QStringList{"4"};
        // A number without a filter of its own falls back to the full list, which still leaves the
        // archived conversation out.
        QTest::newRow("unknown is all") << 9 << QStringList{"1", "2", "3"};
    }

    void filterKeepsChipRows()
    {
        QFETCH(int, filter);
        QFETCH(QStringList, kept);
        ConversationListModel source;
        ConversationFilterModel filtered;
        filtered.setSourceModel(&source);
        source.sync({conversation("1", "", {{"seen", true}}), conversation("2", ""),
            conversation("3", "", {{"seen", true}, {"is_pinned", true}}),
            conversation("4", "", {{"is_archived", true}})});
        // Set when the rows are already there, so the model has to filter again by itself and not
        // only as rows come in.
        filtered.setFilter(filter);
        QStringList ids;
        for (int row = 0; row < filtered.rowCount(); ++row)
            ids.append(filtered.data(filtered.index(row, 0), ConversationListModel::ConversationIdRole).toString());
        QCOMPARE(ids, kept);
    }

    // The list road: only a changed last message of a conversation already
    // known, in the background, without do-not-disturb, not muted, not seen.
    void conversationNotifications()
    {
        // 1001 is the session's own user id. The state is fed by hand here, without any request.
        FunctionWorkspaceSession session([] { return QStringLiteral("t"); }, [] { return QStringLiteral("1001"); });
        HomeShellState state(&session);
        state.onApplicationStateChanged(Qt::ApplicationInactive);
        // Records 100 and 110 as the last known messages without announcing them; only what
        // differs from these can notify.
        state.seedNotificationTracking({conversation("10", "100"), conversation("11", "110")});

        QVERIFY(state.collectConversationNotifications({conversation("10", "100")}).isEmpty());

        // 10 went from 100 to 101 and is announced. 12 is not yet known, so its 120 is only
        // recorded.
        const QList<MessageNotification> first
            = state.collectConversationNotifications({conversation("10", "101"), conversation("12", "120")});
        QCOMPARE(first.size(), 1);
        QCOMPARE(first.first().conversationId, QStringLiteral("10"));
        QCOMPARE(first.first().messageId, QStringLiteral("101"));
        QCOMPARE(first.first().title, QStringLiteral("Conversation 10"));
        // Tags are removed and entities decoded, so "<b>Hi</b> &amp; bye" is shown as plain text.
        QCOMPARE(first.first().body, QStringLiteral("Hi & bye"));
        QVERIFY(state.collectConversationNotifications({conversation("10", "101")}).isEmpty());
        // Seen for the first time in the last round: recorded, now it can announce.
        QCOMPARE(state.collectConversationNotifications({conversation("12", "121")}).size(), 1);

        // Each of the two calls brings a new message id, 111 and then 112, so it is the muted or
        // the seen flag that holds the notice back and not an id already recorded.
        QVERIFY(state.collectConversationNotifications({conversation("11", "111", {{"is_muted", true}})}).isEmpty());
        QVERIFY(state.collectConversationNotifications({conversation("11", "112", {{"seen", true}})}).isEmpty());

        state.setDoNotDisturb(true);
        QVERIFY(state.collectConversationNotifications({conversation("10", "102")}).isEmpty());
        state.setDoNotDisturb(false);
        // 102 was recorded while do-not-disturb was on. Switching it off must not announce it
        // late.
        QVERIFY(state.collectConversationNotifications({conversation("10", "102")}).isEmpty());

        state.onApplicationStateChanged(Qt::ApplicationActive);
        QVERIFY(state.collectConversationNotifications({conversation("10", "103")}).isEmpty());
        state.onApplicationStateChanged(Qt::ApplicationInactive);
        // The same for the active window: 103 arrived while the user was in the application and
        // stays silent after the switch to the background.
        QVERIFY(state.collectConversationNotifications({conversation("10", "103")}).isEmpty());
    }

    // The thread road: others' messages once each, titled by the sender.
    void threadNotifications()
    {
        FunctionWorkspaceSession session([] { return QStringLiteral("t"); }, [] { return QStringLiteral("1001"); });
        HomeShellState state(&session);
        state.onApplicationStateChanged(Qt::ApplicationInactive);
        // Two copies of the same thread that differ only in is_muted, so the last check on the
        // thread depends on that flag alone.
        const ConversationThread thread
            = ConversationThread::fromJson(QJsonObject{{"conversation_id", "5"}, {"name", "Thread name"}});
        const ConversationThread muted = ConversationThread::fromJson(
            QJsonObject{{"conversation_id", "5"}, {"name", "Thread name"}, {"is_muted", true}});

        // Sent by 1001, the session user, and therefore never announced.
        const ChatMessage own = message("500", "mine", "1001");
        const ChatMessage byUserName = ChatMessage::fromJson(
            QJsonObject{{"message_id", "501"}, {"message", "<i>yo</i>"}, {"user_id", "1002"}, {"user_name", "bruno"}});
        const ChatMessage anonymous = ChatMessage::fromJson(QJsonObject{{"message_id", "502"}, {"user_id", "1003"}});
        const ChatMessage noSender = ChatMessage::fromJson(QJsonObject{{"message_id", "503"}, {"message", "x"}});

        // Four messages give two notifications. The first has a user name for its title; the
        // second has none and takes the name of the thread instead.
        const QList<MessageNotification> notes
            = state.collectThreadNotifications({own, byUserName, anonymous, noSender}, thread);
        QCOMPARE(notes.size(), 2);
        QCOMPARE(notes.at(0).title, QStringLiteral("bruno"));
        QCOMPARE(notes.at(0).body, QStringLiteral("yo"));
        QCOMPARE(notes.at(0).conversationId, QStringLiteral("5"));
        QCOMPARE(notes.at(1).title, QStringLiteral("Thread name"));
        // The id recorded for the thread is that of the last message passed in, 503.
        QCOMPARE(state.lastMessageIds().value("5"), QStringLiteral("503"));

        // 501 was handled in the first call, so it must not be announced again when it comes back
        // alone.
        QVERIFY(state.collectThreadNotifications({byUserName}, thread).isEmpty());
        QVERIFY(state.collectThreadNotifications({message("504")}, muted).isEmpty());
        // With neither a sender's name nor a thread name there is still a title, the general text.
        QCOMPARE(HomeShellState::notificationTitle(ChatMessage(), ConversationThread()), QStringLiteral("New message"));
    }

    // Events carry the ids in several forms. An empty string in the table means that the payload
    // gives no such id.
    void dispatchReadsConversationAndMessageIds_data()
    {
        QTest::addColumn<QJsonObject>("payload");
        QTest::addColumn<QString>("conversationId");
        QTest::addColumn<QString>("messageId");
        // One id is a number and the other a string; both come out as strings.
        QTest::newRow("plain") << QJsonObject{{"conversation_id", 7}, {"message_id", "70"}} << "7"
                               << "70";
        // scope_id is the conversation and entity_id the message, but only with type "message":
        // the next row has the same scope under "story" and gives nothing.
        QTest::newRow("message scope") << QJsonObject{{"type", "message"}, {"scope_id", 42}, {"entity_id", 9}} << "42"
                                       << "9";
        QTest::newRow("scope of another type") << QJsonObject{{"type", "story"}, {"scope_id", 42}} << ""
                                               << "";
        QTest::newRow("nested conversation")
            << QJsonObject{{"conversation", QJsonObject{{"conversation_id", "8"}}}} << "8"
            << "";
        // A conversation field that is plain text is passed over and not taken as the id itself.
        QTest::newRow("nested not an object") << QJsonObject{{"conversation", "8"}} << ""
                                              << "";
        // A conversation_id that is present but null counts as missing, so the scope is still
        // tried and gives 3.
        QTest::newRow("null id falls through")
            << QJsonObject{{"conversation_id", QJsonValue()}, {"type", "message"}, {"scope_id", "3"}} << "3"
            << "";
    }

    void dispatchReadsConversationAndMessageIds()
    {
        QFETCH(QJsonObject, payload);
        QFETCH(QString, conversationId);
        QFETCH(QString, messageId);
        // A null QString equals "", so the functions may return either when they find no id.
        QCOMPARE(HomeShellState::eventConversationId(payload), conversationId);
        QCOMPARE(HomeShellState::eventMessageId(payload), messageId);
    }
};

// The moc file is included below because a class with Q_OBJECT declared in a .cpp needs its
// generated code in the same translation unit.
PARLOHAUS_TEST(HomeShellModelsTest)

#include "HomeShellModelsTest.moc"
