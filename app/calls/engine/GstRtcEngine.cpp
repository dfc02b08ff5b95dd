/*
 * Runs one call at a time as a state machine (idle, joining, joined, leaving) over two owned
 * parts: the media pipeline and the signalling client that talks to the relay. Requests store the
 * wanted state in members, and applySelections turns these into one microphone mute and one video
 * input, so it has to run after a change to what it reads. Signals from the relay go to the
 * pipeline, and the pipeline's own signals go back through relaySignal to the current peer.
 * Coroutines may outlive the engine or be overtaken by a leave, so after a wait they check a
 * guarded pointer, and a join also checks a generation number. A pipeline negotiates with one
 * peer, so a new peer may need a new one. Initialisation must come before the other requests, and
 * video is chosen before the join.
 */
#include "calls/engine/GstRtcEngine.h"

#include "calls/engine/GstDeviceCatalog.h"
#include "calls/engine/GstSupport.h"
#include "calls/engine/ScreenSources.h"
#include "core/ApiConfig.h"
#include "core/DetachedTask.h"

#include <QAbstractEventDispatcher>
#include <QDebug>
#include <QRegularExpression>

namespace {

void logLine(const QString &text)
{
    qDebug().noquote() << "[CALL][GST]" << text;
}

// The elements every call needs, whatever its devices.
const QStringList &requiredElements()
{
    static const QStringList elements{QStringLiteral("webrtcbin"), QStringLiteral("nicesrc"),
        QStringLiteral("nicesink"), QStringLiteral("dtlssrtpenc"), QStringLiteral("srtpenc"), QStringLiteral("rtpbin"),
        QStringLiteral("opusenc"), QStringLiteral("opusdec"), QStringLiteral("rtpopuspay"),
        QStringLiteral("rtpopusdepay"), QStringLiteral("vp8enc"), QStringLiteral("vp8dec"), QStringLiteral("rtpvp8pay"),
        QStringLiteral("rtpvp8depay"), QStringLiteral("input-selector"), QStringLiteral("appsink"),
        QStringLiteral("videotestsrc"), QStringLiteral("audiotestsrc"), QStringLiteral("level"),
        QStringLiteral("decodebin"), QStringLiteral("videoconvert"), QStringLiteral("videoscale"),
        QStringLiteral("videorate"), QStringLiteral("audioconvert"), QStringLiteral("audioresample"),
        QStringLiteral("volume"), QStringLiteral("valve"), QStringLiteral("tee"), QStringLiteral("queue")};
    return elements;
}

// The whole name has to match: an empty name fails, and so does one of 65 letters or one with a
// letter outside ASCII.
bool validChannelName(const QString &channel)
{
    // Letters, digits and the punctuation channel names may hold, at most 64.
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9 !#$%&()+\\-:;<=.>?@\\[\\]^_{|}~,]{1,64}$"));
    return allowed.match(channel).hasMatch();
}

} // namespace

GstRtcEngine::Options GstRtcEngine::Options::fromRuntimeConfig()
{
    Options options;
    options.config = RtcConfig::fromRuntimeConfig();
    options.origin = QUrl(siteOrigin());
    return options;
}

GstRtcEngine::GstRtcEngine(Options options, QObject *parent) : RtcEngine(parent), m_options(std::move(options))
{
    m_windowWatch.setInterval(m_options.windowCheckMs);
    connect(&m_windowWatch, &QTimer::timeout, this, &GstRtcEngine::checkSharedWindow);
    // Bus messages of the pipeline and the camera watch come through the default GLib context.
    // With another dispatcher the engine still works as an object, so this is a log line and not
    // an error.
    const QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    if (dispatcher && !dispatcher->inherits("QEventDispatcherGlib"))
        logLine(QStringLiteral("The event loop does not run the GLib context; media messages will not arrive."));
}

GstRtcEngine::~GstRtcEngine()
{
    // A join that resumes while this destructor runs can still find its guarded pointer set,
    // because QPointer is cleared only in QObject's destructor. The changed generation is what
    // makes it give up.
    ++m_joinGeneration;
    // The relay sees the connection end and tells the peer ("dropped").
    dropSignalling();
    dropPipeline();
}

QStringList GstRtcEngine::missingElements()
{
    // Without the framework no element can be looked up, so the full list is reported as missing.
    if (!GstSupport::initialize())
        return requiredElements();
    return GstSupport::missingElements(requiredElements());
}

