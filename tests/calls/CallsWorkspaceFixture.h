#pragma once

// The calls of a headless workspace against the devserver: a member's chat
// state with the calls installed, call pages that stay open until the test
// closes them, a camera answer the test scripts, and the notices shown.

#include "CallTestSupport.h"

#include "calls/CallScreenPresenter.h"
#include "calls/CallsWorkspace.h"
#include "calls/RtcPending.h"
#include "chat/state/HomeShellState.h"
#include "support/WorkspaceDoubles.h"

#include <QCoroTimer>
#include <QPointer>

namespace CallTest {

using TestSession = TestDoubles::FixedSession;
using TestDoubles::SilentSink;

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

    // Signs `userId` in; with `settle`, waits for the first lists.
    explicit Workspace(const QString &userId, bool settle = true)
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
        if (settle)
            QTRY_VERIFY_WITH_TIMEOUT(!state->loadingConversations() && !state->refreshing(), waitLimitMs(10000));
    }
    ~Workspace()
    {
        // The open pages close, as the window's do when it goes, and the steps
        // behind them (the list reload after a placed call) finish before the
        // workspace goes: a step left waiting would never resume.
        pages.closeAll();
        QTRY_VERIFY_WITH_TIMEOUT(calls->openPages() == 0 && !state->callStarting()
                && !state->neighbours().callScreenShown && !state->loadingConversations() && !state->refreshing(),
            waitLimitMs(10000));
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

} // namespace CallTest
