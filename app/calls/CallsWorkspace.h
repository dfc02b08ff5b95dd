#pragma once

#include "calls/ChatCallController.h"
#include "calls/ChatCallSession.h"
#include "chat/model/ChatContact.h"
#include "chat/model/ConversationSummary.h"
#include "core/DesktopPermissions.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

class CallScreenPresenter;
class HomeShellState;
class RtcEngineProvider;

// The calls of the signed-in workspace: placing an audio or video call from
// the conversation header, the contact panel or a call-history row (with the
// camera guard for video calls), the check for a new incoming call, and the
// presentation of each call on its own page, one page at a time and each
// call id once per session.
//
// install() hands the workspace state its call starter and incoming-call
// check. The state's flags (callStarting, callScreenShown, presentedCallIds)
// keep one start at a time and stop starts and checks while a page is open;
// a check finding a call while a start runs leaves that call for the next
// check. Every step captures the session token and drops its result after a
// session change or once the workspace is gone.
class CallsWorkspace : public QObject
{
    Q_OBJECT

public:
    using CameraRequest = std::function<QCoro::Task<DesktopCameraPermissionStatus>()>;

    // What the controllers of presented calls get besides the workspace's
    // client, token, user and devices (tests shorten the durations and pass
    // scripted engines), and the host's camera request.
    struct Options
    {
        RtcEngineProvider *engines = nullptr; // the desktop engine's provider when none
        CallDurations durations;
        CameraRequest cameraRequest; // DesktopPermissions::requestCamera when unset
    };

    static inline const QString noSelectionText = QStringLiteral("Select a conversation or contact first.");
    static inline const QString noRecipientText
        = QStringLiteral("Unable to determine which user should receive this call.");
    static inline const QString cameraBlockedText
        = QStringLiteral("Camera access is blocked by the system. Open Settings and allow camera access for this app.");

    // Neither is owned; both must outlive this object (the window owns all three).
    CallsWorkspace(HomeShellState *state, CallScreenPresenter *presenter, QObject *parent = nullptr);

    void setOptions(Options options) { m_options = std::move(options); }
    // Sets the state's call starter and incoming-call check.
    void install();

    QCoro::Task<void> startCall(bool video, std::optional<QString> userId);
    // Failures of the check's request reach the caller (the refresh catches them).
    QCoro::Task<void> checkIncomingCall();
    QCoro::Task<void> presentCallScreen(ChatCallSession session);

    // The callee: the given user id, the selected user, the open thread's
    // user, the list row of the open conversation, the contact of the open
    // conversation (each trimmed; the first non-empty); empty when none.
    struct Recipient
    {
        QString userId;
        // The callee came from the open conversation, not from the caller.
        bool fromSelection = false;
    };
    static Recipient resolveCallRecipient(const HomeShellState &state, const std::optional<QString> &userId);
    // The remote party's missing name, picture and user id from the loaded lists.
    static ChatCallSession resolveCallPeer(
        const ChatCallSession &session, const QList<ConversationSummary> &rows, const QList<ChatContact> &contacts);

    // Call pages presented by this object that are still open.
    int openPages() const { return m_openPages; }

private:
    QPointer<HomeShellState> m_state;
    CallScreenPresenter *m_presenter;
    Options m_options;
    int m_openPages = 0;
};