quint64 GstRtcEngine::remoteAudioBuffers() const
{
    return m_pipeline ? m_pipeline->remoteAudioBuffers() : 0;
}

void GstRtcEngine::requireInitialized() const
{
    requireNotReleased();
    if (!m_initialized)
        throw RtcError(RtcErrorCode::notReady, QStringLiteral("The call engine has not been initialised."));
}

void GstRtcEngine::requireJoined() const
{
    requireInitialized();
    if (m_channel != ChannelState::joined)
        throw RtcError(RtcErrorCode::notInChannel, QStringLiteral("Not in a call channel."));
}

// ---- set-up ----------------------------------------------------------------------

QCoro::Task<void> GstRtcEngine::initialize(RtcEngineContext context)
{
    requireNotReleased();
    const QString appId = context.appId.trimmed();
    if (appId.isEmpty())
        throw RtcError(RtcErrorCode::invalidAppId, QStringLiteral("The call app id is empty."));
    QString reason;
    // The framework has to run before the element check, which would otherwise report everything
    // as missing and hide the real reason. The engine counts as initialised only after both checks
    // have passed, so a failed attempt can be repeated.
    if (!GstSupport::initialize(&reason))
        throw RtcError(RtcErrorCode::notSupported, QStringLiteral("The media framework cannot start: %1").arg(reason));
    const QStringList missing = missingElements();
    if (!missing.isEmpty()) {
        throw RtcError(RtcErrorCode::notSupported,
            QStringLiteral("Calls need media elements that are not installed: %1 (package %2).")
                .arg(missing.join(QStringLiteral(", ")), GstSupport::packageFor(missing.first())));
    }
    m_appId = appId;
    m_initialized = true;
    co_return;
}

// The three device setters store the id for the next pipeline that is built; a running pipeline
// keeps its devices. An empty id stands for the system default. To change the camera of a running
// pipeline, switchCamera replaces the input itself.
QCoro::Task<void> GstRtcEngine::setRecordingDevice(QString deviceId)
{
    requireInitialized();
    m_recordingDeviceId = deviceId.trimmed();
    co_return;
}

QCoro::Task<void> GstRtcEngine::setPlaybackDevice(QString deviceId)
{
    requireInitialized();
    m_playbackDeviceId = deviceId.trimmed();
    co_return;
}

QCoro::Task<void> GstRtcEngine::setVideoDevice(QString deviceId)
{
    requireInitialized();
    m_videoDeviceId = deviceId.trimmed();
    co_return;
}

// Anyone but a broadcaster sends a muted microphone and the black picture. The pipeline and its
// media lines stay as they are, so a change of role needs no new negotiation.
QCoro::Task<void> GstRtcEngine::setClientRole(RtcClientRole role)
{
    requireInitialized();
    m_role = role;
    applySelections();
    co_return;
}

QCoro::Task<void> GstRtcEngine::enableVideo()
{
    setVideoEnabled(true);
    co_return;
}

QCoro::Task<void> GstRtcEngine::disableVideo()
{
    setVideoEnabled(false);
    co_return;
}

void GstRtcEngine::setVideoEnabled(bool enabled)
{
    requireInitialized();
    // Asking for the state already in place succeeds even during a call, because this test comes
    // before the channel check.
    if (enabled == m_videoEnabled)
        return;
    // The media lines are fixed once negotiated: a call chooses before its join.
    if (m_channel != ChannelState::idle)
        throw RtcError(RtcErrorCode::notSupported,
            enabled ? QStringLiteral("Video cannot be switched on during a call; it is chosen before the join.")
                    : QStringLiteral("Video cannot be switched off during a call; mute it instead."));
    dropPipeline(); // a preview is built again with the new choice
    m_videoEnabled = enabled;
    // Cameras are watched only while video is on, so the watch follows the new choice.
    updateDeviceWatch();
}

QCoro::Task<void> GstRtcEngine::startPreview(RtcVideoSourceType source)
{
    requireInitialized();
    if (source != RtcVideoSourceType::cameraPrimary)
        co_return; // the shared screen is shown once its capture runs
    if (!m_videoEnabled)
        throw RtcError(RtcErrorCode::notReady, QStringLiteral("Video is off; enable it before the preview."));
    // Cleared before the pipeline is built, since ensurePipeline stops the camera of a new
    // pipeline while this flag is set. The explicit start below covers a pipeline that already
    // existed.
    m_cameraStopped = false;
    ensurePipeline();
    m_pipeline->setCameraRunning(true);
    applySelections();
}

