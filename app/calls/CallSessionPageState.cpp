/*
 * Links a call page in QML to its call controller: it starts the call, forwards the buttons as
 * detached tasks and derives the texts on show from the controller's state. Every controller
 * change passes through onControllerChanged, which refreshes the page, hands the video sinks to
 * the engine and begins the delayed close once the call is over. A second timer watches the remote
 * frames and marks the remote video as not live when they stop. The controller is set once, before
 * the component completes, and disposed with the page.
 */
#include "calls/CallSessionPageState.h"

#include "calls/CallViewRules.h"
#include "core/DetachedTask.h"

#include <QDebug>
#include <QVideoFrame>

CallSessionPageState::CallSessionPageState(QObject *parent) : QObject(parent)
{
    // Single shot, so closeRequested is sent once for each start of the timer.
    m_closeTimer.setSingleShot(true);
    connect(&m_closeTimer, &QTimer::timeout, this, &CallSessionPageState::closeRequested);
    m_remoteFrameTimer.setSingleShot(true);
    // Fires only when no valid remote frame has restarted the timer for a whole interval.
    connect(&m_remoteFrameTimer, &QTimer::timeout, this, [this] { setRemoteVideoLive(false); });
}

CallSessionPageState::~CallSessionPageState()
{
    if (m_controller) {
        // Disconnected first, so that changes signalled during dispose() do not reach a page
        // already being destroyed.
        disconnect(m_controller, nullptr, this, nullptr);
        m_controller->dispose();
    }
}

void CallSessionPageState::setController(ChatCallController *controller)
{
    // The first controller stays for the life of the page; a null or a second one is ignored.
    if (m_controller || !controller)
        return;
    m_controller = controller;
    connect(controller, &ChatCallController::changed, this, &CallSessionPageState::onControllerChanged);
    // The intervals come from the controller, so they must be set before either timer is started.
    m_remoteFrameTimer.setInterval(controller->durations().remoteFrameStaleMs);
    m_closeTimer.setInterval(controller->durations().pageCloseMs);
    emit controllerChanged();
    emit shownChanged();
}

// Called by the QML engine once the component's initial properties are set. The call starts here
// and not in setController, so the controller must be in place by then.
void CallSessionPageState::componentComplete()
{
    m_completed = true;
    if (!m_controller)
        return;
    const ChatCallSession &session = m_controller->session();
    qDebug().noquote() << QStringLiteral("[CALL][UI] CallSessionPage init: callId=") + session.callId()
            + QStringLiteral(", direction=") + chatCallDirectionName(session.direction())
            + QStringLiteral(", displayName=\"") + session.displayName() + QStringLiteral("\", remotePicture=\"")
            + session.remotePicture() + QLatin1Char('"');
    run(m_controller->start(), "call:start");
    // Picks up the present state without waiting for a signal: an engine that already exists gets
    // its sinks, and a call already over begins to close.
    onControllerChanged();
}

void CallSessionPageState::onControllerChanged()
{
    emit shownChanged();
    attachSinks();
    // Once closing has begun, later changes still refresh the page and the sinks but do not
    // restart the timer, so they cannot put off the close.
    if (!m_controller || m_closing)
        return;
    const ChatCallPhase phase = m_controller->phase();
    if (phase == ChatCallPhase::ended || phase == ChatCallPhase::failed) {
        m_closing = true;
        emit closingChanged();
        m_closeTimer.start();
    }
}

QString CallSessionPageState::statusText() const
{
    if (!m_controller)
        return QString();
    return CallViewRules::callStatusText(
        m_controller->phase(), m_controller->isVideo(), m_controller->remoteJoined(), m_controller->duration());
}

// An error made only of whitespace counts as none, so the header falls back to the status instead
// of showing a blank line.
bool CallSessionPageState::headerShowsError() const
{
    return m_controller && !m_controller->errorText().trimmed().isEmpty();
}

QString CallSessionPageState::headerLine() const
{
    // headerShowsError() is true only with a controller, so the access needs no check of its own.
    return headerShowsError() ? m_controller->errorText() : statusText();
}

QString CallSessionPageState::durationText() const
{
    return m_controller ? CallViewRules::formatCallDuration(m_controller->duration()) : QString();
}

bool CallSessionPageState::videoStage() const
{
    return m_controller
        && CallViewRules::showsVideoStage(m_controller->isVideo(), m_controller->phase(),
            m_controller->engine() != nullptr, m_controller->joinedChannel());
}

