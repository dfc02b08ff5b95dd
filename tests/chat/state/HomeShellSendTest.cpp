// Sending from the workspace against the devserver: every kind of send
// reaches a second member's socket; guards, failures, and answers that
// arrive after the conversation or the session moved on.
#include "HomeShellSendFixture.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

using namespace SendTest;

namespace {

// Stops the whole run when the file cannot be written, since the tests after it would fail for the
// wrong reason. The file is closed on return, so the content is on disk before the path is used.
// An existing file of that name is overwritten.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &content)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write(content);
    return path;
}

// A missing or non-string value gives an empty string, so the checks can run on any payload.
QString messageText(const QJsonObject &message)
{
    return message.value(QLatin1String("message")).toString();
}

} // namespace

// The tests share the devserver and one temporary folder; shells and peers are built anew in each
// test.
class HomeShellSendTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!DevServer::installConfig())
            QSKIP("no devserver configuration (PARLOHAUS_CONFIG)");
        switchUiLocale(AppLocale{QStringLiteral("en"), QString()});
        // Checked once here, because writeFile() ends the run when the folder is unusable.
        QVERIFY(m_files.isValid());
    }

    void init() { resetServer(); }

    // An address passes when it is http or https and contains ".gif", whatever the case and with
    // blanks around it ignored.
    void gifUrls_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("valid");
        QTest::newRow("https gif") << "https://media.test/cat.gif" << true;
        QTest::newRow("capitals and a query") << "  HTTPS://media.test/CAT.GIF?size=large " << true;
        // The ".gif" may stand in the middle of the address: here it is the start of ".gifv" and a
        // further path follows.
        QTest::newRow("gif anywhere") << "http://media.test/a.gifv/x" << true;
        QTest::newRow("ftp") << "ftp://media.test/cat.gif" << false;
        QTest::newRow("png") << "https://media.test/cat.png" << false;
        QTest::newRow("not a url") << "cat.gif" << false;
        // Contains ".gif" but is refused for its scheme, so the text alone is not enough.
        QTest::newRow("javascript") << "javascript:alert('.gif')" << false;
        QTest::newRow("empty") << "" << false;
    }

    void gifUrls()
    {
        QFETCH(QString, url);
        QFETCH(bool, valid);
        // A static check, so no workspace or server is needed.
        QCOMPARE(HomeShellState::isValidGifUrl(url), valid);
    }

    // Each kind of send arrives at the server and at the other member's
    // socket, shows in the thread, and clears what it should.
    void sendsReachTheOtherMember_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("composerCleared");
        for (const char *kind :
            {"text", "reply", "sticker", "sticker image", "gif url", "gif library", "photos", "files", "gif file"}) {
            // Both sticker kinds leave the typed text in the composer, because a sticker is sent
            // without it. The other seven kinds clear it.
            const bool kept = QByteArray(kind).startsWith("sticker");
            QTest::newRow(kind) << QString::fromLatin1(kind) << !kept;
        }
    }

    // Each branch performs one kind of send and stores a check for the message it should produce.
    // The common part after the branches waits for the peer's event, runs that check on it and
    // compares the result with the sender's thread.
    void sendsReachTheOtherMember()
    {
        QFETCH(QString, kind);
        QFETCH(bool, composerCleared);
        Peer peer;
        Shell shell;
        QVERIFY(shell.settle());
        // The peer has to be connected before the send, or it could miss the event.
        QVERIFY(peer.live());
        QVERIFY(shell.open(QStringLiteral("1")));
        // Dereferenced without a test, so the fixture data must contain message 101 in
        // conversation "1".
        const ChatMessage replyTo = *shell.message(QStringLiteral("101"));
        const QString text = QStringLiteral("Send of kind %1").arg(kind);
        // The blanks are there to be trimmed: the checks below compare with the bare text.
        shell.state->setComposerText(QStringLiteral("  ") + text + QStringLiteral("  "));

        // Filled now and run later on the peer's event. The lambdas refer to locals of this
        // function, which outlive the wait.
        std::function<bool(const QJsonObject &)> check;
        if (kind == QLatin1String("text")) {
            runTask(shell.state->submitComposer());
            check = [&](const QJsonObject &m) { return messageText(m) == text; };
        } else if (kind == QLatin1String("reply")) {
            shell.state->chooseReply(replyTo);
            runTask(shell.state->submitComposer());
            // A reply that went through drops its target, so the next message is not a reply by
            // accident.
            QVERIFY(!shell.state->replyTarget());
            check = [&](const QJsonObject &m) {
                return messageText(m) == text
                    && m.value(QLatin1String("reply_to_message")).toObject().value(QLatin1String("message_id"))
                    == QJsonValue(QStringLiteral("101"));
            };
        } else if (kind.startsWith(QLatin1String("sticker"))) {
            const bool byImage = kind.endsWith(QLatin1String("image"));
            // The two forms of a sticker: one with no id and a full image address, the other with
            // an id and a server path. The server's message must end with the matching image
            // either way.
            ChatSticker sticker = ChatSticker::fromJson(byImage
                    ? QJsonObject{{"title", "Loose"}, {"image", DevServer::origin() + "/media/stickers/loose.png"}}
                    : QJsonObject{{"id", 2}, {"title", "Anchor"}, {"image", "/media/stickers/anchor.png"}});
            runTask(shell.state->sendSticker(sticker));
            check = [byImage](const QJsonObject &m) {
                return m.value(QLatin1String("sticker"))
                    .toString()
                    .endsWith(byImage ? QLatin1String("loose.png") : QLatin1String("/media/stickers/anchor.png"));
            };
        } else if (kind == QLatin1String("gif url")) {
            // The blanks around the address are trimmed, and the composer's text goes along as the
            // message.
            runTask(shell.state->sendGifUrl(QStringLiteral(" https://media.test/dance.gif ")));
            check = [&](const QJsonObject &m) {
                return m.value(QLatin1String("gif")).toString() == QLatin1String("https://media.test/dance.gif")
                    && messageText(m) == text;
            };
        } else if (kind == QLatin1String("gif library")) {
            // Set before pickGif(), which asks the scripted library and sends what it returns.
            shell.dialogs.libraryChoice = QJsonObject{{"url", "https://media.test/library/wave.gif"}};
            runTask(shell.state->pickGif());
            QCOMPARE(shell.dialogs.libraryRequests.size(), 1);
            QCOMPARE(shell.dialogs.libraryRequests[0].path, QStringLiteral("/chat/gifs"));
            // A blank server label falls back to the translation.
            QCOMPARE(shell.dialogs.libraryRequests[0].title, QStringLiteral("GIFs"));
            QVERIFY(shell.dialogs.libraryRequests[0].libraryTab && shell.dialogs.libraryRequests[0].trendingTab);
            check = [](const QJsonObject &m) {
                return m.value(QLatin1String("gif")).toString().endsWith(QLatin1String("library/wave.gif"));
            };
        } else if (kind == QLatin1String("photos")) {
            // Two files become one message with two photos, not two messages.
            shell.dialogs.files = {writeFile(m_files, "one.png", "PNG1"), writeFile(m_files, "two.png", "PNG2")};
            shell.state->chooseReply(replyTo);
            runTask(shell.state->attachImage());
            QCOMPARE(shell.dialogs.pickedTypes, QList<ChatFileType>{ChatFileType::image});
            // Attachments use up the reply target just as text does.
            QVERIFY(!shell.state->replyTarget());
            check = [&](const QJsonObject &m) {
                return m.value(QLatin1String("photos")).toArray().size() == 2 && messageText(m) == text;
            };
        } else if (kind == QLatin1String("files")) {
            // The content has 7 + 1 + 5 = 13 bytes, the size that the server must report below.
            shell.dialogs.files = {writeFile(m_files, "notes.txt", "harbour notes")};
            runTask(shell.state->attachFile());
            check = [](const QJsonObject &m) {
                const QJsonArray files = m.value(QLatin1String("files")).toArray();
                return files.size() == 1
                    && files[0].toObject().value(QLatin1String("name")) == QJsonValue(QStringLiteral("notes.txt"))
                    && files[0].toObject().value(QLatin1String("size")).toInteger() == 13;
            };
        } else if (kind == QLatin1String("gif file")) {
            // Takes a path directly, so no picker is involved. The message carries the file as its
            // image, not in the "gif" field used by the address sends.
            runTask(shell.state->sendGifFile(writeFile(m_files, "local.gif", "GIF89a")));
            check = [&](const QJsonObject &m) {
                return m.value(QLatin1String("image")).toString().endsWith(QLatin1String(".gif"))
                    && messageText(m) == text;
            };
        }
        // The reloads after a send may still be running; the flags and the status text are read
        // once they have ended.
        QVERIFY(shell.waitIdle());
        QVERIFY(!shell.state->sending());
        QVERIFY(!shell.state->uploading());
        QVERIFY2(!shell.state->statusText(), qPrintable(shell.state->statusTextValue()));

        // Going through a variant accepts the id as a number or as a string.
        const auto event = peer.await(QStringLiteral("event_server_new_message"), [&](const QJsonObject &payload) {
            return payload.value(QLatin1String("conversation_id")).toVariant().toString() == QLatin1String("1")
                && check(payload.value(QLatin1String("message")).toObject());
        });
        QVERIFY2(event, qPrintable(kind));
        // The sender's thread shows it too.
        const std::optional<ChatMessage> last = shell.state->openThread()->messages().last();
        QCOMPARE(last->messageId(),
            event->payload().value(QLatin1String("message")).toObject().value(QLatin1String("message_id")).toString());
        QCOMPARE(shell.state->composerText().isEmpty(), composerCleared);
        // The reloads after the send must not move the workspace to another conversation.
        QCOMPARE(shell.state->openConversationIdValue(), QStringLiteral("1"));
    }

    // Once the server confirmed delivery, the send counts as sent even when a
    // later step fails: the composer clears, a notice tells, and nothing is
    // shown as a send error (a retry would duplicate the message).
    void aDeliveredSendCountsAsSent_data()
    {
        QTest::addColumn<QString>("failing");
        // The two steps that come after delivery: finalizing the send and reloading the
        // conversation list.
        QTest::newRow("finalize") << "/chat/native/finalize";
        QTest::newRow("list reload") << "/chat/conversations";
    }

    void aDeliveredSendCountsAsSent()
    {
        QFETCH(QString, failing);
        Peer peer;
        Shell shell;
        QVERIFY(shell.settle() && peer.live());
        QVERIFY(shell.open(QStringLiteral("1")));
        // Finalizing belongs to the native send, so the socket has to be ready for it; otherwise
        // the queued failure might not be met.
        QVERIFY(shell.state->realtime()->isReadyForNativeActions());
        const QString text = QStringLiteral("Delivered despite %1").arg(failing);
        shell.state->setComposerText(text);
        // Queued after the setup, which loads the conversation list too and would use up the
        // failure.
        failNext(failing);
        runTask(shell.state->submitComposer());

        QVERIFY2(!shell.state->statusText(), qPrintable(shell.state->statusTextValue()));
        QVERIFY(!shell.state->sending());
        QCOMPARE(shell.state->composerText(), QString());
        // Exactly one notice: it says that the message was sent and ends with the server's reason
        // for the later failure.
        QCOMPARE(shell.notices.shown.size(), 1);
        QVERIFY2(shell.notices.shown.first().text.startsWith(QStringLiteral("Message sent")),
            qPrintable(shell.notices.shown.first().text));
        QVERIFY(shell.notices.shown.first().text.endsWith(QStringLiteral("Refused by test.")));
        QVERIFY(shell.waitIdle());
        // The message may come in with a later reload or a socket event, so its arrival is polled.
        QTRY_VERIFY_WITH_TIMEOUT(shell.texts().contains(text), waitLimitMs(5000));
        // Once and not twice, although both the socket and a reload can bring the same message.
        QCOMPARE(shell.texts().count(text), 1);
        const MessagePage page = runTask(peer.api.fetchMessages(QStringLiteral("1"), peer.token));
        // The server's own copy is counted as well; a silent second send would show here as 2.
        QCOMPARE(std::count_if(page.messages().cbegin(), page.messages().cend(),
                     [&](const ChatMessage &m) { return m.text() == text; }),
            1);
    }

    // Goes through a refused save, a successful one, a message that cannot be edited, and a
    // cancel.
    void editsAreSavedAndEndEditMode()
    {
        Peer peer;
        Shell shell;
        QVERIFY(shell.settle() && peer.live());
        QVERIFY(shell.open(QStringLiteral("1")));
        // A copy from before the edit; it keeps the old text when the message changes below.
        const ChatMessage own = *shell.message(QStringLiteral("104"));
        shell.state->startEditing(own);
        QCOMPARE(shell.state->editTarget()->messageId(), QStringLiteral("104"));
        QCOMPARE(shell.state->composerText(), own.text().trimmed());
        // Starting an edit moves the focus into the composer, once.
        QCOMPARE(shell.dialogs.composerFocused, 1);

        // A refused save leaves edit mode and the text in place.
        failNext(QStringLiteral("/edit"));
        // Replaces the text that startEditing() had put into the composer.
        shell.state->setComposerText(QStringLiteral("The waves tonight"));
        runTask(shell.state->submitComposer());
        QCOMPARE(shell.state->statusTextValue(), QStringLiteral("Refused by test."));
        QVERIFY(shell.state->editTarget());
        QCOMPARE(shell.state->composerText(), QStringLiteral("The waves tonight"));
        QVERIFY(!shell.state->sending());

        // Submits the same text again without retyping it. The queued failure is used up, so this
        // save goes through.
        runTask(shell.state->submitComposer());
        QVERIFY(!shell.state->editTarget());
        QVERIFY(shell.state->composerText().isEmpty());
        QCOMPARE(shell.message(QStringLiteral("104"))->text(), QStringLiteral("The waves tonight"));
        // One notice in all, so the refused save made none; its error went to the status text.
        QCOMPARE(shell.notices.texts(), QStringList{QStringLiteral("Message updated")});
        // The edit's notice leaves the status text alone.
        QVERIFY(!shell.state->statusText());
        // The peer learns of the edit through its own event, not as a new message.
        QVERIFY(peer.await(QStringLiteral("event_server_message_updated"), [](const QJsonObject &p) {
            return p.value(QLatin1String("message_id")).toVariant().toString() == QLatin1String("104");
        }));

        // Media-only messages cannot be edited; cancelling empties the composer.
        shell.state->startEditing(*shell.message(QStringLiteral("103")));
        // Message 103 has no text to edit, so the request is ignored and no edit begins.
        QVERIFY(!shell.state->editTarget());
        shell.state->startEditing(own);
        shell.state->cancelEditing();
        QVERIFY(!shell.state->editTarget());
        QVERIFY(shell.state->composerText().isEmpty());
    }

    // Runs the refusals one after another in a single workspace, so each step has to leave things
    // clean for the next.
    void guardsAndRefusals()
    {
        Shell shell;
        QVERIFY(shell.settle());
        QVERIFY(shell.open(QStringLiteral("1")));
        // Compared after the refused send to show that no row was added.
        const int before = shell.state->openThread()->messages().size();

        // Blanks only: nothing at all.
        shell.state->setComposerText(QStringLiteral("   "));
        runTask(shell.state->submitComposer());
        QVERIFY(!shell.state->statusText());
        // Focus was not touched, so the submit stopped before doing anything.
        QCOMPARE(shell.dialogs.focusCleared, 0);

        // A sticker during an edit is refused with a notice.
        shell.state->startEditing(*shell.message(QStringLiteral("104")));
        runTask(shell.state->sendSticker(ChatSticker::fromJson(QJsonObject{{"id", 1}, {"image", "/s.png"}})));
        QCOMPARE(shell.notices.texts(), QStringList{QStringLiteral("Finish editing the current message first.")});
        // Leaves edit mode; the sends that follow would otherwise be refused for the same reason.
        shell.state->cancelEditing();

        runTask(shell.state->sendGifUrl(QStringLiteral("https://media.test/cat.png")));
        QCOMPARE(shell.state->statusTextValue(), QStringLiteral("Enter a valid GIF URL."));

        // A refused send keeps the composer, the reply target and shows the error.
        shell.state->setComposerText(QStringLiteral("Kept on failure"));
        shell.state->chooseReply(*shell.message(QStringLiteral("101")));
        // Refused in the prepare step, before anything is delivered. Here a retry is harmless, so
        // the text and the reply target are kept, unlike after a confirmed delivery.
        failNext(QStringLiteral("/chat/native/prepare"), QStringLiteral("Server is busy."));
        runTask(shell.state->submitComposer());
        QCOMPARE(shell.state->statusTextValue(), QStringLiteral("Server is busy."));
        QCOMPARE(shell.state->composerText(), QStringLiteral("Kept on failure"));
        QVERIFY(shell.state->replyTarget());
        QVERIFY(!shell.state->sending());
        QVERIFY(shell.waitIdle());
        QCOMPARE(shell.state->openThread()->messages().size(), before);

        // More files than the server allows: nothing is uploaded.
        QStringList eleven;
        // One more than the limit of 10.
        for (int i = 0; i < 11; ++i)
            eleven.append(writeFile(m_files, QStringLiteral("p%1.png").arg(i), "PNG"));
        shell.dialogs.files = eleven;
        // The sticker's notice is still recorded, and the next check compares the whole list.
        shell.notices.shown.clear();
        runTask(shell.state->attachImage());
        QCOMPARE(shell.notices.texts(), QStringList{QStringLiteral("Max attachments 10")});
        QVERIFY(!shell.state->uploading());

        // Without an open conversation nothing is sent.
        shell.dialogs.confirmAnswer = true;
        // Deleting the open conversation leaves none open, which is the state the sends below
        // need.
        runTask(shell.state->deleteConversation());
        QVERIFY(!shell.state->openConversationId() && !shell.state->openUserId());
        shell.state->setComposerText(QStringLiteral("Nowhere to go"));
        // The list holds functions and not tasks, because a task starts as soon as it is created.
        // Each send thus begins in its own round, after the composer has been filled again.
        for (const auto &send :
            std::initializer_list<std::function<QCoro::Task<void>()>>{[&] { return shell.state->submitComposer(); },
                [&] {
                    return shell.state->sendSticker(ChatSticker::fromJson(QJsonObject{{"id", 1}}));
                },
                [&] { return shell.state->sendGifUrl(QStringLiteral("https://media.test/a.gif")); },
                [&] { return shell.state->sendGifFile(QStringLiteral("/nonexistent.gif")); }}) {
            shell.state->setComposerText(QStringLiteral("Nowhere to go"));
            runTask(send());
            // The file of the last send does not exist, yet the message is about the conversation:
            // that check comes before the file is read.
            QCOMPARE(shell.state->statusTextValue(), QStringLiteral("Select a conversation first."));
            QVERIFY(!shell.state->sending() && !shell.state->uploading());
            QCOMPARE(shell.state->composerText(), QStringLiteral("Nowhere to go"));
        }
    }

    // The answer of a send lands only where it was sent: a conversation opened
    // meanwhile neither shows it nor loses what was typed there.
    void aSendFinishingAfterAnotherConversationOpened()
    {
        Peer peer;
        Shell shell;
        QVERIFY(shell.settle() && peer.live());
        QVERIFY(shell.open(QStringLiteral("1")));
        // Holds the send in its first step long enough to open another conversation and type
        // there.
        delayNext(QStringLiteral("/chat/native/prepare"), 800);
        shell.state->setComposerText(QStringLiteral("For Bruno only"));
        shell.state->startSubmitComposer();
        // Raised before the start call returns, so no wait is needed.
        QVERIFY(shell.state->sending());
        QVERIFY(shell.open(QStringLiteral("2")));
        shell.state->setComposerText(QStringLiteral("Draft for Chiara"));

        // Waited for separately, because waitIdle() does not look at sending.
        QVERIFY(QTest::qWaitFor([&] { return !shell.state->sending(); }, 10000));
        QVERIFY(shell.waitIdle());
        QCOMPARE(shell.state->openConversationIdValue(), QStringLiteral("2"));
        QVERIFY(!shell.texts().contains(QStringLiteral("For Bruno only")));
        QCOMPARE(shell.state->composerText(), QStringLiteral("Draft for Chiara"));
        QVERIFY(!shell.state->statusText());
        // It did arrive where it was sent.
        QVERIFY(peer.await(QStringLiteral("event_server_new_message"), [](const QJsonObject &p) {
            return messageText(p.value(QLatin1String("message")).toObject()) == QLatin1String("For Bruno only");
        }));
        // The list entry of "1" is updated although "2" is open.
        QCOMPARE(shell.summary(QStringLiteral("1"))->lastMessage()->text(), QStringLiteral("For Bruno only"));
    }

    // The session is replaced while a send is held back. The old send must not touch the new
    // session's flags, status text or thread.
    void aSendFinishingAfterTheSessionChanged()
    {
        Shell shell;
        QVERIFY(shell.settle());
        QVERIFY(shell.open(QStringLiteral("1")));
        delayNext(QStringLiteral("/chat/native/prepare"), 800);
        shell.state->setComposerText(QStringLiteral("Sent by the old session"));
        shell.state->startSubmitComposer();
        // Both fields change before sessionChanged(), so the state does not see a mix of the two
        // members.
        shell.session.userId = QStringLiteral("1003");
        shell.session.token = DevServer::sessionFor(QStringLiteral("1003"));
        shell.state->sessionChanged();
        // Cleared by the session change itself; the old request is still held by the server at
        // this point.
        QVERIFY(!shell.state->sending());

        // Longer than the 800 ms delay, so the old answer has arrived by the time of the checks.
        // There is no flag left to wait for.
        QTest::qWait(1200);
        QVERIFY(shell.waitIdle());
        QVERIFY(!shell.state->sending());
        QVERIFY(!shell.state->statusText());
        QVERIFY(!shell.texts().contains(QStringLiteral("Sent by the old session")));
        QVERIFY(!shell.summary(QStringLiteral("1"))); // 1003 is not in Ada and Bruno's conversation
    }

    // Leaving the conversation during the upload gives up the send: the files are not sent to the
    // old conversation or announced in the new one.
    void attachmentsAbandonedWhenTheConversationChanges()
    {
        Peer peer;
        Shell shell;
        QVERIFY(shell.settle() && peer.live());
        QVERIFY(shell.open(QStringLiteral("1")));
        shell.dialogs.files = {writeFile(m_files, "a.png", "PNG-A"), writeFile(m_files, "b.png", "PNG-B")};
        // The newest message before the attempt; the same id afterwards means that nothing was
        // added.
        const QString before = peer.latest(QStringLiteral("1"))->messageId();
        delayNext(QStringLiteral("/chat/upload/photo"), 600);
        shell.state->startAttach(0);
        // The upload starts after the picker has answered. The switch has to come during the
        // upload, so the flag is awaited first.
        QVERIFY(QTest::qWaitFor([&] { return shell.state->uploading(); }, 5000));
        QVERIFY(shell.open(QStringLiteral("2")));
        // The flag must fall for an abandoned upload too, or the next attachment would be blocked.
        QVERIFY(QTest::qWaitFor([&] { return !shell.state->uploading(); }, 10000));
        QVERIFY(shell.waitIdle());
        // Read from the server through the peer, since the workspace now shows another
        // conversation.
        QCOMPARE(peer.latest(QStringLiteral("1"))->messageId(), before);
        QVERIFY(shell.notices.shown.isEmpty());
    }

    void panelsHandOverAndReannounce()
    {
        Shell shell;
        QVERIFY(shell.settle());
        QVERIFY(shell.open(QStringLiteral("3")));
        // The scripted panels close at once, so each task also runs what follows the closing of
        // its panel.
        runTask(shell.state->openStoryManager());
        runTask(shell.state->openPagesInbox());
        runTask(shell.state->openGroupMembers());
        QCOMPARE(shell.dialogs.panels,
            (QStringList{QStringLiteral("stories"), QStringLiteral("pages"), QStringLiteral("members:3")}));
        // Closing a panel may start reloads; once they have finished, conversation "3" must still
        // be open.
        QVERIFY(shell.waitIdle());
        QCOMPARE(shell.state->openConversationIdValue(), QStringLiteral("3"));
    }

private:
    // Shared by the tests of this class and deleted with its files when the object is destroyed.
    QTemporaryDir m_files;
};

PARLOHAUS_TEST(HomeShellSendTest)
#include "HomeShellSendTest.moc"
