// Message and conversation actions against the devserver: each one succeeds,
// and with the server refusing, rolls back with its own text.
#include "HomeShellSendFixture.h"

using namespace SendTest;

// The tests name conversations and messages by fixed ids, such as message 112 in conversation 1,
// so they depend on the data the server holds after resetServer(). Each test builds its own Shell,
// which keeps notices and dialog answers of one test out of the next.
class HomeShellActionsTest : public QObject
{
    Q_OBJECT

private slots:
    // A skip in initTestCase skips every test of the class. The locale is fixed to English because
    // the tests compare the shown texts word for word.
    void initTestCase()
    {
        if (!DevServer::installConfig())
            QSKIP("no devserver configuration (PARLOHAUS_CONFIG)");
        switchUiLocale(AppLocale{QStringLiteral("en"), QString()});
    }

    // QtTest runs this before each test function and each data row, so the pin row does not start
    // from what the archive row left on the server.
    void init() { resetServer(); }

    void deleteMessage()
    {
        Peer peer;
        Shell shell;
        QVERIFY(shell.settle() && peer.live());
        QVERIFY(shell.open(QStringLiteral("1")));
        // Held as a value so that the same message can be passed to all three attempts, whatever
        // happens to its row in between.
        const ChatMessage own = *shell.message(QStringLiteral("112"));

        // Closed without confirming: nothing happens.
        shell.dialogs.confirmAnswer = false;
        runTask(shell.state->deleteMessage(own));
        QCOMPARE(shell.dialogs.confirmations.size(), 1);
        QCOMPARE(shell.dialogs.confirmations[0].title, QStringLiteral("Delete message?"));
        QCOMPARE(
            shell.dialogs.confirmations[0].body, QStringLiteral("This message will be removed from the conversation."));
        QCOMPARE(shell.dialogs.confirmations[0].confirmLabel, QStringLiteral("Delete"));
        QVERIFY(shell.message(QStringLiteral("112")));

        // Refused: the message stays and the error is the status.
        shell.dialogs.confirmAnswer = true;
        // The refusal is used up by one request: the deletion further down goes through without
        // anything being switched back.
        failNext(QStringLiteral("/chat/native/authorize"));
        runTask(shell.state->deleteMessage(own));
        QCOMPARE(shell.state->statusTextValue(), QStringLiteral("Refused by test."));
        QVERIFY(shell.message(QStringLiteral("112")));
        // A refused deletion shows as status only. A refused reaction gives only a notice, and a
        // refused pin gives both.
        QVERIFY(shell.notices.shown.isEmpty());

        // Accepted while it is being edited: edit mode ends, the composer empties.
        shell.state->startEditing(own);
        QVERIFY(!shell.state->composerText().isEmpty());
        runTask(shell.state->deleteMessage(own));
        QVERIFY(!shell.message(QStringLiteral("112")));
        QVERIFY(!shell.state->editTarget());
        QVERIFY(shell.state->composerText().isEmpty());
        // The refusal above had set the status, so this also shows that a later success clears it.
        QVERIFY(!shell.state->statusText());
        // The whole list is compared, which shows that the cancelled and the refused attempt added
        // no notice of their own.
        QCOMPARE(shell.notices.texts(), QStringList{QStringLiteral("Message deleted")});
        // Going through QVariant makes the comparison work whether the id arrives as a JSON number
        // or as a string.
        QVERIFY(peer.await(QStringLiteral("event_server_message_deleted"), [](const QJsonObject &p) {
            return p.value(QLatin1String("message_id")).toVariant().toString() == QLatin1String("112");
        }));
    }