QCoro::Task<void> GstRtcEngine::stopPreview(RtcVideoSourceType source)
{
    requireInitialized();
    if (source != RtcVideoSourceType::cameraPrimary)
        co_return;
    // Remembered even without a pipeline, so that one built later starts with its camera stopped.
    m_cameraStopped = true;
    if (!m_pipeline)
        co_return;
    // Outside a channel the pipeline serves just the preview and can go. During a join or a call
    // it carries the call's media too, so only the camera stops and the black picture takes its
    // place unless a screen is shared.
    if (m_channel == ChannelState::idle) {
        dropPipeline();
    } else {
        m_pipeline->setCameraRunning(false);
        applySelections();
    }
    dispatch([](RtcEventHandler &handler) {
        handler.onLocalVideoStateChanged(
            RtcVideoSourceType::cameraPrimary, RtcLocalVideoState::stopped, RtcLocalVideoReason::ok);
    });
}

// ---- the pipeline ------------------------------------------------------------------

void GstRtcEngine::ensurePipeline()
{
    // A running pipeline is kept, so a preview started before the join becomes the call's
    // pipeline. Its settings are read when it is built, and later changes to those members do not
    // reach it.
    if (m_pipeline)
        return;
    GstCallPipeline::Settings settings;
    settings.video = m_videoEnabled;
    settings.testSources = m_options.config.testSources;
    settings.profile = m_options.video;
    settings.microphoneId = m_recordingDeviceId;
    settings.speakerId = m_playbackDeviceId;
    settings.cameraId = m_videoDeviceId;
    settings.testTone = m_options.testTone;
    settings.iceAddresses = m_options.config.iceAddresses;
    settings.stunServer = m_options.config.stunServer;
    settings.turnServer = m_options.config.turnServer;

    GstCallPipeline::Events events;
    // The callbacks hold a plain pointer to the engine. That holds because the engine owns the
    // pipeline and drops it in its own destructor.
    events.localSignal = [this](const RtcSignal &signal) {
        // A signal has an addressee only while joined with a known peer; otherwise it is dropped.
        // The relay task runs detached, as the pipeline does not wait for it.
        if (m_peerUid && m_channel == ChannelState::joined)
            startDetached(relaySignal(*m_peerUid, signal), QStringLiteral("relaySignal"));
    };
    events.localFrame = [this](const QVideoFrame &frame) { onLocalFrame(frame); };
    events.remoteFrame = [this](const QVideoFrame &frame) { onRemoteFrame(frame); };
    events.connectionState = [this](RtcConnectionState state, RtcConnectionChangedReason reason) {
        // States that arrive while joining or leaving are dropped, so handlers see the join and
        // leave changes that the engine reports itself.
        if (m_channel != ChannelState::joined)
            return;
        logLine(QStringLiteral("Media connection: %1 (%2)").arg(rtcName(state), rtcName(reason)));
        dispatch([state, reason](RtcEventHandler &handler) { handler.onConnectionStateChanged(state, reason); });
    };
    events.remoteAudioLevel = [this](double rmsDb) {
        // The level is kept even without a peer, but it is announced only under a peer's uid.
        m_remoteLevel = rmsDb;
        if (m_peerUid)
            emit remoteAudioLevelChanged(*m_peerUid, rmsDb);
    };
    events.error = [this](RtcErrorCode code, const QString &message) {
        dispatch([code, message](RtcEventHandler &handler) { handler.onError(code, message); });
    };
    events.localVideoState = [this](RtcVideoSourceType source, RtcLocalVideoState state, RtcLocalVideoReason reason) {
        dispatch([=](RtcEventHandler &handler) { handler.onLocalVideoStateChanged(source, state, reason); });
    };
    events.cameraReady = [this] { dispatch([](RtcEventHandler &handler) { handler.onCameraReady(); }); };
    events.negotiated = [this] {
        logLine(QStringLiteral("Media negotiated with %1").arg(m_peerUid.value_or(0)));
        emit mediaNegotiated();
    };

    m_pipeline = GstCallPipeline::create(settings, std::move(events), this);
    // A new pipeline knows nothing of earlier requests, so the local view, the stopped camera and
    // the mute and input choices are applied again here. This also serves a pipeline rebuilt in
    // mid-call for a new peer.
    m_pipeline->setLocalPreview(!m_localSink.isNull());
    if (m_cameraStopped)
        m_pipeline->setCameraRunning(false);
    applySelections();
}

void GstRtcEngine::dropPipeline()
{
    m_pipeline.reset();
}