bool CallSessionPageState::ringingIncoming() const
{
    return m_controller && m_controller->phase() == ChatCallPhase::incomingRinging;
}

QString CallSessionPageState::localTileText() const
{
    // The label depends on whether the screen is shared; the tile shows only its initials.
    if (!m_controller)
        return QString();
    return CallViewRules::localTileInitials(CallViewRules::localTileLabel(
        m_controller->screenSharing(), m_controller->sharedSourceLabel(), m_controller->displayName()));
}

// ---- controls -----------------------------------------------------------------------------

void CallSessionPageState::run(QCoro::Task<void> task, const char *label)
{
    // The task is moved because it cannot be copied. The page does not wait for it; results come
    // back through the controller's changed signal.
    startDetached(std::move(task), QString::fromLatin1(label));
}

// Like the other controls below, does nothing without a controller and leaves it to the controller
// to judge whether the action fits the phase.
void CallSessionPageState::hangUp()
{
    if (m_controller)
        run(m_controller->end(), "call:hangUp");
}

void CallSessionPageState::answer()
{
    if (m_controller)
        run(m_controller->answer(), "call:answer");
}

void CallSessionPageState::decline()
{
    if (m_controller)
        run(m_controller->decline(), "call:decline");
}

void CallSessionPageState::toggleMute()
{
    if (m_controller)
        run(m_controller->toggleMute(), "call:toggleMute");
}

void CallSessionPageState::toggleVideo()
{
    if (m_controller)
        run(m_controller->toggleVideo(), "call:toggleVideo");
}

void CallSessionPageState::switchCamera()
{
    if (m_controller)
        run(m_controller->switchCamera(), "call:switchCamera");
}

void CallSessionPageState::stopScreenShare()
{
    if (m_controller)
        run(m_controller->stopScreenShare(), "call:stopScreenShare");
}

// ---- video -------------------------------------------------------------------------------

void CallSessionPageState::setLocalSink(QVideoSink *sink)
{
    m_localSink = sink;
    m_sinkEngine = nullptr; // hand everything over again
    attachSinks();
}

void CallSessionPageState::setRemoteSink(QVideoSink *sink)
{
    // Frames of the replaced sink must no longer count as signs of live remote video.
    if (m_remoteSink)
        disconnect(m_remoteSink, nullptr, this, nullptr);
    m_remoteSink = sink;
    if (sink)
        connect(sink, &QVideoSink::videoFrameChanged, this, &CallSessionPageState::onRemoteFrame);
    // Forgetting the engine makes attachSinks see a difference and hand over the new sink. With no
    // engine yet the sink is just kept until one appears.
    m_sinkEngine = nullptr;
    attachSinks();
}

// Runs on every controller change, so it returns early unless the engine or the remote user
// differs from the last hand-over.
void CallSessionPageState::attachSinks()
{
    RtcEngine *engine = m_controller ? m_controller->engine() : nullptr;
    const qint64 remoteUid = m_controller ? m_controller->remoteUidValue() : -1;
    if (engine == m_sinkEngine && remoteUid == m_sinkRemoteUid)
        return;
    // The frames seen so far belonged to the previous remote user; the new one is live only after
    // a frame of its own.
    if (m_remoteSink && remoteUid != m_sinkRemoteUid)
        setRemoteVideoLive(false);
    // Recorded even when the engine is null, so that an engine appearing later counts as a change.
    m_sinkEngine = engine;
    m_sinkRemoteUid = remoteUid;
    if (!engine)
        return;
    if (m_localSink)
        engine->setLocalVideoSink(m_localSink);
    // A negative id means no remote user yet. If the engine comes with -1 only the local sink is
    // attached; when the id becomes 42 the pair differs and the remote sink follows.
    if (m_remoteSink && remoteUid >= 0)
        engine->setRemoteVideoSink(quint32(remoteUid), m_remoteSink);
}

void CallSessionPageState::onRemoteFrame()
{
    // A sink can also report an empty frame, for instance when its video is cleared, and that must
    // not keep the picture live.
    if (!m_remoteSink || !m_remoteSink->videoFrame().isValid())
        return;
    // Starting a running timer restarts it, so each valid frame extends the live state by a full
    // interval.
    m_remoteFrameTimer.start();
    setRemoteVideoLive(true);
}

void CallSessionPageState::setRemoteVideoLive(bool live)
{
    // Called for every frame, so the signal is limited to real changes.
    if (live == m_remoteVideoLive)
        return;
    m_remoteVideoLive = live;
    emit remoteVideoChanged();
}
