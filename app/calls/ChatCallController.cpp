/*
 * Runs one call from ringing to its end. The poll timer and realtime events both lead to
 * pollState(), which merges the server's view into the session and, once the call may join, brings
 * up the engine through joinIfNeeded(). Engine events then move the phase, and notify() turns
 * changed fields into signals. An outgoing call joins from start(), an incoming one after it is
 * answered. A failure keeps the engine until cleanup() or dispose() takes it. Coroutines hold a
 * QPointer to the controller and test it after a suspension, because the object may be destroyed
 * while they wait.
 */
#include "calls/ChatCallController.h"

#include "calls/RtcCallJoin.h"
#include "calls/RtcEngineProvider.h"
#include "chat/api/ChatApiClient.h"
#include "chat/model/JsonRead.h"
#include "chat/realtime/RealtimeClient.h"
#include "chat/state/HomeShellState.h"
#include "core/AppException.h"
#include "core/DetachedTask.h"

#include <QDebug>

const QString ChatCallController::noConnectionDataText
    = QStringLiteral("The call server did not return enough Agora connection data.");
const QString ChatCallController::callNotCompletedText = QStringLiteral("The call could not be completed.");

namespace {

// The engine's record lines are printed whether or not API logging is on.
void engineLog(const QString &line)
{
    qDebug().noquote() << QStringLiteral("[CALL][AGORA] ") + line;
}

// Leaves the channel, unregisters the handler and releases the engine; a
// failing step does not stop the next one. Holds no controller.
QCoro::Task<void> releaseCallEngine(
    QPointer<RtcEngine> engine, std::shared_ptr<RtcEventHandler> handler, bool stopScreenCapture)
{
    // The handler is passed by value, so this coroutine keeps it alive until the engine, which
    // knows it only by raw pointer, has unregistered it. The engine pointer is tested again after
    // a suspension because the engine may have been destroyed meanwhile.
    if (!engine)
        co_return;
    if (stopScreenCapture) {
        try {
            co_await engine->stopScreenCapture(RtcVideoSourceType::screenPrimary);
        } catch (...) { }
        if (!engine)
            co_return;
    }
    try {
        co_await engine->leaveChannel();
    } catch (...) { }
    if (!engine)
        co_return;
    engine->unregisterEventHandler(handler.get());
    try {
        co_await engine->release();
    } catch (...) { }
}

RtcMediaOptions mediaOptions(bool camera, bool screen, bool subscribeVideo)
{
    // The two callers never publish camera and screen together: starting a share passes false and
    // true, stopping it passes the unmuted state of the camera and false.
    RtcMediaOptions options;
    options.publishCameraTrack = camera;
    options.publishScreenTrack = screen;
    options.autoSubscribeVideo = subscribeVideo;
    return options;
}

RealtimeClient *realtimeClientOf(ChatApiClient *client)
{
    // Null when there is no client or its relay is of another type; start() then makes no
    // subscription and the call is followed by the poll timer alone.
    return client ? dynamic_cast<RealtimeClient *>(client->realtimeRelay()) : nullptr;
}

} // namespace

// The values each change signal stands for, as last announced.
struct ChatCallController::Notified
{
    // The order of these fields is binding, because notify() refills the struct by position. A new
    // field needs its place both here and there, as well as in one of the comparisons that choose
    // a signal.
    ChatCallSession session;
    ChatCallPhase phase = ChatCallPhase::incomingRinging;
    QString errorText;
    bool remoteJoined = false;
    bool joinedChannel = false;
    std::optional<quint32> remoteUid;
    // Kept for comparison with the current engine and not dereferenced, so it may outlast the
    // engine it pointed to.
    RtcEngine *engine = nullptr;
    bool audioMuted = false;
    bool videoMuted = false;
    bool screenSharing = false;
    bool screenShareBusy = false;
    QString sharedSourceLabel;
    int duration = 0;
};

// The handler registered with the engine at the join. It prints every
// event's line and passes the event on while it is the controller's current
// handler: a released engine's late events change nothing.
class ChatCallController::EngineEvents : public RtcEventHandler
{
public:
    explicit EngineEvents(ChatCallController *controller) : m_controller(controller) { }