void GstRtcEngine::dropSignalling()
{
    if (RtcSignallingClient *signalling = m_signalling.data()) {
        // Cleared before close(), so code re-entered from there finds no client. Deletion is
        // deferred because a coroutine or signal of the client may still be on the stack.
        m_signalling.clear();
        signalling->close();
        signalling->deleteLater();
    }
}

void GstRtcEngine::applySelections()
{
    if (!m_pipeline)
        return;
    // The publish options count only once joined. A broadcaster in a preview with nothing muted
    // gets the camera and an open microphone; after joining with publishCameraTrack off, the same
    // state gives the black picture.
    const bool broadcasting = m_role == RtcClientRole::broadcaster;
    const bool inChannel = m_channel == ChannelState::joined;
    m_pipeline->setMicrophoneMuted(
        m_audioMuted || !broadcasting || (inChannel && !m_mediaOptions.publishMicrophoneTrack));
    if (!m_pipeline->hasVideo())
        return;
    GstCallPipeline::VideoInput input = GstCallPipeline::VideoInput::black;
    // A running screen capture wins over the camera and is not affected by the video mute. When it
    // ends, the next call here falls back to the camera or to black.
    if (broadcasting && m_mediaOptions.publishScreenTrack && m_pipeline->screenRunning())
        input = GstCallPipeline::VideoInput::screen;
    else if (broadcasting && !m_videoMuted && !m_cameraStopped && (!inChannel || m_mediaOptions.publishCameraTrack))
        input = GstCallPipeline::VideoInput::camera;
    m_pipeline->selectVideo(input);
}

void GstRtcEngine::updateDeviceWatch()
{
    // Test pictures do not depend on real cameras, so no watch is kept for them. An existing watch
    // is left running, as a second one would report the same events.
    if (!m_videoEnabled || m_options.config.testSources) {
        m_deviceWatch.reset();
        return;
    }
    if (m_deviceWatch)
        return;
    m_deviceWatch = std::make_unique<GstDeviceWatch>([this](const QString &deviceId, bool present) {
        const RtcMediaDeviceState state = present ? RtcMediaDeviceState::active : RtcMediaDeviceState::unplugged;
        dispatch([&](RtcEventHandler &handler) {
            handler.onVideoDeviceStateChanged(deviceId, RtcMediaDeviceType::videoCapture, state);
        });
    });
}

// ---- the channel -------------------------------------------------------------------

