/*
 * Drives a HomeShellState through blocking, the blocked list, reports and profile links, and
 * checks both what the client shows and what the devserver recorded. A typical test builds a
 * Shell, waits in settle(), opens conversation "1", then either runs an action to its end with
 * runTask or starts it with a start... method and polls. Dialog answers and queued server delays
 * or failures must be in place before the action that meets them. The devserver's data is shared
 * by the tests, so it is reset before each one.
 */
#include "chat/state/HomeShellSendFixture.h"

#include "core/ApiLogger.h"
#include "core/AppException.h"
#include "core/ExternalUrl.h"

#include <QScopeGuard>

using namespace SendTest;

namespace {

// The clear flag travels with the read, so a call returns what was recorded since the previous
// call and then forgets it. Tests call it once with an empty path to drop the setup traffic, and
// again with the real path to count. Two paths cannot be counted from the same batch. The path
// must match exactly: "/user/blocked" does not count as "/user/block".
int requestsTo(const QString &path)
{
    int count = 0;
    const QJsonArray requests = DevServer::control(QStringLiteral("safety/requests"), QJsonObject{{"clear", true}})
                                    .value("requests")
                                    .toArray();
    for (const QJsonValue &r : requests)
        count += r["path"].toString() == path ? 1 : 0;
    return count;
}

// Bruno's HTTP send to Ada's conversation; the server's refusal text, or empty when it went through.
QString brunoSends(const QString &text)
{
    // A client of its own with Bruno's token, so the answer shows the server's rule and not the
    // state of Ada's workspace.
    ChatApiClient api;
    try {
        runTask(api.sendMessage(QStringLiteral("1"), QString(), DevServer::sessionFor(QStringLiteral("1002")),
            OutgoingMessage{.text = text}));
    } catch (const AppException &error) {
        // Other exception types pass through and fail the test, so a defect in the helper is not
        // taken for a refusal.
        return error.message();
    }
    return QString();
}

// Answers of the blocked list the client has read (the API log's response records).
int blockedListAnswers(const LogCapture &log)
{
    // Counts a record only when both markers are present, so the request's own record is left out.
    // It sees nothing unless the API log was enabled before the request.
    int n = 0;
    for (const QString &record : log.records()) {
        if (record.contains(QLatin1String("[API RESPONSE]")) && record.contains(QLatin1String("/user/blocked")))
            ++n;
    }
    return n;
}

} // namespace

