// The calls of the workspace against the devserver: the recipient and its
// error texts, the camera guard, one start at a time, call-backs from the
// history, the incoming-call check presenting each call once, and the
// failures of a start.
#include "CallTestSupport.h"
#include "CallsWorkspaceFixture.h"

#include "core/DetachedTask.h"
#include "i18n/AppTranslations.h"

#include <QCoroSignal>

using namespace CallTest;

// Runs the call flow of a workspace end to end: a start or an incoming check goes through
// HomeShellState to CallsWorkspace, and the test reads the outcome from the devserver's request
// log and from the recorded pages and notices. The devserver's state is shared by all tests, so
// init() puts it back before each one. Starts run asynchronously, hence the QTRY checks: wait for
// a visible result first, then assert what must not have happened.
class CallsWorkspaceTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A skip in initTestCase() skips all the tests of the class.
        if (!DevServer::installConfig())
            QSKIP("needs the devserver (PARLOHAUS_CONFIG)");
        switchUiLocale(AppTranslations::fallbackLocale());
    }
    void init()
    {
        DevServer::control(QStringLiteral("reset"));
        // Empties the log, so requests left by the previous test are not counted in this one.
        takeRequestLog();
        callSettings();
    }

    void withoutARecipientNothingIsSent()
    {
        Workspace ada(QStringLiteral("1001"));
        // A group conversation names no single callee.
        runTask(ada.state->openConversation(QStringLiteral("3"), std::nullopt));
        ada.state->startAudioCall();
        // This wait comes first: once the error text shows, the start has given up, and the checks
        // for no request and no page mean something.
        QTRY_COMPARE(ada.state->statusTextValue(), CallsWorkspace::noRecipientText);
        QVERIFY(ada.starts().isEmpty());
        QVERIFY(ada.pages.shown.isEmpty());
        QVERIFY(!ada.state->callStarting());
    }

    void callsTheOpenConversationsPeerWithItsConversation()
    {
        Workspace ada(QStringLiteral("1001"));
        runTask(ada.state->openConversation(QStringLiteral("1"), std::nullopt));
        takeRequestLog();
        ada.state->startAudioCall();
        QTRY_COMPARE(ada.pages.shown.size(), 1);
        // starts() drains the log, so the result is kept in a local. The same call at the end of
        // the test sees just what came later.
        const QList<SeenRequest> starts = ada.starts();
        QCOMPARE(starts.size(), 1);
        // Going through QVariant accepts the id as a number or as text.
        QCOMPARE(starts[0].body.value("to_user_id").toVariant().toString(), QStringLiteral("1002"));
        QCOMPARE(starts[0].body.value("conversation_id").toVariant().toString(), QStringLiteral("1"));
        // The two flags differ here: the start is over, but the page stays open until closeAll().
        QVERIFY(ada.state->neighbours().callScreenShown);
        QVERIFY(!ada.state->callStarting());
        // The page's name comes from the list row.
        QCOMPARE(ada.pages.shown[0]->displayName(), QStringLiteral("Bruno Okafor"));

        // While the page is open a second start does nothing: a start that
        // went on would ask for the camera at once.
        ada.state->startVideoCall();
        QCOMPARE(ada.camera.asked, 0);
        QVERIFY(!ada.state->callStarting());
        ada.pages.closeAll();
        QTRY_VERIFY(!ada.state->neighbours().callScreenShown);
        // `shown` holds QPointers, which turn null when the controller is deleted. The entry
        // itself stays, so the size below is still 1.
        QTRY_VERIFY(ada.pages.shown[0].isNull()); // disposed and deleted
        QCOMPARE(ada.pages.shown.size(), 1);
        QVERIFY(ada.starts().isEmpty());
    }

    void aHistoryCallBackSendsNoConversation()
    {
        Workspace ada(QStringLiteral("1001"));
        runTask(ada.state->openConversation(QStringLiteral("1"), std::nullopt));
        takeRequestLog();
        // The id is trimmed before it is sent. Conversation 1 is open, but its peer is 1002, so it
        // must not be attached to a call to 1003.
        ada.state->startAudioCall(QStringLiteral(" 1003 "));
        QTRY_COMPARE(ada.pages.shown.size(), 1);
        const QList<SeenRequest> starts = ada.starts();
        QCOMPARE(starts.size(), 1);
        QCOMPARE(starts[0].body.value("to_user_id").toVariant().toString(), QStringLiteral("1003"));
        QVERIFY(!starts[0].body.contains("conversation_id"));
    }

    void theCameraGuard_data()
    {
        QTest::addColumn<DesktopCameraPermissionStatus>("status");
        QTest::addColumn<bool>("placed");
        // Denied and Restricted stop the call. NotDetermined and Unsupported let it go on, since
        // neither is a refusal.
        QTest::newRow("granted") << DesktopCameraPermissionStatus::Granted << true;
        QTest::newRow("denied") << DesktopCameraPermissionStatus::Denied << false;
        QTest::newRow("restricted") << DesktopCameraPermissionStatus::Restricted << false;
        QTest::newRow("not determined") << DesktopCameraPermissionStatus::NotDetermined << true;
        QTest::newRow("unsupported") << DesktopCameraPermissionStatus::Unsupported << true;
    }
    void theCameraGuard()
    {
        QFETCH(DesktopCameraPermissionStatus, status);
        QFETCH(bool, placed);
        Workspace ada(QStringLiteral("1001"));
        // Setting this after the workspace is built works because the camera request reads
        // `status` when it runs.
        ada.camera.status = status;
        takeRequestLog();
        ada.state->startVideoCall(QStringLiteral("1002"));
        // The flag is raised as soon as a start begins, so its fall marks the end of the start,
        // placed or blocked.
        QTRY_VERIFY(!ada.state->callStarting());
        QCOMPARE(ada.camera.asked, 1);
        if (placed) {
            QTRY_COMPARE(ada.pages.shown.size(), 1);
            QCOMPARE(ada.starts().size(), 1);
            QVERIFY(ada.notices.shown.isEmpty());
            // The page may stay open here; the workspace's destructor closes it and waits for the
            // steps behind it.
            return;
        }
        QVERIFY(ada.starts().isEmpty());
        QVERIFY(ada.pages.shown.isEmpty());
        QVERIFY(!ada.state->callStarting());
        QCOMPARE(ada.notices.shown.size(), 1);
        QCOMPARE(ada.notices.shown[0].text, CallsWorkspace::cameraBlockedText);
        QCOMPARE(ada.notices.shown[0].durationMs, 8000);
        QCOMPARE(ada.notices.shown[0].actionLabel, QStringLiteral("Open Settings"));
    }

    void aSecondClickDuringTheCameraPromptDoesNothing()
    {
        Workspace ada(QStringLiteral("1001"));
        // Holds the first start in the camera request for 300 ms, so both later clicks arrive
        // while callStarting() is true.
        ada.camera.delayMs = 300;
        takeRequestLog();
        ada.state->startVideoCall(QStringLiteral("1002"));
        QVERIFY(ada.state->callStarting());
        ada.state->startVideoCall(QStringLiteral("1002"));
        ada.state->startAudioCall(QStringLiteral("1002"));
        QTRY_COMPARE(ada.pages.shown.size(), 1);
        // One camera request shows that the second video click was dropped before the prompt, and
        // one start request shows that the audio click sent nothing.
        QCOMPARE(ada.camera.asked, 1);
        QCOMPARE(ada.starts().size(), 1);
    }

    void aBusyCalleeShowsTheBusyText()
    {
        Workspace ada(QStringLiteral("1001"));
        // The 409 is given twice: in the envelope, and as the status of the answer.
        answerNext(QStringLiteral("/chat/calls/start"), QJsonObject{{"status", 409}, {"message", "busy"}}, 409);
        // Awaited directly, so the checks below need no QTRY: the start has finished when
        // runTask() returns.
        runTask(ada.calls->startCall(false, QStringLiteral("1002")));
        QVERIFY(!ada.state->callStarting());
        QVERIFY(!ada.state->statusTextValue().isEmpty());
        QVERIFY(ada.pages.shown.isEmpty());
    }

    void anIncomingCallShowsOncePerSession()
    {
        // Bruno has no realtime socket; the test triggers the checks itself instead of waiting for
        // a call event.
        Member bruno(QStringLiteral("1002"));
        Workspace ada(QStringLiteral("1001"));
        const ChatCallSession placed = placeCall(bruno, QStringLiteral("1001"));

        // Two call events: one page.
        ada.state->startRefresh();
        // Both checks start before the event loop runs again, so they overlap: the second begins
        // before the first can have the server's answer. They are detached because the page stays
        // open until closeAll() below.
        startDetached(ada.state->checkIncomingCall(), QStringLiteral("check"));
        startDetached(ada.state->checkIncomingCall(), QStringLiteral("check"));
        QTRY_COMPARE(ada.pages.shown.size(), 1);
        QCOMPARE(ada.pages.shown[0]->callId(), placed.callId());
        QVERIFY(ada.pages.shown[0]->isIncoming());
        QCOMPARE(ada.pages.shown[0]->displayName(), QStringLiteral("Bruno Okafor"));
        ada.pages.closeAll();
        QTRY_VERIFY(!ada.state->neighbours().callScreenShown);

        // Still ringing on the server, but already presented in this session.
        runTask(ada.state->checkIncomingCall());
        // `shown` never shrinks, so a size still at 1 means that no second page was opened.
        QCOMPARE(ada.pages.shown.size(), 1);

        // A new session presents it again.
        ada.state->resetForSession();
        // The server still holds the same call; the reset clears what this workspace remembers of
        // it. The lists load again first.
        QTRY_VERIFY(!ada.state->loadingConversations());
        startDetached(ada.state->checkIncomingCall(), QStringLiteral("check"));
        QTRY_COMPARE(ada.pages.shown.size(), 2);
        ada.pages.closeAll();
    }

    void peerCompletionFromTheLists()
    {
        // Needs no server. The row lacks a picture and the contact has a blank full name, so the
        // results show which source filled which field.
        ConversationSummary row = ConversationSummary::fromJson(
            QJsonObject{{"conversation_id", "7"}, {"user_id", "55"}, {"name", "Row Name"}, {"picture", ""}});
        ChatContact contact = ChatContact::fromJson(QJsonObject{
            {"user_id", "55"}, {"user_name", "rn"}, {"user_fullname", " "}, {"user_picture", "https://p/c.jpg"}});
        const auto session = [](QJsonObject fields) {
            fields.insert("call_id", "9");
            return ChatCallSession::fromJson(fields, ChatCallDirection::incoming);
        };
        // Name from the row, picture from the contact.
        ChatCallSession filled = CallsWorkspace::resolveCallPeer(session({{"from_user_id", "55"}}), {row}, {contact});
        // The row's name wins although the contact has one too ("rn"), while the row's empty
        // picture falls through to the contact's.
        QCOMPARE(filled.remoteName(), QStringLiteral("Row Name"));
        QCOMPARE(filled.remotePicture(), QStringLiteral("https://p/c.jpg"));
        // Without a row: the contact's user name (its full name is blank).
        filled = CallsWorkspace::resolveCallPeer(session({{"from_user_id", "55"}}), {}, {contact});
        QCOMPARE(filled.remoteName(), QStringLiteral("rn"));
        // Neither: the name stays empty and the page shows the user id.
        filled = CallsWorkspace::resolveCallPeer(session({{"from_user_id", "56"}}), {row}, {contact});
        // User 56 matches neither the row nor the contact, both of which belong to 55.
        QVERIFY(filled.remoteName().isEmpty());
        QCOMPARE(filled.displayName(), QStringLiteral("56"));
        // The session's own values stay.
        filled = CallsWorkspace::resolveCallPeer(
            session({{"from_user_id", "55"}, {"caller_name", "Own"}}), {row}, {contact});
        // "Own" is kept although the matching row offers "Row Name": lookups fill gaps and do not
        // overwrite.
        QCOMPARE(filled.remoteName(), QStringLiteral("Own"));
    }
};

PARLOHAUS_TEST(CallsWorkspaceTest)
#include "CallsWorkspaceTest.moc"