    void reactions()
    {
        Peer peer;
        Shell shell;
        QVERIFY(shell.settle() && peer.live());
        QVERIFY(shell.open(QStringLiteral("1")));
        QVERIFY(!shell.state->reactionTypes().isEmpty());
        const ReactionType like = shell.state->reactionTypes().at(0);
        const ChatMessage message = *shell.message(QStringLiteral("101"));
        QVERIFY(!message.iReact());

        // Refused: the optimistic copy is restored and the notice names the error.
        failNext(QStringLiteral("/chat/native/authorize"));
        // The start form returns without waiting for the answer. That lets the next line see the
        // optimistic reaction; runTask would come back only after the rollback.
        shell.state->startToggleReaction(message, like);
        QCOMPARE(shell.message(QStringLiteral("101"))->iReaction(), std::optional<QString>(like.key()));
        QVERIFY(QTest::qWaitFor([&] { return !shell.notices.shown.isEmpty(); }, 5000));
        QCOMPARE(shell.notices.texts(), QStringList{QStringLiteral("Unable to update reaction: Refused by test.")});
        QVERIFY(!shell.message(QStringLiteral("101"))->iReact());
        QVERIFY(!shell.state->statusText());

        // This is still the copy from before the refused attempt, without a reaction. It matches
        // the restored row, so the toggle sets the reaction again instead of removing it.
        runTask(shell.state->toggleReaction(message, like));
        QCOMPARE(shell.message(QStringLiteral("101"))->iReaction(), std::optional<QString>(like.key()));
        QVERIFY(peer.await(QStringLiteral("event_server_message_reacted"), [&](const QJsonObject &p) {
            return p.value(QLatin1String("message_id")).toVariant().toString() == QLatin1String("101");
        }));
        // Read back from the server, because the row in the shell could carry the reaction from
        // the optimistic change alone.
        const MessagePage page
            = runTask(shell.state->chatApi()->fetchMessages(QStringLiteral("1"), shell.session.token));
        for (const ChatMessage &m : page.messages())
            if (m.messageId() == QLatin1String("101"))
                QCOMPARE(m.iReaction(), std::optional<QString>(like.key()));
    }

    void pinAndUnpinAMessage()
    {
        Peer peer;
        Shell shell;
        QVERIFY(shell.settle() && peer.live());
        QVERIFY(shell.open(QStringLiteral("1")));

        failNext(QStringLiteral("/chat/native/authorize"));
        runTask(shell.state->pinMessage(*shell.message(QStringLiteral("109"))));
        QCOMPARE(shell.notices.texts(), QStringList{QStringLiteral("Refused by test.")});
        QCOMPARE(shell.state->statusTextValue(), QStringLiteral("Refused by test."));

        runTask(shell.state->pinMessage(*shell.message(QStringLiteral("109"))));
        // The thread's pinned message is checked only once the shell is idle, not as soon as the
        // pin task returns.
        QVERIFY(shell.waitIdle());
        QVERIFY(peer.await(QStringLiteral("event_server_pinned"), [](const QJsonObject &p) {
            return p.value(QLatin1String("message_id")).toVariant().toString() == QLatin1String("109");
        }));
        QCOMPARE(shell.state->openThread()->pinnedMessage()->messageId(), QStringLiteral("109"));

        // No message means unpin. The event has the same name as for pinning, so the "do" field
        // has to tell the two apart.
        runTask(shell.state->pinMessage(std::nullopt));
        QVERIFY(shell.waitIdle());
        QVERIFY(peer.await(QStringLiteral("event_server_pinned"),
            [](const QJsonObject &p) { return p.value(QLatin1String("do")).toString() == QLatin1String("unpin"); }));
        QVERIFY(!shell.state->openThread()->pinnedMessage());

        // A message id that is not a number fails without a request.
        shell.notices.shown.clear();
        runTask(shell.state->pinMessage(ChatMessage::fromJson(QJsonObject{{"message_id", "abc"}})));
        // The list was cleared just before, so the one notice belongs to this call.
        QCOMPARE(shell.notices.shown.size(), 1);
    }

    void archiveAndPinConversations_data()
    {
        QTest::addColumn<bool>("archive");
        QTest::newRow("archive") << true;
        QTest::newRow("pin") << false;
    }

