// The calls of the workspace against the devserver: the recipient and its
// error texts, the camera guard, one start at a time, call-backs from the
// history, the incoming-call check presenting each call once, and the
// failures of a start.
#include "CallTestSupport.h"

#include "calls/CallScreenPresenter.h"
#include "calls/CallsWorkspace.h"
#include "calls/RtcPending.h"
#include "chat/state/HomeShellState.h"
#include "core/DetachedTask.h"
#include "i18n/AppTranslations.h"

#include <QCoroSignal>
#include <QCoroTimer>

using namespace CallTest;

namespace {

class TestSession : public WorkspaceSession
{
public:
    QString token;
    QString userId;
    QString sessionToken() const override { return token; }
    QString currentUserId() const override { return userId; }
};

class SilentSink : public ChatNotificationSink
{
public:
    void initialize(const QString &, OpenConversationHandler) override { }
    void showNewMessage(const QString &, const QString &, const QString &, const QString &) override { }
};

struct Notice
{
    QString text;
    int durationMs = 0;
    QString actionLabel;
};

class Notices : public NoticePresenter
{
public:
    void showNotice(const QString &text, int durationMs, std::optional<NoticeAction> action) override
    {
        shown.append({text, durationMs, action ? action->label : QString()});
    }
    QList<Notice> shown;
};

// Call pages that stay open until the test closes them. Each page closes
// once, however often closeAll() runs before it resumes.
class Pages : public CallScreenPresenter
{
public:
    QCoro::Task<void> presentCallPage(ChatCallController *controller) override
    {
        shown.append(controller);
        const RtcPending<bool> closed;
        m_open.append(closed);
        co_await closed;
    }
    void closeAll()
    {
        for (const RtcPending<bool> &page : std::exchange(m_open, {}))
            page.resolve(true);
    }
    QList<QPointer<ChatCallController>> shown;

private:
    QList<RtcPending<bool>> m_open;
};

// A camera answer the test releases when it likes.
struct Camera
{
    DesktopCameraPermissionStatus status = DesktopCameraPermissionStatus::Granted;
    int delayMs = 0;
    int asked = 0;
    CallsWorkspace::CameraRequest request()
    {
        return [this]() -> QCoro::Task<DesktopCameraPermissionStatus> {
            ++asked;
            if (delayMs > 0) {
                QTimer timer;
                timer.start(delayMs);
                co_await timer;
            }
            co_return status;
        };
    }
};

struct Workspace
{
    TestSession session;
    SilentSink sink;
    Notices notices;
    Pages pages;
    Camera camera;
    std::unique_ptr<HomeShellState> state;
    std::unique_ptr<CallsWorkspace> calls;

    explicit Workspace(const QString &userId)
    {
        session.userId = userId;
        session.token = DevServer::sessionFor(userId);
        state = std::make_unique<HomeShellState>(&session);
        state->setNotificationSink(&sink);
        state->setNoticePresenter(&notices);
        calls = std::make_unique<CallsWorkspace>(state.get(), &pages);
        CallsWorkspace::Options options;
        options.cameraRequest = camera.request();
        calls->setOptions(options);
        calls->install();
        state->initialize();
        QTRY_VERIFY_WITH_TIMEOUT(!state->loadingConversations() && !state->refreshing(), 10000);
    }
    ~Workspace()
    {
        // The open pages close, as the window's do when it goes, and the steps
        // behind them (the list reload after a placed call) finish before the
        // workspace goes: a step left waiting would never resume.
        pages.closeAll();
        QTRY_VERIFY_WITH_TIMEOUT(calls->openPages() == 0 && !state->callStarting()
                && !state->neighbours().callScreenShown && !state->loadingConversations() && !state->refreshing(),
            10000);
        calls.reset();
        state->dispose();
    }
    // The call starts the devserver saw since the last look.
    QList<SeenRequest> starts()
    {
        QList<SeenRequest> found;
        for (const SeenRequest &request : takeRequestLog()) {
            if (request.line.contains(QLatin1String("/chat/calls/start")))
                found.append(request);
        }
        return found;
    }
};

} // namespace

class CallsWorkspaceTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!DevServer::installConfig())
            QSKIP("needs the devserver (PARLOHAUS_CONFIG)");
        switchUiLocale(AppTranslations::fallbackLocale());
    }
    void init()
    {
        DevServer::control(QStringLiteral("reset"));
        takeRequestLog();
        callSettings();
    }

    void withoutARecipientNothingIsSent()
    {
        Workspace ada(QStringLiteral("1001"));
        // A group conversation names no single callee.
        runTask(ada.state->openConversation(QStringLiteral("3"), std::nullopt));
        ada.state->startAudioCall();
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
        const QList<SeenRequest> starts = ada.starts();
        QCOMPARE(starts.size(), 1);
        QCOMPARE(starts[0].body.value("to_user_id").toVariant().toString(), QStringLiteral("1002"));
        QCOMPARE(starts[0].body.value("conversation_id").toVariant().toString(), QStringLiteral("1"));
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
        QTRY_VERIFY(ada.pages.shown[0].isNull()); // disposed and deleted
        QCOMPARE(ada.pages.shown.size(), 1);
        QVERIFY(ada.starts().isEmpty());
    }

    void aHistoryCallBackSendsNoConversation()
    {
        Workspace ada(QStringLiteral("1001"));
        runTask(ada.state->openConversation(QStringLiteral("1"), std::nullopt));
        takeRequestLog();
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
        ada.camera.status = status;
        takeRequestLog();
        ada.state->startVideoCall(QStringLiteral("1002"));
        QTRY_VERIFY(!ada.state->callStarting());
        QCOMPARE(ada.camera.asked, 1);
        if (placed) {
            QTRY_COMPARE(ada.pages.shown.size(), 1);
            QCOMPARE(ada.starts().size(), 1);
            QVERIFY(ada.notices.shown.isEmpty());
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
        ada.camera.delayMs = 300;
        takeRequestLog();
        ada.state->startVideoCall(QStringLiteral("1002"));
        QVERIFY(ada.state->callStarting());
        ada.state->startVideoCall(QStringLiteral("1002"));
        ada.state->startAudioCall(QStringLiteral("1002"));
        QTRY_COMPARE(ada.pages.shown.size(), 1);
        QCOMPARE(ada.camera.asked, 1);
        QCOMPARE(ada.starts().size(), 1);
    }

    void aBusyCalleeShowsTheBusyText()
    {
        Workspace ada(QStringLiteral("1001"));
        answerNext(QStringLiteral("/chat/calls/start"), QJsonObject{{"status", 409}, {"message", "busy"}}, 409);
        runTask(ada.calls->startCall(false, QStringLiteral("1002")));
        QVERIFY(!ada.state->callStarting());
        QVERIFY(!ada.state->statusTextValue().isEmpty());
        QVERIFY(ada.pages.shown.isEmpty());
    }

    void anIncomingCallShowsOncePerSession()
    {
        Member bruno(QStringLiteral("1002"));
        Workspace ada(QStringLiteral("1001"));
        const ChatCallSession placed = placeCall(bruno, QStringLiteral("1001"));

        // Two call events: one page.
        ada.state->startRefresh();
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
        QCOMPARE(ada.pages.shown.size(), 1);

        // A new session presents it again.
        ada.state->resetForSession();
        QTRY_VERIFY(!ada.state->loadingConversations());
        startDetached(ada.state->checkIncomingCall(), QStringLiteral("check"));
        QTRY_COMPARE(ada.pages.shown.size(), 2);
        ada.pages.closeAll();
    }

    void peerCompletionFromTheLists()
    {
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
        QCOMPARE(filled.remoteName(), QStringLiteral("Row Name"));
        QCOMPARE(filled.remotePicture(), QStringLiteral("https://p/c.jpg"));
        // Without a row: the contact's user name (its full name is blank).
        filled = CallsWorkspace::resolveCallPeer(session({{"from_user_id", "55"}}), {}, {contact});
        QCOMPARE(filled.remoteName(), QStringLiteral("rn"));
        // Neither: the name stays empty and the page shows the user id.
        filled = CallsWorkspace::resolveCallPeer(session({{"from_user_id", "56"}}), {row}, {contact});
        QVERIFY(filled.remoteName().isEmpty());
        QCOMPARE(filled.displayName(), QStringLiteral("56"));
        // The session's own values stay.
        filled = CallsWorkspace::resolveCallPeer(
            session({{"from_user_id", "55"}, {"caller_name", "Own"}}), {row}, {contact});
        QCOMPARE(filled.remoteName(), QStringLiteral("Own"));
    }
};

PARLOHAUS_TEST(CallsWorkspaceTest)
#include "CallsWorkspaceTest.moc"
