/*
 * Scripted operations funnel through step(), which logs the call, rejects it after release, waits
 * while a test holds that name, and then throws any scripted failure. An operation stores its
 * arguments only once step() has returned, so a failed call shows up in calls but leaves the
 * fields unchanged. Registering handlers and setting sinks bypass step(), so holds and failures do
 * not affect them.
 */
#include "FakeRtcEngine.h"

#include <QTimer>

namespace {

QString flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

// Matches the bare name or the name followed by an opening bracket, so "setVideoDevice" counts
// "setVideoDevice(usb-cam)" but not a longer name that merely begins the same way.
int FakeRtcEngine::count(const QString &step) const
{
    int n = 0;
    for (const QString &call : calls) {
        if (call == step || call.startsWith(step + QLatin1Char('(')))
            ++n;
    }
    return n;
}

QString FakeRtcEngine::describe(const RtcMediaOptions &options)
{
    return QStringLiteral("mic=%1 audio=%2 camera=%3 screen=%4 video=%5")
        .arg(flag(options.publishMicrophoneTrack), flag(options.autoSubscribeAudio), flag(options.publishCameraTrack),
            flag(options.publishScreenTrack), flag(options.autoSubscribeVideo));
}

// Name and arguments are taken by value because the coroutine may suspend, and the caller's
// strings need not live that long.
QCoro::Task<void> FakeRtcEngine::step(QString name, QString arguments, bool afterRelease)
{
    // Logged before any check, so refused, held and failing calls are counted too. An empty
    // argument leaves the bare name.
    calls.append(arguments.isEmpty() ? name : QStringLiteral("%1(%2)").arg(name, arguments));
    if (!afterRelease)
        requireNotReleased();
    // The key alone makes a step held, even with an empty list. letGo() removes the key, so later
    // calls pass straight through.
    if (m_held.contains(name)) {
        RtcPending<bool> gate;
        // The list gets a copy of the gate; resolving that copy in letGo() wakes the wait on this
        // one.
        m_held[name].append(gate);
        QPointer<FakeRtcEngine> self(this);
        co_await gate;
        // The destructor also lets held steps go, so the engine may be gone on waking. No member
        // may be touched before this check.
        if (!self)
            throw RtcError(RtcErrorCode::notReady, QStringLiteral("The engine was deleted."));
    }
    if (m_failures.contains(name)) {
        // take() makes the failure one-shot: the next call of the same step succeeds. A step both
        // held and failing throws only after it is let go.
        const auto [code, message] = m_failures.take(name);
        throw RtcError(code, message);
    }
}

QCoro::Task<void> FakeRtcEngine::initialize(RtcEngineContext context)
{
    co_await step(QStringLiteral("initialize"), context.appId);
    appId = context.appId;
}

QCoro::Task<void> FakeRtcEngine::setRecordingDevice(QString deviceId)
{
    co_await step(QStringLiteral("setRecordingDevice"), deviceId);
}

QCoro::Task<void> FakeRtcEngine::setPlaybackDevice(QString deviceId)
{
    co_await step(QStringLiteral("setPlaybackDevice"), deviceId);
}

QCoro::Task<void> FakeRtcEngine::setVideoDevice(QString deviceId)
{
    co_await step(QStringLiteral("setVideoDevice"), deviceId);
}

void FakeRtcEngine::registerEventHandler(RtcEventHandler *handler)
{
    calls.append(QStringLiteral("registerEventHandler"));
    RtcEngine::registerEventHandler(handler);
}

void FakeRtcEngine::unregisterEventHandler(RtcEventHandler *handler)
{
    calls.append(QStringLiteral("unregisterEventHandler"));
    RtcEngine::unregisterEventHandler(handler);
}

QCoro::Task<void> FakeRtcEngine::setClientRole(RtcClientRole role)
{
    // Every role other than broadcaster is logged as audience.
    co_await step(QStringLiteral("setClientRole"),
        role == RtcClientRole::broadcaster ? QStringLiteral("broadcaster") : QStringLiteral("audience"));
}

QCoro::Task<void> FakeRtcEngine::enableVideo()
{
    co_await step(QStringLiteral("enableVideo"));
    videoEnabled = true;
}

QCoro::Task<void> FakeRtcEngine::disableVideo()
{
    co_await step(QStringLiteral("disableVideo"));
    videoEnabled = false;
}

QCoro::Task<void> FakeRtcEngine::startPreview(RtcVideoSourceType source)
{
    co_await step(QStringLiteral("startPreview"), rtcName(source));
}

QCoro::Task<void> FakeRtcEngine::stopPreview(RtcVideoSourceType source)
{
    co_await step(QStringLiteral("stopPreview"), rtcName(source));
}

QCoro::Task<void> FakeRtcEngine::joinChannel(QString token, QString channel, quint32 uid, RtcMediaOptions options)
{
    co_await step(QStringLiteral("joinChannel"),
        QStringLiteral("%1, %2, %3, %4").arg(token, channel).arg(uid).arg(describe(options)));
    // The parameters hide the fields of the same name, hence this->.
    this->token = token;
    this->channel = channel;
    this->uid = uid;
    mediaOptions = options;
    joined = true;
    if (reportsJoin) {
        // With the engine as context object, the timer does not fire once the engine is deleted.
        // The lambda copies channel and uid because it runs after this coroutine has ended.
        QTimer::singleShot(0, this, [this, channel, uid] {
            // A leave or release may come in before the timer fires; then no join is reported.
            if (joined)
                dispatch([&](RtcEventHandler &h) { h.onJoinChannelSuccess(channel, uid, 0); });
        });
    }
}

QCoro::Task<void> FakeRtcEngine::updateChannelMediaOptions(RtcMediaOptions options)
{
    co_await step(QStringLiteral("updateChannelMediaOptions"), describe(options));
    mediaOptions = options;
}

QCoro::Task<void> FakeRtcEngine::renewToken(QString token)
{
    co_await step(QStringLiteral("renewToken"), token);
    this->token = token;
}

QCoro::Task<void> FakeRtcEngine::muteLocalAudioStream(bool muted)
{
    co_await step(QStringLiteral("muteLocalAudioStream"), flag(muted));
    audioMuted = muted;
}

QCoro::Task<void> FakeRtcEngine::muteLocalVideoStream(bool muted)
{
    co_await step(QStringLiteral("muteLocalVideoStream"), flag(muted));
    videoMuted = muted;
}

QCoro::Task<void> FakeRtcEngine::switchCamera()
{
    co_await step(QStringLiteral("switchCamera"));
}

QCoro::Task<QList<RtcScreenSource>> FakeRtcEngine::getScreenCaptureSources(
    RtcSize thumbnail, RtcSize icon, bool includeScreen)
{
    // A 320x180 thumbnail and a 32x32 icon with screens included are logged as "320x180, 32x32,
    // 1".
    co_await step(QStringLiteral("getScreenCaptureSources"),
        QStringLiteral("%1x%2, %3x%4, %5")
            .arg(thumbnail.width)
            .arg(thumbnail.height)
            .arg(icon.width)
            .arg(icon.height)
            .arg(flag(includeScreen)));
    // A copy: QCoro 0.8 moves from an lvalue that is co_returned.
    co_return QList<RtcScreenSource>(screenSources);
}

QCoro::Task<void> FakeRtcEngine::startScreenCapture(
    RtcVideoSourceType source, RtcScreenCaptureConfiguration configuration)
{
    // Only the id that fits the kind of capture is logged, so window 7 ends the entry with "window
    // 7".
    co_await step(QStringLiteral("startScreenCapture"),
        QStringLiteral("%1, %2 %3")
            .arg(rtcName(source), configuration.isCaptureWindow ? QStringLiteral("window") : QStringLiteral("display"))
            .arg(configuration.isCaptureWindow ? configuration.windowId : configuration.displayId));
    screenCapture = configuration;
}

QCoro::Task<void> FakeRtcEngine::stopScreenCapture(RtcVideoSourceType source)
{
    co_await step(QStringLiteral("stopScreenCapture"), rtcName(source));
    // There is one capture slot, cleared whichever source is named.
    screenCapture.reset();
}

QCoro::Task<void> FakeRtcEngine::leaveChannel()
{
    co_await step(QStringLiteral("leaveChannel"));
    // Channel, token and uid keep their last values, so a test can still read them after leaving.
    joined = false;
}

void FakeRtcEngine::setLocalVideoSink(QVideoSink *sink)
{
    localSink = sink;
}

void FakeRtcEngine::setRemoteVideoSink(quint32 uid, QVideoSink *sink)
{
    // A null sink replaces the entry for that uid but does not remove the key.
    remoteSinks.insert(uid, sink);
}

QCoro::Task<void> FakeRtcEngine::releaseEngine()
{
    // Logged as "release", which is the name to pass to holdStep() and failStep(). The last
    // argument skips the released check, which would otherwise get in the way of the release
    // itself.
    co_await step(QStringLiteral("release"), QString(), true);
    joined = false;
}