    void onJoinChannelSuccess(const QString &channel, quint32, int) override
    {
        ChatCallController *c = live();
        engineLog(QStringLiteral("Joined channel %1 as local user").arg(c ? c->m_session.channel() : channel));
        if (c)
            c->onJoinSuccess(channel);
    }
    void onError(RtcErrorCode code, const QString &message) override
    {
        engineLog(QStringLiteral("Error: code=%1, message=%2").arg(rtcErrorName(code), message));
        if (ChatCallController *c = live())
            c->onEngineError(code, message);
    }
    void onUserJoined(quint32 uid, int) override
    {
        engineLog(QStringLiteral("Remote user joined: uid=%1").arg(uid));
        if (ChatCallController *c = live())
            c->onRemoteJoined(uid);
    }
    void onUserOffline(quint32 uid, RtcUserOfflineReason reason) override
    {
        engineLog(QStringLiteral("Remote user left: uid=%1, reason=%2").arg(uid).arg(rtcName(reason)));
        if (ChatCallController *c = live())
            c->onRemoteOffline(uid);
    }
    void onConnectionStateChanged(RtcConnectionState state, RtcConnectionChangedReason reason) override
    {
        engineLog(QStringLiteral("Connection state changed: state=%1, reason=%2").arg(rtcName(state), rtcName(reason)));
        if (ChatCallController *c = live())
            c->onConnectionState(state, reason);
    }
    void onTokenPrivilegeWillExpire(const QString &) override
    {
        // An engine callback cannot wait for a coroutine, so the renewal runs detached.
        if (ChatCallController *c = live())
            launch(c->renewRtcToken(), "call:token:renew");
    }
    void onCameraReady() override { engineLog(QStringLiteral("Camera ready")); }
    void onLocalVideoStateChanged(
        RtcVideoSourceType source, RtcLocalVideoState state, RtcLocalVideoReason reason) override
    {
        engineLog(QStringLiteral("Local video state: source=%1, state=%2, reason=%3")
                      .arg(rtcName(source), rtcName(state), rtcName(reason)));
    }
    void onVideoDeviceStateChanged(
        const QString &deviceId, RtcMediaDeviceType deviceType, RtcMediaDeviceState deviceState) override
    {
        engineLog(QStringLiteral("Video device state: id=%1, type=%2, state=%3")
                      .arg(deviceId, rtcName(deviceType), rtcName(deviceState)));
    }

private:
    // Gives the controller only while this object is its registered handler. joinChannel() stores
    // the handler before it joins, so events during the join get through; cleanup() and dispose()
    // move it away, after which events are just printed.
    ChatCallController *live() const
    {
        ChatCallController *c = m_controller.data();
        if (!c || c->m_disposed || c->m_rtcEventHandler.get() != this)
            return nullptr;
        return c;
    }

    QPointer<ChatCallController> m_controller;
};

// Members are initialised in the order the class declares them, so m_options must stay declared
// before m_signalling and m_engines, and m_session before m_phase. The initialisers read the
// members because the parameters have been moved from.
ChatCallController::ChatCallController(ChatCallSession session, ChatCallControllerOptions options, QObject *parent)
    : QObject(parent),
      m_options(std::move(options)),
      m_signalling(m_options.apiClient),
      m_engines(m_options.engines ? m_options.engines : RtcEngineProvider::desktop()),
      m_session(std::move(session)),
      m_phase(m_session.direction() == ChatCallDirection::incoming ? ChatCallPhase::incomingRinging
                                                                   : ChatCallPhase::outgoingRinging),
      m_notified(std::make_unique<Notified>())
{
    // Seeding the snapshot with the starting session and phase keeps the first notify() from
    // announcing them as changes.
    m_notified->session = m_session;
    m_notified->phase = m_phase;
    m_pollTimer.setInterval(m_options.durations.statePollMs);
    m_durationTicker.setInterval(m_options.durations.durationTickMs);
    connect(&m_pollTimer, &QTimer::timeout, this, [this] { launch(pollState(), "call:poll"); });
    // The duration counts ticks and does not measure clock time, so its unit is durationTickMs:
    // with a tick of 1000 ms, 65 ticks give 65 seconds.
    connect(&m_durationTicker, &QTimer::timeout, this, [this] {
        ++m_duration;
        notify();
    });
}

ChatCallController::~ChatCallController()
{
    // A destructor cannot wait for the engine, so dispose() hands the release to a detached task
    // that does not refer to this object.
    dispose();
}

void ChatCallController::launch(QCoro::Task<void> task, const char *label)
{
    startDetached(std::move(task), QString::fromLatin1(label));
}

QCoro::Task<void> ChatCallController::sendEnding(
    CallSignalling signalling, Ending ending, QString callId, QString token)
{
    // Works on its by-value arguments alone, so the request can finish after the controller is
    // gone. Errors are swallowed so that hangUp() goes on to its cleanup even when the server
    // cannot be reached.
    try {
        switch (ending) {
        case Ending::cancel:
            co_await signalling.cancelCall(callId, token);
            break;
        case Ending::decline:
            co_await signalling.declineCall(callId, token);
            break;
        case Ending::end:
            co_await signalling.endCall(callId, token);
            break;
        }
    } catch (...) {
        // The call ends here either way.
    }
}

// ---- notifications -------------------------------------------------------------