QCoro::Task<void> GstRtcEngine::joinChannel(QString token, QString channel, quint32 uid, RtcMediaOptions options)
{
    // All arguments are checked before any state changes, so a refused call leaves the engine idle
    // and a preview untouched.
    requireInitialized();
    if (m_channel != ChannelState::idle)
        throw RtcError(RtcErrorCode::alreadyInChannel, QStringLiteral("Already in a call channel."));
    if (!validChannelName(channel))
        throw RtcError(RtcErrorCode::invalidChannelName, QStringLiteral("The call channel name is not valid."));
    if (uid == 0)
        throw RtcError(RtcErrorCode::invalidArgument, QStringLiteral("A call needs the member's own uid."));
    if (token.trimmed().isEmpty())
        throw RtcError(RtcErrorCode::invalidToken, QStringLiteral("The call token is empty."));

    QPointer<GstRtcEngine> self(this);
    // The number marks this attempt. A leave, a later join or the destructor raises it, and the
    // attempt then knows after a wait that it no longer owns the engine's state. If this join gets
    // 5 and a leave makes it 6, the resumed join throws and cleans up nothing.
    const quint64 generation = ++m_joinGeneration;
    m_channel = ChannelState::joining;
    m_channelName = channel;
    m_uid = uid;
    m_token = token;
    m_mediaOptions = options;
    m_peerUid.reset();
    m_signallingLost = false;
    m_sinceJoin.start();
    logLine(QStringLiteral("Joining channel %1 as %2").arg(channel).arg(uid));
    dispatch([](RtcEventHandler &handler) {
        handler.onConnectionStateChanged(RtcConnectionState::connecting, RtcConnectionChangedReason::connecting);
    });

    // Tells a preview that was there before from a pipeline built for this join, so that a failed
    // join drops only the latter.
    const bool hadPipeline = m_pipeline != nullptr;
    QList<quint32> present;
    std::exception_ptr failure;
    try {
        ensurePipeline();
        RtcSignallingClient::Options relay;
        relay.origin = m_options.origin;
        relay.path = m_options.config.signalPath;
        relay.timeoutMs = m_options.relayTimeoutMs;
        relay.sslConfiguration = m_options.sslConfiguration;
        auto *signalling = new RtcSignallingClient(relay, this);
        // Stored before the first wait, so that a leave during the join can find the client and
        // close it.
        m_signalling = signalling;
        connect(signalling, &RtcSignallingClient::peerJoined, this, &GstRtcEngine::onPeerJoined);
        connect(signalling, &RtcSignallingClient::peerLeft, this, &GstRtcEngine::onPeerLeft);
        connect(signalling, &RtcSignallingClient::signalReceived, this, &GstRtcEngine::onSignal);
        connect(signalling, &RtcSignallingClient::lost, this, &GstRtcEngine::onSignallingLost);
        connect(signalling, &RtcSignallingClient::tokenWillExpire, this, [this] {
            const QString token = m_token;
            dispatch([&token](RtcEventHandler &handler) { handler.onTokenPrivilegeWillExpire(token); });
        });
        // Open must finish before the channel can be joined. The guarded pointer is tested before
        // the generation, because reading a member of a destroyed engine would be invalid.
        co_await signalling->open(token, m_appId);
        if (!self || generation != m_joinGeneration)
            throw RtcError(RtcErrorCode::notInChannel, QStringLiteral("The join was abandoned."));
        present = co_await signalling->join(channel, uid);
        if (!self || generation != m_joinGeneration)
            throw RtcError(RtcErrorCode::notInChannel, QStringLiteral("The join was abandoned."));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Cleans up only if this attempt is still the current one. Otherwise the leave or the
        // destructor has already taken over the state, and a newer join may be using it. The first
        // error reaches the caller either way.
        if (self && generation == m_joinGeneration) {
            m_channel = ChannelState::idle;
            dropSignalling();
            if (!hadPipeline)
                dropPipeline();
            dispatch([](RtcEventHandler &handler) {
                handler.onConnectionStateChanged(RtcConnectionState::failed, RtcConnectionChangedReason::joinFailed);
            });
        }
        std::rethrow_exception(failure);
    }

    // The state is set before applySelections, because from now on the publish options take part
    // in the choice.
    m_channel = ChannelState::joined;
    applySelections();
    const int elapsed = int(m_sinceJoin.elapsed());
    logLine(QStringLiteral("Joined channel %1 as %2").arg(channel).arg(uid));
    dispatch([](RtcEventHandler &handler) {
        handler.onConnectionStateChanged(RtcConnectionState::connected, RtcConnectionChangedReason::joinSuccess);
    });
    dispatch([&](RtcEventHandler &handler) { handler.onJoinChannelSuccess(channel, uid, elapsed); });
    // The member already there offers; this side answers.
    if (self && m_channel == ChannelState::joined && !present.isEmpty() && !m_peerUid) {
        // Only the first member listed becomes the peer, reported with 0 ms since it was there
        // before. No offer is made here: the other side sees this member join and offers, and
        // onSignal passes that offer to the pipeline. If both sides offered, the offers would
        // collide.
        m_peerUid = present.first();
        const quint32 peer = *m_peerUid;
        dispatch([peer](RtcEventHandler &handler) { handler.onUserJoined(peer, 0); });
    }
}

void GstRtcEngine::onPeerJoined(quint32 uid)
{
    // A second notice about the current peer is ignored; it would otherwise rebuild the media or
    // offer twice.
    if (m_channel != ChannelState::joined || m_peerUid == uid)
        return;
    // A new peer needs fresh media: webrtcbin negotiates once.
    if (m_pipeline && m_pipeline->negotiationStarted()) {
        // Dropped first, because ensurePipeline keeps an existing pipeline. A pipeline that has
        // not negotiated yet, such as the one built for the join, is used as it is. The rebuild
        // can throw, and this runs from a signal without a caller to catch it, so the failure is
        // reported as an event.
        dropPipeline();
        try {
            ensurePipeline();
        } catch (const RtcError &error) {
            dispatch([&](RtcEventHandler &handler) { handler.onError(error.code(), error.message()); });
            return;
        }
    }
    m_peerUid = uid;
    const int elapsed = int(m_sinceJoin.elapsed());
    logLine(QStringLiteral("Peer %1 joined; offering").arg(uid));
    dispatch([uid, elapsed](RtcEventHandler &handler) { handler.onUserJoined(uid, elapsed); });
    // Checked again after the dispatch, since a handler of onUserJoined may have left the channel
    // or changed the peer, and an offer would then go nowhere.
    if (m_pipeline && m_channel == ChannelState::joined && m_peerUid == uid)
        m_pipeline->createOffer();
}