    // Both rows run the same steps; the three lambdas pick the archive or the pin side. A change
    // to the shared flow therefore has to hold for both actions.
    void archiveAndPinConversations()
    {
        QFETCH(bool, archive);
        Shell shell;
        QVERIFY(shell.settle());
        QVERIFY(shell.open(QStringLiteral("3")));
        // Generic because it is used on the open thread and on the list's summary, which are
        // different types with the same two getters.
        const auto flag = [&](const auto &item) { return archive ? item.isArchived() : item.isPinned(); };
        const auto toggle = [&] { return archive ? shell.state->toggleArchive() : shell.state->togglePin(); };
        const auto busy = [&] { return archive ? shell.state->archiving() : shell.state->pinning(); };

        // Refused: shown at once, then restored on the row and the thread.
        DevServer::control(QStringLiteral("next"),
            QJsonObject{{"match", archive ? "/3/archive" : "/3/pin"}, {"status", 500}, {"delayMs", 300},
                {"body", QJsonObject{{"status", "error"}, {"message", "Refused by test."}}}});
        // Only started here and finished further down. The flag and the busy state must already be
        // set when the call returns, as no event loop runs before the checks, and the 300 ms delay
        // keeps the answer away while the second toggle is tried.
        auto task = toggle();
        QVERIFY(busy());
        QVERIFY(flag(*shell.state->openThread()));
        QVERIFY(flag(*shell.summary(QStringLiteral("3"))));
        // Pinning also moves the conversation to the top at once, before the server has answered.
        if (!archive)
            QCOMPARE(shell.state->conversations().first().conversationId(), QStringLiteral("3"));
        // A second toggle while the first runs does nothing.
        runTask(toggle());
        // Now the first toggle runs to its end, where the 500 answer undoes the change. The task
        // is moved into runTask and must not be used afterwards.
        runTask(std::move(task));
        QVERIFY(!busy());
        QVERIFY(!flag(*shell.state->openThread()));
        QVERIFY(!flag(*shell.summary(QStringLiteral("3"))));
        // Exactly one notice, from the first toggle; the ignored second one must not report
        // anything.
        QCOMPARE(shell.notices.texts(),
            QStringList{archive ? QStringLiteral("Unable to update archive: Refused by test.")
                                : QStringLiteral("Unable to update pin: Refused by test.")});

        // Accepted.
        shell.notices.shown.clear();
        runTask(toggle());
        QVERIFY(!busy());
        QVERIFY(flag(*shell.state->openThread()));
        QVERIFY(flag(*shell.summary(QStringLiteral("3"))));
        // A successful pin is silent, as the row's new place already shows it, while archiving
        // says so in a notice.
        QCOMPARE(shell.notices.texts(), archive ? QStringList{QStringLiteral("Conversation archived")} : QStringList());
        if (!archive)
            QCOMPARE(shell.state->conversations().first().conversationId(), QStringLiteral("3"));
        runTask(toggle());
        QVERIFY(!flag(*shell.state->openThread()));
        // last() because the notice from archiving is still in the list before this one.
        if (archive)
            QCOMPARE(shell.notices.texts().last(), QStringLiteral("Conversation unarchived"));
    }

    // The answer changes the open thread only while it is the one acted on.
    void anArchiveFinishingAfterAnotherConversationOpened()
    {
        Shell shell;
        QVERIFY(shell.settle());
        QVERIFY(shell.open(QStringLiteral("3")));
        // The 600 ms hold the answer for conversation 3 back so that conversation 1 can be opened
        // in the meantime.
        delayNext(QStringLiteral("/3/archive"), 600);
        shell.state->startToggleArchive();
        QVERIFY(shell.open(QStringLiteral("1")));
        // The busy flag falls when the archive call is over, so the checks below see the state
        // after the late answer and not before it.
        QVERIFY(QTest::qWaitFor([&] { return !shell.state->archiving(); }, 10000));
        QVERIFY(shell.waitIdle());
        QCOMPARE(shell.state->openThread()->conversationId(), QStringLiteral("1"));
        QVERIFY(!shell.state->openThread()->isArchived());
        // The row of conversation 3 still gets the result, although its thread is no longer the
        // open one.
        QVERIFY(shell.summary(QStringLiteral("3"))->isArchived());
    }