void ChatCallController::notify()
{
    if (m_disposed)
        return;
    // Compares the live fields with the last announced ones and sends one signal per changed
    // group, then changed(). For example, a remote user joining a connecting call alters the
    // phase, the joined flag and the uid, yet gives a single callStateChanged().
    Notified &n = *m_notified;
    const bool session = n.session != m_session;
    const bool state = n.phase != m_phase || n.errorText != m_errorText || n.remoteJoined != m_remoteJoined
        || n.joinedChannel != m_joinedChannel || n.remoteUid != m_remoteUid;
    const bool media = n.engine != m_engine.data() || n.audioMuted != m_audioMuted || n.videoMuted != m_videoMuted
        || n.screenSharing != m_screenSharing || n.screenShareBusy != m_screenShareBusy
        || n.sharedSourceLabel != m_sharedSourceLabel;
    const bool duration = n.duration != m_duration;
    // The snapshot is replaced before the first signal, so a slot that leads back into notify()
    // finds nothing left to announce and does not repeat the signals.
    n = Notified{m_session, m_phase, m_errorText, m_remoteJoined, m_joinedChannel, m_remoteUid, m_engine.data(),
        m_audioMuted, m_videoMuted, m_screenSharing, m_screenShareBusy, m_sharedSourceLabel, m_duration};
    if (session)
        emit sessionChanged();
    if (state)
        emit callStateChanged();
    if (media)
        emit mediaChanged();
    if (duration)
        emit durationChanged();
    if (session || state || media || duration)
        emit changed();
}

// ---- start, polling, realtime --------------------------------------------------

QCoro::Task<void> ChatCallController::start()
{
    // The started flag is not reset, so a second start() cannot add another realtime subscription
    // or another join.
    if (m_disposed || m_started)
        co_return;
    m_started = true;
    QPointer<ChatCallController> self(this);
    if (RealtimeClient *realtime = realtimeClientOf(m_options.apiClient)) {
        m_realtimeSubscription
            = connect(realtime, &RealtimeClient::realtimeEvent, this, &ChatCallController::onRealtimeEvent);
    }
    // Polling begins before the join, so an end or refusal by the other side is noticed while the
    // engine is still coming up.
    startStatusPolling();
    if (isIncoming()) {
        notify();
        co_return;
    }
    try {
        co_await joinIfNeeded();
    } catch (...) {
        // Only the settings request of the join fails it; the poll goes on.
        co_return;
    }
    // The call may have ended during the join, and cleanup() has then stopped the timer; starting
    // it again would leave it ticking for a finished call.
    if (!self || m_disposed || isFinished())
        co_return;
    // The timer is normally running already; starting it again makes the next poll come a full
    // interval after the join.
    startStatusPolling();
}

void ChatCallController::startStatusPolling()
{
    m_pollTimer.start();
}

void ChatCallController::startDurationTicker()
{
    m_durationTicker.start();
}

void ChatCallController::stopTimersAndSubscription()
{
    // Used by failure, cleanup and disposal alike, and repeating it changes nothing: stopped
    // timers stay stopped, and disconnecting a connection that was never made or is already gone
    // merely returns false.
    m_pollTimer.stop();
    QObject::disconnect(m_realtimeSubscription);
    m_durationTicker.stop();
}

QString ChatCallController::eventCallId(const QJsonObject &payload)
{
    // The search goes from the most direct place to the least: a top-level call_id, then one
    // inside the nested payload, then entity_id. With entity_id "9" and a nested call_id "7" the
    // result is "7".
    if (JsonRead::isPresent(payload.value(QLatin1String("call_id"))))
        return JsonRead::trimmedText(payload, u"call_id");
    const QJsonValue nested = payload.value(QLatin1String("payload"));
    if (nested.isObject() && JsonRead::isPresent(nested.toObject().value(QLatin1String("call_id"))))
        return JsonRead::trimmedText(nested.toObject(), u"call_id");
    return JsonRead::trimmedText(payload, u"entity_id");
}

void ChatCallController::onRealtimeEvent(const RealtimeEvent &event)
{
    if (m_disposed)
        return;
    // The connected event names no call, but changes may have gone unheard while the connection
    // was down, so it triggers a poll as well.
    const bool connected = event.name() == QLatin1String("connected");
    // An empty own id must match nothing; otherwise an event without an id would count as
    // belonging to a session that has none either.
    const QString ownId = m_session.callId().trimmed();
    const bool ofThisCall
        = HomeShellState::isCallRealtimeEvent(event) && !ownId.isEmpty() && eventCallId(event.payload()) == ownId;
    if (connected || ofThisCall)
        launch(pollState(), "call:poll:realtime");
}