void GstRtcEngine::onPeerLeft(quint32 uid, RtcUserOfflineReason reason)
{
    if (m_channel != ChannelState::joined)
        return;
    // Forgetting the peer stops relayed signals and remote pictures at once. The pipeline stays
    // until the next peer joins or the call is left.
    if (m_peerUid == uid)
        m_peerUid.reset();
    logLine(QStringLiteral("Peer %1 left (%2)").arg(uid).arg(rtcName(reason)));
    dispatch([uid, reason](RtcEventHandler &handler) { handler.onUserOffline(uid, reason); });
}

void GstRtcEngine::onSignal(quint32 from, const RtcSignal &signal)
{
    if (m_channel != ChannelState::joined || !m_pipeline)
        return;
    // Only an offer can name an unknown peer. A candidate or answer that comes while no peer is
    // set falls to the test below and is ignored.
    if (!m_peerUid && signal.kind == RtcSignal::Kind::offer)
        m_peerUid = from;
    if (m_peerUid != from) {
        logLine(QStringLiteral("A signal from %1, who is not the peer, was ignored.").arg(from));
        return;
    }
    // Answers and candidates must still pass after negotiation has started, so only offers are
    // refused here.
    if (signal.kind == RtcSignal::Kind::offer && m_pipeline->negotiationStarted()) {
        logLine(QStringLiteral("A second offer was ignored: calls do not renegotiate."));
        return;
    }
    m_pipeline->applyRemote(signal);
}

void GstRtcEngine::onSignallingLost()
{
    // The flag limits this to one report for each join. The channel stays joined and the pipeline
    // keeps running, as the media does not travel through the relay connection; the flag also
    // makes a later leave skip the relay request.
    if (m_channel != ChannelState::joined || m_signallingLost)
        return;
    m_signallingLost = true;
    logLine(QStringLiteral("The call relay connection was lost."));
    dispatch([](RtcEventHandler &handler) {
        handler.onConnectionStateChanged(RtcConnectionState::disconnected, RtcConnectionChangedReason::signallingLost);
    });
}

// The signal is taken by value, so it lives in the coroutine while the send waits. The caller's
// reference ends with the callback.
QCoro::Task<void> GstRtcEngine::relaySignal(quint32 to, RtcSignal signal)
{
    QPointer<GstRtcEngine> self(this);
    QPointer<RtcSignallingClient> signalling = m_signalling;
    if (!signalling)
        co_return;
    try {
        co_await signalling->send(to, signal);
    } catch (const RtcError &error) {
        // A lost relay is reported once, as a connection state.
        if (self && error.code() != RtcErrorCode::signallingLost && m_channel == ChannelState::joined)
            dispatch([&](RtcEventHandler &handler) { handler.onError(error.code(), error.message()); });
    }
}

QCoro::Task<void> GstRtcEngine::updateChannelMediaOptions(RtcMediaOptions options)
{
    requireJoined();
    m_mediaOptions = options;
    applySelections();
    co_return;
}

QCoro::Task<void> GstRtcEngine::renewToken(QString token)
{
    requireJoined();
    if (token.trimmed().isEmpty())
        throw RtcError(RtcErrorCode::invalidToken, QStringLiteral("The call token is empty."));
    // Refused at once when the relay is gone, rather than sent to a client that has lost its
    // connection.
    QPointer<RtcSignallingClient> signalling = m_signalling;
    if (!signalling || m_signallingLost)
        throw RtcError(RtcErrorCode::signallingLost, QStringLiteral("The connection to the call relay ended."));
    QPointer<GstRtcEngine> self(this);
    co_await signalling->renewToken(token);
    // Reached only when the relay accepted the token; if renewal throws, the old one stays and is
    // the one named in the next expiry notice.
    if (self)
        m_token = token;
}

QCoro::Task<void> GstRtcEngine::muteLocalAudioStream(bool muted)
{
    // Allowed before a join as well: the flag is kept and applied when a pipeline is built.
    requireInitialized();
    m_audioMuted = muted;
    applySelections();
    co_return;
}

QCoro::Task<void> GstRtcEngine::muteLocalVideoStream(bool muted)
{
    requireInitialized();
    m_videoMuted = muted;
    applySelections();
    co_return;
}