    void deleteConversation()
    {
        Shell shell;
        QVERIFY(shell.settle());
        QVERIFY(shell.open(QStringLiteral("1")));
        // Gives the composer something to lose, so that the empty check after the deletion means
        // something.
        shell.state->setComposerText(QStringLiteral("about to go"));

        shell.dialogs.confirmAnswer = false;
        runTask(shell.state->deleteConversation());
        QCOMPARE(shell.dialogs.confirmations[0].title, QStringLiteral("Delete conversation?"));
        QCOMPARE(shell.dialogs.confirmations[0].body,
            QStringLiteral("This will remove \"Bruno Okafor\" from your chat list."));
        QVERIFY(shell.dialogs.confirmations[0].destructive);
        QVERIFY(shell.summary(QStringLiteral("1")));

        shell.dialogs.confirmAnswer = true;
        // Matches the conversation's own path, unlike the message actions above, whose refusals
        // are set on the authorize path.
        failNext(QStringLiteral("/chat/conversation/1"));
        runTask(shell.state->deleteConversation());
        QCOMPARE(shell.state->statusTextValue(), QStringLiteral("Refused by test."));
        QCOMPARE(shell.notices.texts(), QStringList{QStringLiteral("Unable to delete conversation: Refused by test.")});
        // The busy flag has to be released after a failure too, or the retry below could be taken
        // for a second call while the first still runs.
        QVERIFY(!shell.state->deletingConversation());
        QCOMPARE(shell.state->openConversationIdValue(), QStringLiteral("1"));
        QVERIFY(shell.summary(QStringLiteral("1")));

        shell.notices.shown.clear();
        runTask(shell.state->deleteConversation());
        QVERIFY(!shell.summary(QStringLiteral("1")));
        // Thread, conversation id and user id must go together; one left behind would point to a
        // conversation that is no longer in the list.
        QVERIFY(!shell.state->openThread() && !shell.state->openConversationId() && !shell.state->openUserId());
        QVERIFY(!shell.state->infoPanelOpen());
        QVERIFY(shell.state->composerText().isEmpty());
        QCOMPARE(shell.notices.texts(), QStringList{QStringLiteral("Conversation deleted")});

        // Nothing open: the conversation actions do nothing.
        const int asked = shell.dialogs.confirmations.size();
        runTask(shell.state->deleteConversation());
        runTask(shell.state->toggleArchive());
        runTask(shell.state->togglePin());
        QCOMPARE(shell.dialogs.confirmations.size(), asked);
        // Still only "Conversation deleted" from before: with nothing open the three calls neither
        // ask nor report.
        QCOMPARE(shell.notices.shown.size(), 1);
    }

    void replyTarget()
    {
        Shell shell;
        QVERIFY(shell.settle());
        QVERIFY(shell.open(QStringLiteral("1")));
        shell.state->startEditing(*shell.message(QStringLiteral("104")));
        // Edit and reply are separate targets, so after this call both are set, message 104 for
        // the edit and 101 for the reply.
        shell.state->chooseReply(*shell.message(QStringLiteral("101")));
        QVERIFY(shell.state->editTarget()); // choosing a reply keeps the edit
        QCOMPARE(shell.state->replyTarget()->messageId(), QStringLiteral("101"));
        shell.state->cancelReply();
        QVERIFY(!shell.state->replyTarget());
    }
};

PARLOHAUS_TEST(HomeShellActionsTest)
#include "HomeShellActionsTest.moc"
