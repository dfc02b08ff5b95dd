/*
 * Holds what engines have in common whatever drives the media: the text names of codes and states,
 * the list of event handlers and the release sequence. A release goes from live through releasing
 * to released, with the subclass's releaseEngine run in between. Later callers of release wait in
 * releaseFinished for the released signal instead of tearing down a second time. Operations can
 * call requireNotReleased to refuse work from the moment a release starts.
 */
#include "calls/RtcEngine.h"

#include "calls/RtcPending.h"

namespace {

// Searches the table from the top; the array reference lets the compiler work out N. A value
// without a row still compiles and comes out as "unknown", so a new enumerator needs a row in its
// table below.
template<typename Enum, std::size_t N>
QString nameIn(const std::pair<Enum, const char *> (&table)[N], Enum value)
{
    for (const auto &[key, name] : table) {
        if (key == value)
            return QString::fromLatin1(name);
    }
    return QStringLiteral("unknown");
}

} // namespace

QString rtcErrorName(RtcErrorCode code)
{
    static const std::pair<RtcErrorCode, const char *> names[] = {
        {RtcErrorCode::failed, "failed"},
        {RtcErrorCode::invalidArgument, "invalid_argument"},
        {RtcErrorCode::notReady, "not_ready"},
        {RtcErrorCode::notSupported, "not_supported"},
        {RtcErrorCode::refused, "refused"},
        {RtcErrorCode::timedOut, "timed_out"},
        {RtcErrorCode::alreadyInChannel, "already_in_channel"},
        {RtcErrorCode::notInChannel, "not_in_channel"},
        {RtcErrorCode::invalidAppId, "invalid_app_id"},
        {RtcErrorCode::invalidChannelName, "invalid_channel_name"},
        {RtcErrorCode::tokenExpired, "token_expired"},
        {RtcErrorCode::invalidToken, "invalid_token"},
        {RtcErrorCode::channelFull, "channel_full"},
        {RtcErrorCode::joinRefused, "join_refused"},
        {RtcErrorCode::uidConflict, "uid_conflict"},
        {RtcErrorCode::signallingLost, "signalling_lost"},
        {RtcErrorCode::sdpTooLarge, "sdp_too_large"},
        {RtcErrorCode::deviceFailed, "device_failed"},
        {RtcErrorCode::mediaFailed, "media_failed"},
        {RtcErrorCode::screenCaptureFailed, "screen_capture_failed"},
    };
    return nameIn(names, code);
}

// m_utf8 is made from m_message, not from the parameter, which has been moved from by then. This
// relies on m_message being declared before m_utf8. Keeping the bytes as a member keeps the
// pointer from what() valid as long as the error lives.
RtcError::RtcError(RtcErrorCode code, QString message)
    : m_code(code), m_message(std::move(message)), m_utf8(m_message.toUtf8())
{ }

QString rtcName(RtcConnectionState state)
{
    static const std::pair<RtcConnectionState, const char *> names[] = {
        {RtcConnectionState::disconnected, "disconnected"},
        {RtcConnectionState::connecting, "connecting"},
        {RtcConnectionState::connected, "connected"},
        {RtcConnectionState::reconnecting, "reconnecting"},
        {RtcConnectionState::failed, "failed"},
    };
    return nameIn(names, state);
}

QString rtcName(RtcConnectionChangedReason reason)
{
    static const std::pair<RtcConnectionChangedReason, const char *> names[] = {
        {RtcConnectionChangedReason::connecting, "connecting"},
        {RtcConnectionChangedReason::joinSuccess, "join_success"},
        {RtcConnectionChangedReason::interrupted, "interrupted"},
        {RtcConnectionChangedReason::mediaConnected, "media_connected"},
        {RtcConnectionChangedReason::mediaFailed, "media_failed"},
        {RtcConnectionChangedReason::joinFailed, "join_failed"},
        {RtcConnectionChangedReason::leaveChannel, "leave_channel"},
        {RtcConnectionChangedReason::signallingLost, "signalling_lost"},
    };
    return nameIn(names, reason);
}

// Any value other than quit reads as "dropped", so a third reason would need its own case here.
QString rtcName(RtcUserOfflineReason reason)
{
    return reason == RtcUserOfflineReason::quit ? QStringLiteral("quit") : QStringLiteral("dropped");
}

QString rtcName(RtcVideoSourceType source)
{
    return source == RtcVideoSourceType::cameraPrimary ? QStringLiteral("camera_primary")
                                                       : QStringLiteral("screen_primary");
}