QCoro::Task<void> GstRtcEngine::switchCamera()
{
    requireInitialized();
    if (!m_videoEnabled)
        throw RtcError(RtcErrorCode::notReady, QStringLiteral("Video is off in this call."));
    // Test sources have no device ids; the empty id makes the pipeline move on to its next test
    // picture.
    if (m_options.config.testSources) {
        if (m_pipeline)
            m_pipeline->replaceCamera(QString());
        co_return;
    }
    const QList<RtcDeviceInfo> cameras = GstDeviceCatalog::list(GstDeviceCatalog::Kind::camera);
    if (cameras.size() < 2)
        throw RtcError(RtcErrorCode::deviceFailed, QStringLiteral("There is no other camera to switch to."));
    // An id that is not in the list, such as the empty default, counts as the first camera, so the
    // switch goes to the second.
    qsizetype current = 0;
    for (qsizetype i = 0; i < cameras.size(); ++i) {
        if (cameras.at(i).id == m_videoDeviceId)
            current = i;
    }
    // Wraps round at the end: with three cameras and the last one in use, (2 + 1) % 3 gives 0, the
    // first. The id is stored even without a pipeline, so the next one built opens that camera.
    m_videoDeviceId = cameras.at((current + 1) % cameras.size()).id;
    if (m_pipeline) {
        m_pipeline->replaceCamera(m_videoDeviceId);
        applySelections();
    }
}

// ---- screen sharing ----------------------------------------------------------------

QCoro::Task<QList<RtcScreenSource>> GstRtcEngine::getScreenCaptureSources(
    RtcSize thumbnail, RtcSize icon, bool includeScreen)
{
    requireInitialized();
    co_return ScreenSources::list(thumbnail, icon, includeScreen);
}

QCoro::Task<void> GstRtcEngine::startScreenCapture(RtcVideoSourceType, RtcScreenCaptureConfiguration configuration)
{
    requireInitialized();
    if (!m_videoEnabled)
        throw RtcError(RtcErrorCode::notReady, QStringLiteral("Video is off in this call."));
    if (!ScreenSources::available())
        throw RtcError(RtcErrorCode::notSupported, QStringLiteral("Screens can be shared only on an X11 desktop."));
    GstCallPipeline::ScreenCapture capture;
    if (configuration.isCaptureWindow) {
        // A window can close between being listed and being chosen, so it is looked up again
        // before the capture is set up.
        if (!ScreenSources::windowExists(configuration.windowId))
            throw RtcError(RtcErrorCode::invalidArgument, QStringLiteral("The window to share is no longer there."));
        capture.windowId = configuration.windowId;
        m_sharedWindow = configuration.windowId;
    } else {
        m_sharedWindow = 0;
        const std::optional<QRect> region = ScreenSources::screenRect(configuration.displayId);
        if (!region)
            throw RtcError(RtcErrorCode::invalidArgument, QStringLiteral("The screen to share is no longer there."));
        capture.region = *region;
    }
    capture.dimensions = configuration.params.dimensions;
    capture.frameRate = configuration.params.frameRate;
    capture.showPointer = configuration.params.captureMouseCursor;
    ensurePipeline();
    m_pipeline->startScreen(capture);
    // Only a window can disappear under the capture in the way the timer looks for; 0 in
    // m_sharedWindow means that a whole screen is shared.
    if (m_sharedWindow)
        m_windowWatch.start();
    else
        m_windowWatch.stop();
    applySelections();
    co_return;
}

void GstRtcEngine::checkSharedWindow()
{
    // Leaving a call drops the pipeline without stopping this timer, so the next tick finds
    // nothing to watch and stops it.
    if (!m_pipeline || !m_pipeline->screenRunning() || !m_sharedWindow) {
        m_windowWatch.stop();
        return;
    }
    if (ScreenSources::windowExists(m_sharedWindow))
        return;
    logLine(QStringLiteral("The shared window was closed; its capture ends."));
    m_windowWatch.stop();
    m_sharedWindow = 0;
    // The capture must stop before the selections are applied, as these prefer the screen for as
    // long as it runs. Handlers are told last, when the camera or the black picture is already in
    // place.
    m_pipeline->stopScreen();
    applySelections();
    dispatch([](RtcEventHandler &handler) {
        handler.onLocalVideoStateChanged(RtcVideoSourceType::screenPrimary, RtcLocalVideoState::failed,
            RtcLocalVideoReason::screenCaptureWindowClosed);
    });
}