QCoro::Task<void> ChatCallController::pollState()
{
    // One poll runs at a time. A timer tick or realtime event that comes during a poll is dropped
    // rather than queued, and the next tick makes up for it. Each path that leaves with the
    // controller alive has to clear m_pollBusy, or polling would stop for good.
    if (m_disposed || m_pollBusy || isFinished())
        co_return;
    QPointer<ChatCallController> self(this);
    m_pollBusy = true;
    const CallSignalling signalling = m_signalling;
    const QString token = m_options.sessionToken;
    const QString callId = m_session.callId();
    try {
        const std::optional<ChatCallSession> fresh
            = co_await signalling.fetchCallState(callId, m_session.direction(), m_session.isVideo(), token);
        if (!self)
            co_return;
        // The call can end or fail during the request. A reply arriving after that is discarded,
        // so it cannot move a finished call back to connecting.
        if (!fresh || m_disposed || isFinished()) {
            m_pollBusy = false;
            co_return;
        }
        const ChatCallSignalStatus status = fresh->status();
        // The phase tells the two cases apart: answer() moves to connecting before it sends its
        // request, so an answer given here does not find the phase still at incomingRinging.
        if (isIncoming() && m_phase == ChatCallPhase::incomingRinging && status == ChatCallSignalStatus::answered) {
            // Answered on another device of this member.
            m_pollBusy = false;
            co_await cleanup();
            co_return;
        }
        m_session = mergeSession(m_session, *fresh);
        // An answered status lifts a ringing call to connecting but leaves an active one alone,
        // since active comes from the remote user's arrival in the channel.
        if (status == ChatCallSignalStatus::answered) {
            m_answered = true;
            if (m_phase != ChatCallPhase::active)
                m_phase = ChatCallPhase::connecting;
        }
        if (isChatCallEndStatus(status)) {
            m_pollBusy = false;
            co_await cleanup();
            co_return;
        }
        // The server reported this failure itself, so it is not told again.
        if (status == ChatCallSignalStatus::failed) {
            enterFailed(callNotCompletedText, false);
        } else {
            // This is how a join that failed on its settings request gets another try: the
            // exception ends in the outer catch, m_pollBusy is cleared, and a later tick comes
            // back here. A join under way or an engine already stored makes the call return
            // without effect.
            if (!m_joinedChannel && m_session.hasConnectionData()) {
                co_await joinIfNeeded();
                if (!self)
                    co_return;
            }
            notify();
        }
        // The heartbeat of an active call comes after the status was acted
        // on; its failure hides nothing.
        if (!m_disposed && m_phase == ChatCallPhase::active) {
            try {
                co_await signalling.postCallUpdate(m_session.callId(), token);
            } catch (...) { }
            if (!self)
                co_return;
        }
    } catch (...) {
        // A failed poll is silent; the next tick tries again.
        if (!self)
            co_return;
    }
    m_pollBusy = false;
}

ChatCallSession ChatCallController::mergeSession(const ChatCallSession &current, const ChatCallSession &fresh)
{
    // An empty text in the reply becomes nullopt, meaning no change, so a sparse reply does not
    // wipe known details: with channel "c1" and a reply whose channel is empty, "c1" stays. Status
    // and the video flag are taken from the reply as they are.
    const auto text
        = [](const QString &value) { return value.isEmpty() ? std::nullopt : std::optional<QString>(value); };
    ChatCallSession::Changes changes;
    changes.callId = text(fresh.callId());
    changes.remoteUserId = text(fresh.remoteUserId());
    changes.remoteName = text(fresh.remoteName());
    changes.remotePicture = text(fresh.remotePicture());
    changes.channel = text(fresh.channel());
    changes.rtcToken = text(fresh.rtcToken());
    changes.agoraAppId = text(fresh.agoraAppId());
    changes.conversationId = fresh.conversationId();
    changes.localUid = fresh.localUid();
    changes.remoteUid = fresh.remoteUid();
    changes.status = fresh.status();
    changes.isVideo = fresh.isVideo();
    // The raw objects are merged key by key at the top level and the reply wins: {a:1, b:2} with
    // {b:3} gives {a:1, b:3}. A nested object is replaced whole.
    QJsonObject raw = current.raw();
    for (auto it = fresh.raw().constBegin(); it != fresh.raw().constEnd(); ++it)
        raw.insert(it.key(), it.value());
    changes.raw = raw;
    return current.copyWith(changes);
}

// ---- joining ---------------------------------------------------------------------