QString rtcName(RtcLocalVideoState state)
{
    static const std::pair<RtcLocalVideoState, const char *> names[] = {
        {RtcLocalVideoState::stopped, "stopped"},
        {RtcLocalVideoState::capturing, "capturing"},
        {RtcLocalVideoState::encoding, "encoding"},
        {RtcLocalVideoState::failed, "failed"},
    };
    return nameIn(names, state);
}

QString rtcName(RtcLocalVideoReason reason)
{
    static const std::pair<RtcLocalVideoReason, const char *> names[] = {
        {RtcLocalVideoReason::ok, "ok"},
        {RtcLocalVideoReason::failure, "failure"},
        {RtcLocalVideoReason::deviceNotFound, "device_not_found"},
        {RtcLocalVideoReason::deviceBusy, "device_busy"},
        {RtcLocalVideoReason::screenCaptureFailed, "screen_capture_failed"},
        {RtcLocalVideoReason::screenCaptureWindowClosed, "screen_capture_window_closed"},
    };
    return nameIn(names, reason);
}

QString rtcName(RtcMediaDeviceType type)
{
    static const std::pair<RtcMediaDeviceType, const char *> names[] = {
        {RtcMediaDeviceType::audioRecording, "audio_recording"},
        {RtcMediaDeviceType::audioPlayout, "audio_playout"},
        {RtcMediaDeviceType::videoCapture, "video_capture"},
    };
    return nameIn(names, type);
}

QString rtcName(RtcMediaDeviceState state)
{
    static const std::pair<RtcMediaDeviceState, const char *> names[] = {
        {RtcMediaDeviceState::active, "active"},
        {RtcMediaDeviceState::disabled, "disabled"},
        {RtcMediaDeviceState::notPresent, "not_present"},
        {RtcMediaDeviceState::unplugged, "unplugged"},
    };
    return nameIn(names, state);
}

RtcEngine::RtcEngine(QObject *parent) : QObject(parent)
{ }

RtcEngine::~RtcEngine() = default;

void RtcEngine::registerEventHandler(RtcEventHandler *handler)
{
    // Null and repeated registrations are ignored; a handler listed twice would get each event
    // twice from dispatch().
    if (handler && !m_handlers.contains(handler))
        m_handlers.append(handler);
}

void RtcEngine::unregisterEventHandler(RtcEventHandler *handler)
{
    // Does nothing for an unknown handler. It may run inside a callback, because dispatch() walks
    // a copy of the list and looks here again before each call.
    m_handlers.removeAll(handler);
}

// Throws during a running release as well as after it, so nothing new starts while the teardown is
// suspended.
void RtcEngine::requireNotReleased() const
{
    if (m_releaseState != ReleaseState::live)
        throw RtcError(RtcErrorCode::notReady, QStringLiteral("The call engine has been released."));
}

// The first caller runs the teardown; a caller arriving meanwhile waits for its end, and one
// arriving later returns at once. An error from the teardown reaches the first caller only.
QCoro::Task<void> RtcEngine::release()
{
    if (m_releaseState == ReleaseState::released)
        co_return;
    if (m_releaseState == ReleaseState::releasing) {
        co_await releaseFinished();
        co_return;
    }
    // Set before the signal and before the first suspension, so a release() called from a slot or
    // during the teardown takes the waiting branch above.
    m_releaseState = ReleaseState::releasing;
    emit releaseStarted();
    // The engine can be deleted while the teardown is suspended. This pointer lives in the
    // coroutine frame and tells afterwards whether the members may still be touched.
    QPointer<RtcEngine> self(this);
    std::exception_ptr failure;
    try {
        co_await releaseEngine();
    } catch (...) {
        // Whatever failed, the engine is finished: nothing may use it again.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // The handlers go and the state changes before the signal, so slots on released() already see
    // isReleased() as true and an engine without handlers.
    m_handlers.clear();
    m_releaseState = ReleaseState::released;
    emit released();
    // Rethrown last, so a failed teardown still ends in the released state and wakes those
    // waiting.
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> RtcEngine::releaseFinished()
{
    if (m_releaseState != ReleaseState::releasing)
        co_return;
    // Both connections below hold copies of one shared result. The first signal settles it and a
    // second one changes nothing.
    RtcPending<bool> done;
    const auto finish = [done] { done.resolve(true); };
    const QMetaObject::Connection onReleased = connect(this, &RtcEngine::released, finish);
    // Without this connection a waiter would hang for good if the engine were deleted in the
    // middle of its release.
    const QMetaObject::Connection onDestroyed = connect(this, &QObject::destroyed, finish);
    // The coroutine resumes from the event loop, after the signal's direct slots have run. The
    // engine may be deleted by then, so nothing past this point uses a member.
    co_await done;
    // The connections die with the engine; while it lives they are dropped here.
    QObject::disconnect(onReleased);
    QObject::disconnect(onDestroyed);
}