QCoro::Task<void> GstRtcEngine::stopScreenCapture(RtcVideoSourceType)
{
    requireInitialized();
    m_windowWatch.stop();
    m_sharedWindow = 0;
    // Without a running capture the call succeeds quietly and no stopped event is sent.
    if (m_pipeline && m_pipeline->screenRunning()) {
        m_pipeline->stopScreen();
        applySelections();
        dispatch([](RtcEventHandler &handler) {
            handler.onLocalVideoStateChanged(
                RtcVideoSourceType::screenPrimary, RtcLocalVideoState::stopped, RtcLocalVideoReason::ok);
        });
    }
    co_return;
}

// ---- leaving and release ---------------------------------------------------------------

QCoro::Task<void> GstRtcEngine::leaveChannel()
{
    requireNotReleased();
    co_await leave();
}

QCoro::Task<void> GstRtcEngine::leave()
{
    // Makes a repeated leave harmless. One that arrives while another is still waiting for the
    // relay returns at once and does not wait for the first to finish.
    if (m_channel == ChannelState::idle || m_channel == ChannelState::leaving)
        co_return;
    QPointer<GstRtcEngine> self(this);
    const bool wasJoined = m_channel == ChannelState::joined;
    ++m_joinGeneration; // a join still waiting gives up
    // Set before the wait, so that peer notices, signals and connection states arriving meanwhile
    // fail their joined checks and are ignored.
    m_channel = ChannelState::leaving;
    QPointer<RtcSignallingClient> signalling = m_signalling;
    // The relay is asked only if it knows this member and the connection still stands. A refusal
    // is logged and the local clean-up goes on, so leaving does not fail because of the relay.
    if (wasJoined && signalling && !m_signallingLost && signalling->isOpen()) {
        try {
            co_await signalling->leave();
        } catch (const RtcError &error) {
            // The relay tells the peer anyway when the connection closes.
            logLine(QStringLiteral("The relay did not confirm the leave: %1").arg(error.message()));
        }
        if (!self)
            co_return;
    }
    dropSignalling();
    dropPipeline();
    m_peerUid.reset();
    m_channel = ChannelState::idle;
    logLine(QStringLiteral("Left channel %1").arg(m_channelName));
    // An abandoned join was never reported as connected, so it gets no disconnected event; its
    // caller sees the exception instead.
    if (wasJoined) {
        dispatch([](RtcEventHandler &handler) {
            handler.onConnectionStateChanged(
                RtcConnectionState::disconnected, RtcConnectionChangedReason::leaveChannel);
        });
    }
}

QCoro::Task<void> GstRtcEngine::releaseEngine()
{
    QPointer<GstRtcEngine> self(this);
    co_await leave();
    if (!self)
        co_return;
    // leave() returns early when idle, yet a preview pipeline may still exist, so both parts are
    // dropped here as well. After a full leave these calls find nothing to do.
    dropSignalling();
    dropPipeline();
    m_deviceWatch.reset();
    m_initialized = false;
    m_localSink.clear();
    m_remoteSinks.clear();
}

// ---- video output ----------------------------------------------------------------------

void GstRtcEngine::setLocalVideoSink(QVideoSink *sink)
{
    m_localSink = sink;
    // Without a sink the pipeline is told that local pictures are not wanted. A sink set before
    // the pipeline exists is taken into account when ensurePipeline builds it.
    if (m_pipeline)
        m_pipeline->setLocalPreview(sink != nullptr);
}

void GstRtcEngine::setRemoteVideoSink(quint32 uid, QVideoSink *sink)
{
    // Sinks are kept by uid, so a view may be set before its member joins and stays in place when
    // the pipeline is rebuilt.
    if (sink)
        m_remoteSinks.insert(uid, sink);
    else
        m_remoteSinks.remove(uid);
}

void GstRtcEngine::onLocalFrame(const QVideoFrame &frame)
{
    if (m_localSink)
        m_localSink->setVideoFrame(frame);
}

void GstRtcEngine::onRemoteFrame(const QVideoFrame &frame)
{
    // The pipeline does not say whose picture it is, so the frame goes to the current peer's sink.
    // After the peer has left, or with autoSubscribeVideo off, frames are discarded here.
    if (!m_peerUid || !m_mediaOptions.autoSubscribeVideo)
        return;
    // An unknown uid gives a null pointer, and the guarded pointer also turns null when the view's
    // sink has been destroyed.
    const QPointer<QVideoSink> sink = m_remoteSinks.value(*m_peerUid);
    if (sink)
        sink->setVideoFrame(frame);
}
