/*
 * Opens call pages for the home shell, one at a time, whether the user starts the call or a check
 * finds one ringing. install() hands both entry points to the shell state; startCall() and
 * checkIncomingCall() each get a session from CallSignalling and meet in presentCallScreen(),
 * which builds the controller, waits for the presenter and tidies up. The callStarting and
 * callScreenShown flags in the shell state keep the two paths apart. The workspace, the shell or
 * the session may change during an await, so each step takes a Guard first and checks its pointers
 * again after resuming.
 */
#include "calls/CallsWorkspace.h"

#include "calls/CallScreenPresenter.h"
#include "calls/CallSignalling.h"
#include "chat/state/HomeShellState.h"
#include "core/AppException.h"
#include "core/DetachedTask.h"

#include <QDebug>

namespace {

// What a step captured when it started.
struct Guard
{
    QPointer<QObject> owner; // the CallsWorkspace
    QPointer<HomeShellState> state;
    QString token;
    // gone() means that the workspace or a mounted shell is missing; stale() adds a changed
    // session token. It asks gone() first, so state is dereferenced only while it is set.
    bool gone() const { return !owner || !state || !state->isMounted(); }
    bool stale() const { return gone() || state->sessionToken() != token; }
};

Guard guardOf(QObject *owner, HomeShellState *state)
{
    // Without a state the token is empty and gone() is true, so callers stop at their first check.
    return Guard{QPointer<QObject>(owner), QPointer<HomeShellState>(state), state ? state->sessionToken() : QString()};
}

void logUi(const QString &line)
{
    // noquote() keeps qDebug from quoting and escaping the whole line; quoted() puts quotes round
    // single values instead.
    qDebug().noquote() << QStringLiteral("[CALL][UI] ") + line;
}

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

CallsWorkspace::CallsWorkspace(HomeShellState *state, CallScreenPresenter *presenter, QObject *parent)
    : QObject(parent), m_state(state), m_presenter(presenter)
{ }

void CallsWorkspace::install()
{
    if (!m_state)
        return;
    // The shell state holds these callbacks and may call them after the workspace has gone; the
    // weak pointer then makes them do nothing.
    QPointer<CallsWorkspace> self(this);
    m_state->setIncomingCallCheck([self]() -> QCoro::Task<void> {
        if (self)
            co_await self->checkIncomingCall();
    });
    m_state->setCallStarter([self](std::optional<QString> userId, bool video) {
        // The starter returns nothing to wait on, so the task runs detached.
        if (self)
            startDetached(self->startCall(video, std::move(userId)), QStringLiteral("calls:start"));
    });
}

// ---- recipient and peer --------------------------------------------------------------

CallsWorkspace::Recipient CallsWorkspace::resolveCallRecipient(
    const HomeShellState &state, const std::optional<QString> &userId)
{
    // The search goes from the given id to the open user, the open thread's user, and then a row
    // or contact of the open conversation. Rows and contacts without a user id are passed over, so
    // a later one can still match. An empty userId in the result means that nobody was found.
    const QString given = userId.value_or(QString()).trimmed();
    if (!given.isEmpty())
        return Recipient{given, false};
    // true marks an id taken from what is open, and startCall() then sends the open conversation
    // id too. An id handed in, such as "7", gets false and goes out without a conversation.
    const auto fromSelection = [](const QString &id) { return Recipient{id.trimmed(), true}; };
    if (const QString selected = state.openUserIdValue().trimmed(); !selected.isEmpty())
        return fromSelection(selected);
    if (state.openThread()) {
        if (const QString threadUser = state.openThread()->userId().trimmed(); !threadUser.isEmpty())
            return fromSelection(threadUser);
    }
    const QString conversationId = state.openConversationIdValue().trimmed();
    if (conversationId.isEmpty())
        return Recipient{};
    for (const ConversationSummary &row : state.conversations()) {
        if (row.conversationId().trimmed() == conversationId && !row.userId().trimmed().isEmpty())
            return fromSelection(row.userId());
    }
    for (const ChatContact &contact : state.contacts()) {
        if (contact.conversationId().value_or(QString()).trimmed() == conversationId
            && !contact.userId().trimmed().isEmpty())
            return fromSelection(contact.userId());
    }
    return Recipient{};
}

ChatCallSession CallsWorkspace::resolveCallPeer(
    const ChatCallSession &session, const QList<ConversationSummary> &rows, const QList<ChatContact> &contacts)
{
    const QString userId = session.remoteUserId().trimmed();
    const QString conversationId = session.conversationIdText().trimmed();
    // row and contact point into the caller's lists and must not be kept beyond this function.
    const ConversationSummary *row = nullptr;
    if (!userId.isEmpty()) {
        for (const ConversationSummary &candidate : rows) {
            if (candidate.userId().trimmed() == userId) {
                row = &candidate;
                break;
            }
        }
    }
    // The user id is the stronger match; the conversation id is tried only when it found no row.
    if (!row && !conversationId.isEmpty()) {
        for (const ConversationSummary &candidate : rows) {
            if (candidate.conversationId().trimmed() == conversationId) {
                row = &candidate;
                break;
            }
        }
    }
    const ChatContact *contact = nullptr;
    if (!userId.isEmpty()) {
        for (const ChatContact &candidate : contacts) {
            if (candidate.userId().trimmed() == userId) {
                contact = &candidate;
                break;
            }
        }
    }
    // Blank texts are skipped, but the chosen one is returned untrimmed.
    const auto firstOf = [](std::initializer_list<QString> texts) {
        for (const QString &text : texts) {
            if (!text.trimmed().isEmpty())
                return text;
        }
        return QString();
    };
    ChatCallSession::Changes changes;
    // A blank value leaves the field unset, so copyWith() receives no change for it.
    const auto apply = [](std::optional<QString> &field, const QString &value) {
        if (!value.trimmed().isEmpty())
            field = value;
    };
    // A name the session brought is kept. Otherwise the row's name comes before the contact's full
    // name, and that before the contact's user name.
    if (session.remoteName().trimmed().isEmpty()) {
        const QString contactName = contact
            ? (contact->userFullname().trimmed().isEmpty() ? contact->userName() : contact->userFullname())
            : QString();
        apply(changes.remoteName, firstOf({row ? row->name() : QString(), contactName}));
    }
    if (session.remotePicture().trimmed().isEmpty())
        apply(changes.remotePicture,
            firstOf({row ? row->picture() : QString(), contact ? contact->userPicture() : QString()}));
    // Without a user id the row can only have matched by conversation: a session with conversation
    // 12 and no user takes the user of row 12.
    if (userId.isEmpty() && row)
        apply(changes.remoteUserId, row->userId());
    return session.copyWith(changes);
}

// ---- starting a call -------------------------------------------------------------------

QCoro::Task<void> CallsWorkspace::startCall(bool video, std::optional<QString> userId)
{
    const Guard g = guardOf(this, m_state);
    if (g.gone() || g.token.isEmpty())
        co_return;
    HomeShellState::NeighbourState &flags = m_state->neighbours();
    if (flags.callStarting || flags.callScreenShown)
        co_return;
    const Recipient recipient = resolveCallRecipient(*m_state, userId);
    // The two texts tell apart having no conversation open and having one open that leads to no
    // user.
    if (recipient.userId.isEmpty()) {
        m_state->setErrorText(
            m_state->openConversationIdValue().trimmed().isEmpty() ? noSelectionText : noRecipientText);
        co_return;
    }
    // The flag is set before the camera prompt: a second click while the
    // system asks does nothing.
    m_state->setCallStarting(true);
    const std::optional<QString> conversationId
        = recipient.fromSelection ? m_state->openConversationId() : std::optional<QString>();
    std::exception_ptr failure;
    try {
        if (video) {
            // cameraRequest, when set, takes the place of the system's request. Audio calls skip
            // this step.
            const DesktopCameraPermissionStatus camera = m_options.cameraRequest
                ? co_await m_options.cameraRequest()
                : co_await DesktopPermissions::requestCamera();
            // A changed session drops the call, but a shell that is still mounted needs its flag
            // cleared, or no further call could start.
            if (g.stale()) {
                if (!g.gone())
                    m_state->setCallStarting(false);
                co_return;
            }
            if (camera == DesktopCameraPermissionStatus::Denied
                || camera == DesktopCameraPermissionStatus::Restricted) {
                m_state->setCallStarting(false);
                m_state->showNotice(
                    cameraBlockedText, NoticeDurations::errorWithActionMs, m_state->cameraSettingsAction());
                co_return;
            }
        }
        const CallSignalling signalling(m_state->chatApi());
        const ChatCallSession session = co_await signalling.startCall(conversationId, video, recipient.userId, g.token);
        if (g.gone())
            co_return;
        // presentCallScreen() raises callScreenShown before its first await, so the event loop
        // does not run between the fall of one flag and the rise of the other.
        m_state->setCallStarting(false);
        co_await presentCallScreen(session);
        if (g.stale())
            co_return;
        // Reached only after the presenter's page task has finished, so the list is reloaded after
        // the call and not during it.
        co_await m_state->loadConversations(true);
    } catch (...) {
        failure = std::current_exception();
    }
    // Goes through g.state and not m_state, because the workspace itself may be gone when the
    // exception arrives.
    if (failure && g.state && g.state->isMounted()) {
        g.state->setCallStarting(false);
        g.state->setErrorText(errorText(failure));
    }
}

// ---- incoming calls ----------------------------------------------------------------------

QCoro::Task<void> CallsWorkspace::checkIncomingCall()
{
    const Guard g = guardOf(this, m_state);
    if (g.gone() || g.token.isEmpty())
        co_return;
    // Asked before the request, to spare it, and again afterwards, because a call may have been
    // started or shown while it ran.
    const auto busy = [this] { return m_state->neighbours().callScreenShown || m_state->neighbours().callStarting; };
    if (busy())
        co_return;
    const CallSignalling signalling(m_state->chatApi());
    const std::optional<ChatCallSession> found = co_await signalling.fetchIncomingCall(g.token);
    // The guard must be asked before busy() and the lines below, which reach m_state through this.
    if (g.stale() || !found)
        co_return;
    const ChatCallSession session = resolveCallPeer(*found, m_state->conversations(), m_state->contacts());
    const QString callId = session.callId().trimmed();
    // A page that opened meanwhile keeps the call for a later check.
    if (callId.isEmpty() || m_state->neighbours().presentedCallIds.contains(callId) || busy())
        co_return;
    // Marked only when nothing stands in the way any more, so a call skipped as busy is not lost.
    // While the id stays in the set, later checks that find the same call do not open it again.
    m_state->neighbours().presentedCallIds.insert(callId);
    co_await presentCallScreen(session);
}

QCoro::Task<void> CallsWorkspace::presentCallScreen(ChatCallSession session)
{
    // Taken anew here, so the controller gets the token that is current when the page opens.
    const Guard g = guardOf(this, m_state);
    if (g.gone() || m_state->neighbours().callScreenShown || !m_presenter)
        co_return;
    // Sessions from checkIncomingCall() have been through this already and keep their filled
    // fields; those from startCall() get a missing name or picture here.
    session = resolveCallPeer(session, m_state->conversations(), m_state->contacts());
    logUi(QStringLiteral("Presenting call screen: callId=") + session.callId() + QStringLiteral(", direction=")
        + chatCallDirectionName(session.direction()) + QStringLiteral(", remoteUserId=") + session.remoteUserId()
        + QStringLiteral(", remoteName=") + quoted(session.remoteName()) + QStringLiteral(", remotePicture=")
        + quoted(session.remotePicture()));
    m_state->setCallScreenShown(true);

    ChatCallControllerOptions options;
    options.apiClient = m_state->chatApi();
    options.sessionToken = g.token;
    options.ownUserId = m_state->currentUserId();
    const MediaDevicePreferences &devices = m_state->mediaDevices()->current();
    options.callInputDeviceId = devices.callInputDeviceId;
    options.callOutputDeviceId = devices.callOutputDeviceId;
    options.callCameraDeviceId = devices.callCameraDeviceId;
    options.engines = m_options.engines;
    options.durations = m_options.durations;
    // The workspace is the parent, so deleting it deletes the controller and clears this pointer;
    // hence the test after the await.
    QPointer<ChatCallController> controller = new ChatCallController(session, options, this);

    ++m_openPages;
    QPointer<CallsWorkspace> self(this);
    std::exception_ptr failure;
    try {
        co_await m_presenter->presentCallPage(controller);
    } catch (...) {
        // Held back because the counter, the controller and the flag below must be put right after
        // a failure too.
        failure = std::current_exception();
    }
    if (self)
        --m_openPages;
    // The page disposed its controller; one that never showed is disposed here.
    if (controller) {
        controller->dispose();
        controller->deleteLater();
    }
    // Asks only for a mounted shell and not stale(): the flag must fall even if the session
    // changed or the workspace went, or later calls would stay blocked.
    if (g.state && g.state->isMounted())
        g.state->setCallScreenShown(false);
    // startCall() turns this into the shell's error text, while checkIncomingCall() passes it on
    // to its caller.
    if (failure)
        std::rethrow_exception(failure);
}