// Blocking, the blocked list and reports in the workspace, against the devserver.
class HomeShellSafetyTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips the whole class, so the tests do not fail on a machine
        // without the devserver.
        if (!DevServer::installConfig())
            QSKIP("needs the devserver (PARLOHAUS_CONFIG)");
        // Several tests compare English literals, so the locale is fixed here.
        switchUiLocale(AppLocale{QStringLiteral("en"), QString()});
    }

    // Qt calls this before each test and before each data row. The fixed counts below, such as 23
    // blocked users, depend on starting from the fixture data.
    void init() { resetServer(); }

    // Follows one block through the dialog, the thread's flags and the server's own refusal, then
    // undoes it and checks the same places again.
    void blockingTheOpenPeerStopsTheirSendsAndUnblockingRestoresThem()
    {
        Shell shell;
        QVERIFY(shell.settle());
        QVERIFY(shell.open(QStringLiteral("1")));
        QVERIFY(shell.state->openThread()->canSendMessages());
        // The scripted dialog confirms by default, so this call goes all the way to the server.
        runTask(shell.state->toggleBlockActiveUser());
        QCOMPARE(shell.dialogs.confirmations.size(), 1);
        const ConfirmationRequest asked = shell.dialogs.confirmations.first();
        QCOMPARE(asked.title, translate(QStringLiteral("block_user_title")));
        QVERIFY(asked.body.contains(shell.state->openThread()->name()));
        QCOMPARE(asked.confirmIcon, QStringLiteral("block"));
        QCOMPARE(asked.cancelLabel, translate(QStringLiteral("cancel")));
        QVERIFY(asked.destructive);
        QVERIFY(!shell.state->openThread()->canSendMessages());
        QVERIFY(shell.state->openThread()->blockedByMe());
        QVERIFY(!shell.state->blockActionBusy());
        QVERIFY(!shell.notices.texts().isEmpty());
        // Failure notices start with "Unable", so this accepts any success wording.
        QVERIFY(!shell.notices.texts().last().startsWith(QStringLiteral("Unable")));
        QCOMPARE(brunoSends(QStringLiteral("after the block")),
            QStringLiteral("You cannot send messages in this conversation."));
        // The blocked list may still be loading after the toggle has returned. Waiting here keeps
        // that load from overlapping the unblock.
        QTRY_VERIFY(!shell.state->blockedUsersLoading());

        // Unblocking asks nothing.
        runTask(shell.state->toggleBlockActiveUser());
        // Still the one confirmation from the block; the second toggle added none.
        QCOMPARE(shell.dialogs.confirmations.size(), 1);
        QVERIFY(shell.state->openThread()->canSendMessages());
        QVERIFY(!shell.state->openThread()->isBlocked());
        QCOMPARE(brunoSends(QStringLiteral("after the unblock")), QString());
    }

    // Both members block each other, and Ada then lifts her block. Her own flag goes, but the
    // thread stays blocked because Bruno's remains.
    void unblockingAPeerWhoAlsoBlockedKeepsTheBlock()
    {
        Shell shell;
        QVERIFY(shell.settle());
        ChatApiClient api;
        // Both blocks are made through the API before the conversation is opened, so the open
        // reads them from the server and no dialog is involved.
        runTask(api.blockUser(DevServer::sessionFor(QStringLiteral("1002")), QStringLiteral("1001")));
        runTask(api.blockUser(shell.session.token, QStringLiteral("1002")));
        QVERIFY(shell.open(QStringLiteral("1")));
        QVERIFY(shell.state->openThread()->blockedByMe());
        runTask(shell.state->toggleBlockActiveUser());
        QVERIFY(shell.dialogs.confirmations.isEmpty());
        QVERIFY(!shell.state->openThread()->blockedByMe());
        // isBlocked() covers either direction, while blockedByMe() covers Ada's side only. This is
        // the case where the two differ.
        QVERIFY(shell.state->openThread()->isBlocked());
        QVERIFY(!shell.state->openThread()->canSendMessages());
    }

    void cancellingSendsNothing()
    {
        Shell shell;
        QVERIFY(shell.settle());
        QVERIFY(shell.open(QStringLiteral("1")));
        // Drops the requests made while settling and opening, so the count below starts at the
        // toggle.
        requestsTo(QString());
        shell.dialogs.confirmAnswer = false;
        runTask(shell.state->toggleBlockActiveUser());
        QCOMPARE(shell.dialogs.confirmations.size(), 1);
        // The cancelled path has to lower the busy flag too, or the action would stay locked after
        // a cancel.
        QVERIFY(!shell.state->blockActionBusy());
        QCOMPARE(requestsTo(QStringLiteral("/user/block")), 0);
        QVERIFY(shell.state->openThread()->canSendMessages());
    }

    // The block of conversation "1" is still running when "2" is opened. Its completion must
    // neither reopen "1" nor mark the peer of "2" as blocked.
    void switchingConversationDuringABlockDoesNotJumpBack()
    {
        Shell shell;
        QVERIFY(shell.settle());
        QVERIFY(shell.open(QStringLiteral("1")));
        delayNext(QStringLiteral("/user/block"), 600);
        shell.state->startToggleBlockActiveUser();
        // The switch has to happen while the block is in flight. Without this wait the open could
        // run first and the overlap would not be tested.
        QTRY_VERIFY(shell.state->blockActionBusy());
        QVERIFY(shell.open(QStringLiteral("2")));
        QTRY_VERIFY(!shell.state->blockActionBusy());
        QVERIFY(shell.waitIdle());
        QCOMPARE(shell.state->openConversationIdValue(), QStringLiteral("2"));
        QVERIFY(!shell.state->openThread()->blockedByMe());
        // last() needs a non-empty list, so this line also depends on the block having announced
        // itself after the switch.
        QVERIFY(!shell.notices.texts().last().startsWith(QStringLiteral("Unable")));
    }

    // The block succeeds but the list reload after it is refused. The notice reports the block and
    // the status text carries the reload's error, so the member is not told that the block failed.
    void aFailingFollowUpStillReportsTheBlock()
    {
        Shell shell;
        QVERIFY(shell.settle());
        QVERIFY(shell.open(QStringLiteral("1")));
        // Queued after the open, since the setup loads this list as well and would use up the
        // failure.
        failNext(QStringLiteral("/chat/conversations"), QStringLiteral("List refused by test."));
        runTask(shell.state->toggleBlockActiveUser());
        QVERIFY(!shell.notices.texts().last().startsWith(QStringLiteral("Unable")));
        QCOMPARE(shell.state->statusText().value_or(QString()), QStringLiteral("List refused by test."));
        QVERIFY(!shell.state->openThread()->canSendMessages());
    }

    // The fixture has 23 blocked users: the first page brings 20, the second the last 3. The test
    // then unblocks two of them and checks that a second start is ignored while one runs.
    void theBlockedListPagesAndUnblocksOneAtATime()
    {
        Shell shell;
        QVERIFY(shell.settle());
        runTask(shell.state->loadBlockedUsers(false, false));
        BlockedUserListModel *model = shell.state->blockedUsersModel();
        QCOMPARE(model->count(), 20);
        QVERIFY(shell.state->blockedUsersHasMore());
        runTask(shell.state->loadMoreBlockedUsers());
        QCOMPARE(model->count(), 23);
        QVERIFY(!shell.state->blockedUsersHasMore());
        runTask(shell.state->loadMoreBlockedUsers()); // the gate: no offset, no request
        requestsTo(QString());

        // The ids are copied now because the reload after an unblock replaces the rows.
        const QString first = model->values().at(0).userId().trimmed();
        const QString second = model->values().at(1).userId().trimmed();
        // Keeps the first unblock running long enough for the second start to meet it.
        delayNext(QStringLiteral("/user/unblock"), 400);
        shell.state->startUnblockUser(model->values().at(0).userId());
        QTRY_COMPARE(shell.state->unblockingUserIdText(), first);
        shell.state->startUnblockUser(model->values().at(1).userId()); // ignored while the first runs
        QTRY_VERIFY(shell.state->unblockingUserIdText().isEmpty());
        QTRY_VERIFY(!shell.notices.texts().isEmpty());
        // One request although two unblocks were started: the second was dropped, not queued.
        QCOMPARE(requestsTo(QStringLiteral("/user/unblock")), 1);
        // Of 23 users 22 remain, and the reload brings the first 20 of them.
        QTRY_COMPARE(model->count(), 20); // the silent reload: back to the first page
        QCOMPARE(model->rowOf(first), -1);
        shell.state->startUnblockUser(second);
        // The row is checked and not the count: 21 users remain, so the first page still holds 20.
        QTRY_COMPARE(model->rowOf(second), -1);
        QVERIFY(shell.state->blockedUsersErrorText().isEmpty());
    }

    // "abc" is not a usable user id. The error appears both in the list's error text and in a
    // notice, and the busy id is cleared again.
    void anUnblockOfAnInvalidIdFails()
    {
        Shell shell;
        QVERIFY(shell.settle());
        runTask(shell.state->unblockUser(BlockedUser::fromJson(QJsonObject{{"user_id", "abc"}})));
        QCOMPARE(shell.state->blockedUsersErrorText(), QStringLiteral("Invalid user id."));
        QCOMPARE(shell.notices.texts().last(), QStringLiteral("Unable to unblock user: Invalid user id."));
        QVERIFY(shell.state->unblockingUserIdText().isEmpty());
    }

    // The account changes while the first account's blocked list is on its way. The late answer
    // must not fill the second account's list.
    void aLateAnswerAfterAnAccountSwitchIsDropped()
    {
        Shell shell;
        QVERIFY(shell.settle());
        // Logging has to be on, and the capture in place, before the load starts; the response
        // record is how the test knows that the answer came.
        ApiLogger::setEnabled(true);
        // QVERIFY leaves the function on failure, so the guard is what turns logging off on each
        // way out.
        const auto quiet = qScopeGuard([] { ApiLogger::setEnabled(false); });
        const LogCapture log;
        delayNext(QStringLiteral("/user/blocked"), 500);
        shell.state->startLoadBlockedUsers();
        // Checked without waiting: the start call raises the flag before it returns.
        QVERIFY(shell.state->blockedUsersLoading());
        // The state holds a pointer to this session, so both fields are changed before
        // sessionChanged() makes it look again.
        shell.session.userId = QStringLiteral("1002");
        shell.session.token = DevServer::sessionFor(QStringLiteral("1002"));
        shell.state->sessionChanged();
        // The flag falls at once, without waiting for the old request to finish.
        QVERIFY(!shell.state->blockedUsersLoading());
        // The first account's answer arrives and changes nothing.
        QTRY_VERIFY(blockedListAnswers(log) == 1);
        // Meaningful only after the wait above; before the answer arrived the list would be empty
        // anyway.
        QCOMPARE(shell.state->blockedUsersModel()->count(), 0);
        QVERIFY(!shell.state->blockedUsersLoading());
    }

    // An empty variant keeps the devserver's own categories, and an empty notice means that the
    // notice is not checked. The last column is the number of reports the server must hold
    // afterwards.
    void reports_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QString>("notice"); // a prefix
        QTest::addColumn<int>("reports");
        QTest::newRow("chosen reason reaches the server") << QString() << true << QString() << 1;
        QTest::newRow("dialog cancelled") << QString() << false << QString() << 0;
        QTest::newRow("no categories") << "empty" << true << "No report categories are available." << 0;
        QTest::newRow("items an object") << "items_object" << true << "Unable to submit report: " << 0;
    }

    void reports()
    {
        QFETCH(QString, variant);
        QFETCH(bool, answer);
        QFETCH(QString, notice);
        QFETCH(int, reports);
        // Set before the Shell exists, so the variant is in force whenever the categories are
        // requested.
        if (!variant.isEmpty())
            DevServer::control(QStringLiteral("safety/report-categories"), QJsonObject{{"variant", variant}});
        Shell shell;
        QVERIFY(shell.settle());
        QVERIFY(shell.open(QStringLiteral("1")));
        // Left unset, the scripted dialog returns no choice, which is how the cancelled row works.
        if (answer)
            shell.dialogs.reportAnswer = ReportChoiceResult{12, QStringLiteral("  rude  ")};
        runTask(shell.state->reportActiveUser());
        QVERIFY(!shell.state->reportActionBusy());
        if (!notice.isEmpty())
            QVERIFY2(shell.notices.texts().last().startsWith(notice), qPrintable(shell.notices.texts().last()));
        // Read from the server, so a report counts only if it really arrived.
        const QJsonArray made = DevServer::control(QStringLiteral("safety/reports")).value("reports").toArray();
        QCOMPARE(made.size(), reports);
        if (reports == 1) {
            QCOMPARE(shell.dialogs.reportNames, QStringList{shell.state->openThread()->name()});
            // Needs at least two choices. The label shows that the server's categories reached the
            // dialog in order.
            QCOMPARE(shell.dialogs.reportChoices.first().at(1).label, QStringLiteral("Harassment"));
            QCOMPARE(made[0]["user_id"].toString(), QStringLiteral("1002"));
            QCOMPARE(made[0]["category"].toInt(), 12);
            // The dialog gave "  rude  "; the blanks are trimmed before the report is sent.
            QCOMPARE(made[0]["reason"].toString(), QStringLiteral("rude"));
        }
    }

    void profileAddresses_data()
    {
        QTest::addColumn<QJsonObject>("conversation");
        QTest::addColumn<QString>("address"); // after the origin when it starts with "/"
        // The profile address wins over the user name when both are given.
        QTest::newRow("profile url, trimmed") << QJsonObject{{"profile_url", " https://site.test/bruno "},
            {"user_name", "bruno"}} << "https://site.test/bruno";
        // The blanks around the name go and the rest is percent-encoded: the space becomes %20,
        // the slash %2F and é its two UTF-8 bytes, %C3%A9. Encoding the slash keeps the name a
        // single path segment.
        QTest::newRow("user name, encoded") << QJsonObject{{"user_name", " ana maria/é "}} << "/ana%20maria%2F%C3%A9";
        // A name of blanks counts as no name, so there is no address.
        QTest::newRow("neither") << QJsonObject{{"user_name", "  "}} << QString();
    }

    void profileAddresses()
    {
        QFETCH(QJsonObject, conversation);
        QFETCH(QString, address);
        // The devserver's origin depends on the configuration, so the rows hold just the path and
        // it is added here.
        const QString expected = address.startsWith(QLatin1Char('/')) ? DevServer::origin() + address : address;
        QCOMPARE(HomeShellState::profileUrlFor(ConversationThread::fromJson(conversation)), expected);
    }

    // The profile page opens in the browser (http and https only); otherwise
    // the member is told why not.
    void theProfilePageOpensOrSaysWhyNot()
    {
        // The opener captures both variables by reference, so one installed opener can record
        // addresses and later be switched to fail.
        QList<QUrl> opened;
        bool opens = true;
        const ExternalUrlOpener previous = setExternalUrlOpener([&](const QUrl &url) {
            opened.append(url);
            return opens;
        });
        // The opener is global. The guard is declared after the variables it protects and so runs
        // before they are destroyed, leaving no opener with dangling references.
        const auto restore = qScopeGuard([&] { setExternalUrlOpener(previous); });
        Shell shell;
        // Before the first list arrives nothing is open.
        QVERIFY(!shell.state->openThread());
        shell.state->openActiveProfilePage();
        QCOMPARE(
            shell.notices.texts(), QStringList{QStringLiteral("No profile page is available for this conversation.")});
        QVERIFY(opened.isEmpty());
        QVERIFY(shell.settle());
        QVERIFY(shell.open(QStringLiteral("1")));
        const QString address = HomeShellState::profileUrlFor(*shell.state->openThread());
        QVERIFY(!address.isEmpty());
        // The notice from the first attempt is still in the list, so a successful open is checked
        // by an unchanged count.
        const int noticesBefore = shell.notices.texts().size();
        shell.state->openActiveProfilePage();
        QCOMPARE(opened, QList<QUrl>{QUrl(address)});
        QCOMPARE(shell.notices.texts().size(), noticesBefore);
        opens = false;
        shell.state->openActiveProfilePage();
        QCOMPARE(shell.notices.texts().last(), QStringLiteral("Unable to open this profile page."));
    }
};

// The class has Q_OBJECT and is defined in a .cpp file, so its moc output has to be included after
// it.
PARLOHAUS_TEST(HomeShellSafetyTest)
#include "HomeShellSafetyTest.moc"