QCoro::Task<void> ChatCallController::joinIfNeeded()
{
    // An incoming call joins only once it is answered: a poll that reads the
    // ringing state while the answer is still on its way must not bring the
    // engine up for an answer the server may refuse.
    if (m_disposed || m_joinBusy || (isIncoming() && !m_answered) || isFinished())
        co_return;
    // The exception is held back so the busy flag is cleared on success and failure alike, then
    // thrown on. Callers treat it differently: start() and pollState() stay silent and leave it to
    // the next poll, while answer() fails the call.
    QPointer<ChatCallController> self(this);
    m_joinBusy = true;
    std::exception_ptr failure;
    try {
        co_await joinChannel();
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        m_joinBusy = false;
    if (failure)
        std::rethrow_exception(failure);
}

quint32 ChatCallController::joinUid() const
{
    // The uid assigned by the session goes first, the member's own user id is the fallback. The
    // range test comes before the cast because the cast would wrap: -1 would turn into 4294967295,
    // a different uid that looks valid.
    std::optional<qint64> uid = m_session.localUid();
    if (!uid)
        uid = JsonRead::parseDecimalInteger(m_options.ownUserId.trimmed());
    // A uid the engine cannot take joins as 0, which it refuses.
    if (!uid || *uid < 0 || *uid > qint64(std::numeric_limits<quint32>::max()))
        return 0;
    return quint32(*uid);
}

QCoro::Task<void> ChatCallController::joinChannel()
{
    // A stored engine has joined; its join-success event may still be on
    // its way, and joining it again would fail the call.
    if (m_engine)
        co_return;
    QPointer<ChatCallController> self(this);
    // The app id may be missing from the session and is then fetched once. It is stored in the
    // session, so a later join attempt does not ask again.
    if (m_session.agoraAppId().trimmed().isEmpty()) {
        const CallSignalling signalling = m_signalling;
        const QString token = m_options.sessionToken;
        // A failure here goes on to the caller.
        const ChatCallSettings settings = co_await signalling.fetchCallSettings(token);
        if (!self || m_disposed || isFinished())
            co_return;
        if (settings.hasAppId()) {
            ChatCallSession::Changes changes;
            changes.agoraAppId = settings.agoraAppId();
            m_session = m_session.copyWith(changes);
        }
    }
    if (m_session.agoraAppId().trimmed().isEmpty() || m_session.channel().trimmed().isEmpty()) {
        enterFailed(noConnectionDataText, true);
        co_return;
    }

    RtcCallJoinRequest request;
    request.appId = m_session.agoraAppId().trimmed();
    request.token = m_session.rtcToken();
    request.channel = m_session.channel();
    request.uid = joinUid();
    request.video = m_session.isVideo();
    request.inputDeviceId = m_options.callInputDeviceId;
    request.outputDeviceId = m_options.callOutputDeviceId;
    request.cameraDeviceId = m_options.callCameraDeviceId;
    const auto handler = std::make_shared<EngineEvents>(this);
    // Stored before the engine is requested, so that live() accepts events raised during the join.
    // The local copy keeps the handler alive for the release below even if cleanup() empties the
    // member meanwhile.
    m_rtcEventHandler = handler;
    // A copy of the provider pointer is used because the controller's members must not be read
    // once it may be gone.
    const QPointer<RtcEngineProvider> engines = m_engines;
    QPointer<RtcEngine> engine;
    std::exception_ptr failure;
    try {
        if (!engines)
            throw RtcError(RtcErrorCode::notReady, QStringLiteral("No call engine is available."));
        engine = co_await engines->engine();
        if (self && !m_disposed && !isFinished())
            co_await joinRtcCall(engine, handler.get(), request);
    } catch (...) {
        // The failure is only noted here, because whether the controller still exists has to be
        // settled before a member is touched.
        failure = std::current_exception();
    }
    // Until m_engine is set at the end, cleanup() and dispose() cannot see this engine, so each
    // early exit from here on has to release it. The pointer may be null when the provider threw;
    // the release then returns at once.
    if (!self || m_disposed) {
        launch(releaseCallEngine(engine, handler, false), "call:join:release");
        co_return;
    }
    if (failure) {
        launch(releaseCallEngine(engine, handler, false), "call:join:release");
        // cleanup() may have taken the handler already, so the member is cleared only while it
        // still holds this join's.
        if (m_rtcEventHandler == handler)
            m_rtcEventHandler.reset();
        // An ended call stays ended. A call that failed during the join, for instance through a
        // connection event, takes the newer error text, and the server is still told just once.
        if (m_phase != ChatCallPhase::ended)
            enterFailed(::errorText(failure), true);
        co_return;
    }
    if (isFinished()) {
        // Ended while joining: this join's engine goes, the call stays as it is.
        launch(releaseCallEngine(engine, handler, false), "call:join:release");
        co_return;
    }
    // From here the engine belongs to the call, and cleanup() or dispose() releases it.
    m_engine = engine;
    notify();
}

// ---- engine events ---------------------------------------------------------------

void ChatCallController::onJoinSuccess(const QString &)
{
    // Being in the channel is not yet a conversation: the phase stays at connecting until a remote
    // user joins. If that event came first, the active phase is kept.
    m_joinedChannel = true;
    if (m_phase != ChatCallPhase::active && !isFinished())
        m_phase = ChatCallPhase::connecting;
    notify();
}

void ChatCallController::onRemoteJoined(quint32 uid)
{
    m_remoteJoined = true;
    m_remoteUid = uid;
    // Someone in the channel proves the call was answered, even before a poll says so; a later
    // failure is then reported to the server as an end and not as a cancel or decline.
    m_answered = true;
    // Active from any phase but the two final ones: a call that ended or
    // failed here is not brought back by a late join.
    if (!isFinished()) {
        m_phase = ChatCallPhase::active;
        // Another join event restarts the current tick but keeps the duration counted so far.
        startDurationTicker();
    }
    notify();
}

void ChatCallController::onRemoteOffline(quint32 uid)
{
    // The flag falls only for the uid recorded at the join, while the cleanup below runs whichever
    // uid left.
    if (m_remoteUid && *m_remoteUid == uid)
        m_remoteJoined = false;
    launch(cleanup(), "call:cleanup:remote-left");
}

void ChatCallController::onConnectionState(RtcConnectionState state, RtcConnectionChangedReason reason)
{
    if (state != RtcConnectionState::failed && state != RtcConnectionState::disconnected)
        return;
    // cleanup() sets the ended phase and takes the handler away before it leaves the channel, so
    // the disconnect it causes is not shown as a failed connection.
    if (m_phase == ChatCallPhase::ended)
        return;
    enterFailed(QStringLiteral("Call connection failed (%1).").arg(rtcName(reason)), true);
}

void ChatCallController::onEngineError(RtcErrorCode code, const QString &message)
{
    // An engine error alone does not end the call: only the text changes, and the phase is left to
    // the connection events and the poll.
    m_errorText = message.trimmed().isEmpty() ? QStringLiteral("Agora error %1").arg(rtcErrorName(code))
                                              : QStringLiteral("Agora error %1: %2").arg(rtcErrorName(code), message);
    notify();
}

QCoro::Task<void> ChatCallController::renewRtcToken()
{
    QPointer<ChatCallController> self(this);
    const CallSignalling signalling = m_signalling;
    try {
        const QString fresh = co_await signalling.fetchCallToken(m_session.callId(), m_options.sessionToken);
        if (!self || m_disposed || fresh.trimmed().isEmpty())
            co_return;
        ChatCallSession::Changes changes;
        changes.rtcToken = fresh;
        // The new token goes into the session first, so a later join uses it even if handing it to
        // the engine fails.
        m_session = m_session.copyWith(changes);
        notify();
        const QPointer<RtcEngine> engine = m_engine;
        if (engine)
            co_await engine->renewToken(fresh);
    } catch (...) {
        // The engine warns again before the token runs out; nothing to show.
    }
}

void ChatCallController::enterFailed(const QString &text, bool tellServer)
{
    // A failed call polls and counts no more; its engine stays until disposal.
    stopTimersAndSubscription();
    m_phase = ChatCallPhase::failed;
    m_errorText = text;
    notify();
    // The server hears of a failure at most once per controller, though enterFailed() may run
    // again with another text.
    if (!tellServer || m_serverToldOfFailure)
        return;
    m_serverToldOfFailure = true;
    // An answered call is ended, an unanswered incoming one declined, an unanswered outgoing one
    // cancelled. When the answer request itself fails, m_answered is still false and the call is
    // declined.
    const Ending ending = m_answered ? Ending::end : isIncoming() ? Ending::decline : Ending::cancel;
    launch(sendEnding(m_signalling, ending, m_session.callId(), m_options.sessionToken), "call:failed:signal");
}

// ---- the page's controls -----------------------------------------------------------

QCoro::Task<void> ChatCallController::answer()
{
    if (m_disposed || !isIncoming() || m_phase != ChatCallPhase::incomingRinging)
        co_return;
    QPointer<ChatCallController> self(this);
    // Leaving the ringing phase before the request goes out blocks a second answer and keeps
    // pollState() from taking this answer for one given on another device.
    m_phase = ChatCallPhase::connecting;
    m_errorText.clear();
    notify();
    const CallSignalling signalling = m_signalling;
    try {
        const ChatCallSession fresh
            = co_await signalling.answerCall(m_session.callId(), m_session.isVideo(), m_options.sessionToken);
        if (!self || m_disposed || isFinished())
            co_return;
        // Must come before the join, since joinIfNeeded() turns away an incoming call that is not
        // marked as answered.
        m_answered = true;
        m_session = mergeSession(m_session, fresh);
        notify();
        co_await joinIfNeeded();
        if (!self || m_disposed || isFinished())
            co_return;
        startStatusPolling();
    } catch (...) {
        if (!self || m_disposed || m_phase == ChatCallPhase::ended)
            co_return;
        enterFailed(::errorText(std::current_exception()), true);
    }
}

QCoro::Task<void> ChatCallController::decline()
{
    co_await hangUp(Ending::decline);
}

QCoro::Task<void> ChatCallController::end()
{
    // A connecting call counts as connected, so an incoming call whose answer is still on its way
    // is ended and not declined. While ringing, an incoming call is declined and an outgoing one
    // cancelled.
    const bool connected = m_phase == ChatCallPhase::active || m_phase == ChatCallPhase::connecting;
    co_await hangUp(connected ? Ending::end : isIncoming() ? Ending::decline : Ending::cancel);
}

QCoro::Task<void> ChatCallController::hangUp(Ending ending)
{
    if (m_disposed || m_hangingUp)
        co_return;
    QPointer<ChatCallController> self(this);
    // Keeps a second press from sending another request while the first one waits. The phase
    // changes only after the server has replied or the request has failed.
    m_hangingUp = true;
    co_await sendEnding(m_signalling, ending, m_session.callId(), m_options.sessionToken);
    if (!self || m_disposed)
        co_return;
    m_hangingUp = false;
    co_await cleanup();
}

QCoro::Task<void> ChatCallController::cleanup()
{
    QPointer<ChatCallController> self(this);
    stopTimersAndSubscription();
    // Engine and handler are taken out before the first suspension, so an overlapping cleanup() or
    // dispose() finds no engine and it is released once. Emptying the handler also cuts off late
    // events.
    const QPointer<RtcEngine> engine = std::exchange(m_engine, nullptr);
    const std::shared_ptr<RtcEventHandler> handler = std::move(m_rtcEventHandler);
    // Read now because the sharing flag is cleared after the release.
    const bool stopCapture = m_screenSharing && m_session.isVideo();
    m_joinedChannel = false;
    m_phase = ChatCallPhase::ended;
    // The end is announced before the engine is released, so listeners need not wait for a slow
    // release.
    notify();
    if (engine)
        co_await releaseCallEngine(engine, handler, stopCapture);
    if (!self)
        co_return;
    m_screenSharing = false;
    m_screenShareBusy = false;
    m_sharedSourceLabel.clear();
}

void ChatCallController::dispose()
{
    if (m_disposed)
        return;
    // Set first: from here notify() sends nothing, and suspended coroutines that test the flag
    // stop when they resume.
    m_disposed = true;
    stopTimersAndSubscription();
    const QPointer<RtcEngine> engine = std::exchange(m_engine, nullptr);
    std::shared_ptr<RtcEventHandler> handler = std::move(m_rtcEventHandler);
    if (engine)
        launch(releaseCallEngine(engine, std::move(handler), false), "call:dispose:release");
}

QCoro::Task<void> ChatCallController::toggleLocalTrack(
    bool ChatCallController::*muted, QCoro::Task<void> (RtcEngine::*mute)(bool))
{
    // Shared by the audio and video toggles, which pass the flag and the matching engine method as
    // member pointers. The caller must have checked that m_engine is set. The flag is flipped and
    // announced before the engine replies, and flipped back if the engine refuses.
    const QPointer<RtcEngine> engine = m_engine;
    QPointer<ChatCallController> self(this);
    this->*muted = !(this->*muted);
    notify();
    const bool nowMuted = this->*muted;
    try {
        co_await (engine->*mute)(nowMuted);
    } catch (...) {
        if (!self || m_disposed)
            co_return;
        // The track is as it was: so is the flag.
        this->*muted = !(this->*muted);
        m_errorText = ::errorText(std::current_exception());
        notify();
    }
}

QCoro::Task<void> ChatCallController::toggleMute()
{
    if (m_disposed || !m_engine)
        co_return;
    co_await toggleLocalTrack(&ChatCallController::m_audioMuted, &RtcEngine::muteLocalAudioStream);
}

QCoro::Task<void> ChatCallController::toggleVideo()
{
    // Refused while sharing because the camera is not published then, and stopScreenShare() relies
    // on m_videoMuted to decide whether to bring it back.
    if (m_disposed || !m_engine || !isVideo() || m_screenSharing)
        co_return;
    co_await toggleLocalTrack(&ChatCallController::m_videoMuted, &RtcEngine::muteLocalVideoStream);
}

QCoro::Task<void> ChatCallController::switchCamera()
{
    const QPointer<RtcEngine> engine = m_engine;
    if (m_disposed || !engine || !isVideo() || m_screenSharing)
        co_return;
    QPointer<ChatCallController> self(this);
    try {
        co_await engine->switchCamera();
    } catch (...) {
        if (!self || m_disposed)
            co_return;
        m_errorText = ::errorText(std::current_exception());
        notify();
    }
}

// ---- screen sharing ------------------------------------------------------------------

bool ChatCallController::isShareableScreenSource(const RtcScreenSource &source)
{
    // An id of 0 stands for no source; startScreenShare() refuses it too.
    return source.sourceId != 0 && source.type != RtcScreenSourceType::unknown;
}

QString ChatCallController::screenSourceLabel(const RtcScreenSource &source)
{
    // Falls from title to name to a label built from kind and id: a window with id 12 and blank
    // texts gives "Window 12", a source of another kind "Screen 12".
    if (const QString title = source.sourceTitle.trimmed(); !title.isEmpty())
        return title;
    if (const QString name = source.sourceName.trimmed(); !name.isEmpty())
        return name;
    return (source.type == RtcScreenSourceType::window ? QStringLiteral("Window %1") : QStringLiteral("Screen %1"))
        .arg(source.sourceId);
}

QCoro::Task<QList<RtcScreenSource>> ChatCallController::listScreenSources()
{
    const QPointer<RtcEngine> engine = m_engine;
    if (m_disposed || !engine || !isVideo())
        co_return QList<RtcScreenSource>();
    QPointer<ChatCallController> self(this);
    const RtcSize thumbnail{320, 180};
    const RtcSize icon{64, 64};
    QList<RtcScreenSource> sources;
    try {
        sources = co_await engine->getScreenCaptureSources(thumbnail, icon, true);
    } catch (...) {
        // A failed query also gives an empty list; the error text is what sets it apart from
        // having nothing to share.
        if (self && !m_disposed) {
            m_errorText = ::errorText(std::current_exception());
            notify();
        }
        co_return QList<RtcScreenSource>();
    }
    sources.removeIf([](const RtcScreenSource &source) { return !isShareableScreenSource(source); });
    co_return sources;
}

QCoro::Task<void> ChatCallController::startScreenShare(RtcScreenSource source)
{
    const QPointer<RtcEngine> engine = m_engine;
    if (m_disposed || !engine || !isVideo() || source.sourceId == 0 || m_screenShareBusy)
        co_return;
    QPointer<ChatCallController> self(this);
    m_screenShareBusy = true;
    m_errorText.clear();
    notify();
    RtcScreenCaptureConfiguration configuration;
    // The one source id goes into the field that fits its kind: a window with id 12 sets windowId
    // to 12, other kinds set displayId.
    configuration.isCaptureWindow = source.type == RtcScreenSourceType::window;
    if (configuration.isCaptureWindow)
        configuration.windowId = source.sourceId;
    else
        configuration.displayId = source.sourceId;
    // Applied after the capture has started, so the channel switches from camera to screen once
    // there is a picture to send.
    const RtcMediaOptions options = mediaOptions(false, true, true);
    // Each step goes on only while the engine is still this call's.
    const auto stillOurs = [&] { return self && !m_disposed && engine && m_engine == engine; };
    try {
        co_await engine->startScreenCapture(RtcVideoSourceType::screenPrimary, configuration);
        if (stillOurs())
            co_await engine->stopPreview(RtcVideoSourceType::cameraPrimary);
        if (stillOurs())
            co_await engine->updateChannelMediaOptions(options);
        if (stillOurs()) {
            // Set only after the steps above went through, so a failed start does not show as
            // sharing.
            m_screenSharing = true;
            m_sharedSourceLabel = screenSourceLabel(source);
        }
    } catch (...) {
        if (self && !m_disposed)
            m_errorText = ::errorText(std::current_exception());
    }
    if (!self)
        co_return;
    // Reached after success, failure or a call that ended midway; without it no further share
    // could be started or stopped.
    m_screenShareBusy = false;
    notify();
}

QCoro::Task<void> ChatCallController::stopScreenShare()
{
    const QPointer<RtcEngine> engine = m_engine;
    if (m_disposed || !engine || !m_screenSharing || m_screenShareBusy)
        co_return;
    QPointer<ChatCallController> self(this);
    m_screenShareBusy = true;
    m_errorText.clear();
    notify();
    // The camera returns only if it was not muted before the share: with m_videoMuted true neither
    // track is published and no preview starts.
    const RtcMediaOptions options = mediaOptions(!m_videoMuted, false, true);
    const auto stillOurs = [&] { return self && !m_disposed && engine && m_engine == engine; };
    try {
        co_await engine->stopScreenCapture(RtcVideoSourceType::screenPrimary);
        if (stillOurs())
            co_await engine->updateChannelMediaOptions(options);
        if (stillOurs() && !m_videoMuted)
            co_await engine->startPreview(RtcVideoSourceType::cameraPrimary);
        if (stillOurs()) {
            // When a step throws, the flag stays true, so stopping can be tried again.
            m_screenSharing = false;
            m_sharedSourceLabel.clear();
        }
    } catch (...) {
        if (self && !m_disposed)
            m_errorText = ::errorText(std::current_exception());
    }
    if (!self)
        co_return;
    m_screenShareBusy = false;
    notify();
}
