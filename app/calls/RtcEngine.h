#pragma once

// The RTC engine a call runs on: one engine per call, driven from the event
// loop. The call controller initialises it, chooses the devices, registers
// its event handler, takes the broadcaster role, switches video on or off
// and joins a channel with a token the site handed out; during the call it
// mutes, switches the camera and shares a screen or window; at the end it
// leaves the channel and releases the engine.
//
// Every operation that can fail is a QCoro::Task that throws RtcError (a code
// from RtcErrorCode and a message). Events reach the registered
// RtcEventHandlers on the event loop, never on another thread.
//
// Video goes into QVideoSinks that the views hand over (a QML VideoOutput's
// videoSink): one for the local picture (what is sent: the camera, the
// shared screen, or black while video is muted) and one per remote uid.
// The engine keeps only a weak reference to each sink.
//
// Engines come from RtcEngineProvider (one at a time; a new one only after
// the last one's release finished). joinRtcCall (RtcCallJoin.h) runs the
// set-up of a call in its fixed order. Tests use FakeRtcEngine
// (tests/calls), which records every operation and can fail or hold any.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVideoSink>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <exception>
#include <optional>

// ---- errors ------------------------------------------------------------------

// The one table of engine error codes. rtcErrorName() gives each its text
// form for log lines and error texts.
enum class RtcErrorCode : int {
    failed = 1, // a general failure
    invalidArgument = 2, // an empty channel, a uid of 0, an unknown source
    notReady = 3, // not initialised, or released
    notSupported = 4, // no such capability on this machine (screen capture without X11)
    refused = 5, // the relay refused the request
    timedOut = 10, // the relay did not answer within its time limit
    alreadyInChannel = 17,
    notInChannel = 18,
    invalidAppId = 101,
    invalidChannelName = 102,
    tokenExpired = 109,
    invalidToken = 110,
    channelFull = 120, // the channel already holds two members
    joinRefused = 121, // the site refuses joins for now
    uidConflict = 122, // the uid is already in the channel
    signallingLost = 130, // the relay connection ended
    sdpTooLarge = 131,
    deviceFailed = 140, // a capture or playback device could not be opened
    mediaFailed = 141, // the media pipeline reported an error
    screenCaptureFailed = 142,
};

QString rtcErrorName(RtcErrorCode code);

// A failed engine operation.
class RtcError : public std::exception
{
public:
    RtcError(RtcErrorCode code, QString message);

    RtcErrorCode code() const noexcept { return m_code; }
    const QString &message() const noexcept { return m_message; }
    // The message alone (errorText() shows it).
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    RtcErrorCode m_code;
    QString m_message;
    QByteArray m_utf8;
};

// ---- values ------------------------------------------------------------------

enum class RtcChannelProfile { communication };
enum class RtcClientRole { broadcaster, audience };

// How the engine starts: the site's app id (every token is bound to it).
struct RtcEngineContext
{
    QString appId;
    RtcChannelProfile channelProfile = RtcChannelProfile::communication;
};

// What the local member publishes and receives in a channel.
struct RtcMediaOptions
{
    bool publishMicrophoneTrack = true;
    bool autoSubscribeAudio = true;
    RtcClientRole clientRole = RtcClientRole::broadcaster;
    RtcChannelProfile channelProfile = RtcChannelProfile::communication;
    // Set by the caller for each join and update.
    bool publishCameraTrack = false;
    bool publishScreenTrack = false;
    bool autoSubscribeVideo = false;

    bool operator==(const RtcMediaOptions &) const = default;
};

// The connection as onConnectionStateChanged reports it:
//   connecting/connecting        a join started
//   connected/joinSuccess        the relay admitted the member
//   connected/mediaConnected     the media path with the peer is up
//   reconnecting/interrupted     the media path dropped; ICE may restore it
//   failed/mediaFailed           the media path with the peer failed
//   failed/joinFailed            the join failed (joinChannel throws too)
//   disconnected/signallingLost  the relay connection ended; the call cannot go on
//   disconnected/leaveChannel    after leaveChannel
enum class RtcConnectionState { disconnected = 1, connecting = 2, connected = 3, reconnecting = 4, failed = 5 };
enum class RtcConnectionChangedReason {
    connecting, // a join started
    joinSuccess, // the relay admitted the member
    interrupted, // the media connection dropped and is being restored
    mediaConnected, // the media connection with the peer is up
    mediaFailed, // the media connection with the peer failed
    joinFailed,
    leaveChannel,
    signallingLost, // the relay connection ended
};
enum class RtcUserOfflineReason { quit, dropped };

enum class RtcVideoSourceType { cameraPrimary, screenPrimary };
enum class RtcLocalVideoState { stopped, capturing, encoding, failed };
enum class RtcLocalVideoReason {
    ok,
    failure,
    deviceNotFound,
    deviceBusy,
    screenCaptureFailed,
    screenCaptureWindowClosed
};
enum class RtcMediaDeviceType { audioRecording, audioPlayout, videoCapture };
enum class RtcMediaDeviceState { active, disabled, notPresent, unplugged };

QString rtcName(RtcConnectionState state);
QString rtcName(RtcConnectionChangedReason reason);
QString rtcName(RtcUserOfflineReason reason);
QString rtcName(RtcVideoSourceType source);
QString rtcName(RtcLocalVideoState state);
QString rtcName(RtcLocalVideoReason reason);
QString rtcName(RtcMediaDeviceType type);
QString rtcName(RtcMediaDeviceState state);

// A capture or playback device: an id to choose it by and a label to show.
struct RtcDeviceInfo
{
    QString id;
    QString name;

    bool operator==(const RtcDeviceInfo &) const = default;
};

// A screen or window that can be shared.
enum class RtcScreenSourceType { window, screen, custom, unknown };

struct RtcThumbnail
{
    QByteArray rgba; // four bytes a pixel: red, green, blue, alpha; rows without padding
    int width = 0;
    int height = 0;

    bool isEmpty() const { return rgba.isEmpty() || width <= 0 || height <= 0; }
    bool operator==(const RtcThumbnail &) const = default;
};

struct RtcScreenSource
{
    RtcScreenSourceType type = RtcScreenSourceType::unknown;
    qint64 sourceId = 0; // a window's id, or a screen's number (1…n)
    QString sourceName; // the application of a window; the screen's name
    QString sourceTitle; // a window's title
    bool primaryMonitor = false;
    RtcThumbnail thumbnail;
    RtcThumbnail icon;

    bool operator==(const RtcScreenSource &) const = default;
};

struct RtcSize
{
    int width = 0;
    int height = 0;
    bool operator==(const RtcSize &) const = default;
};

struct RtcScreenCaptureParameters
{
    RtcSize dimensions{1920, 1080}; // the shared picture is scaled into this box
    int frameRate = 15;
    int bitrate = 0; // 0: the engine's own choice
    bool captureMouseCursor = true;
    bool windowFocus = true;
    bool enableHighlight = true;
    int highlightWidth = 2;

    bool operator==(const RtcScreenCaptureParameters &) const = default;
};

struct RtcScreenCaptureConfiguration
{
    bool isCaptureWindow = false;
    qint64 displayId = 0; // a screen source's id
    qint64 windowId = 0; // a window source's id
    RtcScreenCaptureParameters params;

    bool operator==(const RtcScreenCaptureConfiguration &) const = default;
};

// ---- events ------------------------------------------------------------------

// What the engine reports during a call. Every callback runs on the event
// loop; the defaults do nothing. A handler may unregister itself (or
// another) from inside a callback.
class RtcEventHandler
{
public:
    virtual ~RtcEventHandler() = default;

    // The relay admitted the local member to the channel.
    virtual void onJoinChannelSuccess(const QString &channel, quint32 uid, int elapsedMs) { }
    // A failure that does not end the call by itself (a device that could
    // not be opened, a media error).
    virtual void onError(RtcErrorCode code, const QString &message) { }
    // A remote member is in the channel (also for members already there at the join).
    virtual void onUserJoined(quint32 uid, int elapsedMs) { }
    virtual void onUserOffline(quint32 uid, RtcUserOfflineReason reason) { }
    virtual void onConnectionStateChanged(RtcConnectionState state, RtcConnectionChangedReason reason) { }
    // The channel token runs out soon (30 s ahead): renew it with renewToken.
    virtual void onTokenPrivilegeWillExpire(const QString &token) { }
    // The camera delivered its first picture.
    virtual void onCameraReady() { }
    virtual void onLocalVideoStateChanged(
        RtcVideoSourceType source, RtcLocalVideoState state, RtcLocalVideoReason reason)
    { }
    virtual void onVideoDeviceStateChanged(
        const QString &deviceId, RtcMediaDeviceType deviceType, RtcMediaDeviceState deviceState)
    { }
};

// ---- the engine ----------------------------------------------------------------

class RtcEngine : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Engines are made by the call controller.")

public:
    explicit RtcEngine(QObject *parent = nullptr);
    ~RtcEngine() override;

    // Starts the engine for one site app id. Throws notReady after release,
    // invalidAppId for an empty id.
    virtual QCoro::Task<void> initialize(RtcEngineContext context) = 0;

    // Devices, by the ids the device lists give; they take effect at the
    // next join or preview. An id that is not (or no longer) present falls
    // back to the system default, with a log line, and the call goes on; an
    // empty id means the default. Throws notReady before initialize.
    virtual QCoro::Task<void> setRecordingDevice(QString deviceId) = 0;
    virtual QCoro::Task<void> setPlaybackDevice(QString deviceId) = 0;
    virtual QCoro::Task<void> setVideoDevice(QString deviceId) = 0;

    // Handlers are not owned; unregister one before deleting it.
    virtual void registerEventHandler(RtcEventHandler *handler);
    virtual void unregisterEventHandler(RtcEventHandler *handler);
    const QList<RtcEventHandler *> &eventHandlers() const { return m_handlers; }

    virtual QCoro::Task<void> setClientRole(RtcClientRole role) = 0;
    // Video calls enable video before the join; audio calls disable it.
    // Switching it within a call throws notSupported (mute video instead).
    virtual QCoro::Task<void> enableVideo() = 0;
    virtual QCoro::Task<void> disableVideo() = 0;
    // Starts the camera (and the local picture); stopPreview releases the
    // camera (while sharing a screen, say) until the next startPreview.
    // Throws notReady while video is off.
    virtual QCoro::Task<void> startPreview(RtcVideoSourceType source = RtcVideoSourceType::cameraPrimary) = 0;
    virtual QCoro::Task<void> stopPreview(RtcVideoSourceType source = RtcVideoSourceType::cameraPrimary) = 0;

    // Joins `channel` as `uid` with the site's token. Completes when the
    // relay admitted the member (onJoinChannelSuccess follows); throws with
    // the relay's code otherwise (invalidToken, tokenExpired, invalidAppId,
    // channelFull, joinRefused, uidConflict, timedOut, signallingLost).
    virtual QCoro::Task<void> joinChannel(QString token, QString channel, quint32 uid, RtcMediaOptions options) = 0;
    // What is published (camera or screen). Throws notInChannel outside a channel.
    virtual QCoro::Task<void> updateChannelMediaOptions(RtcMediaOptions options) = 0;
    // A fresh token for the same channel and uid (after onTokenPrivilegeWillExpire);
    // throws the relay's code (invalidToken, tokenExpired) or notInChannel.
    virtual QCoro::Task<void> renewToken(QString token) = 0;
    // Muted sound sends silence; muted video sends black at the same size.
    virtual QCoro::Task<void> muteLocalAudioStream(bool muted) = 0;
    virtual QCoro::Task<void> muteLocalVideoStream(bool muted) = 0;
    // The next camera; throws deviceFailed when there is no other one.
    virtual QCoro::Task<void> switchCamera() = 0;

    // The screens and windows that can be shared, screens included when
    // asked; thumbnails fit into `thumbnail`, icons into `icon`.
    virtual QCoro::Task<QList<RtcScreenSource>> getScreenCaptureSources(
        RtcSize thumbnail, RtcSize icon, bool includeScreen)
        = 0;
    // Starts capturing a screen or window; what is sent switches to it once
    // the media options publish the screen track. Throws invalidArgument
    // for a screen or window that is gone, notSupported without an X11
    // display. A shared window that closes ends its capture with
    // onLocalVideoStateChanged(screenPrimary, failed, screenCaptureWindowClosed).
    virtual QCoro::Task<void> startScreenCapture(RtcVideoSourceType source, RtcScreenCaptureConfiguration configuration)
        = 0;
    virtual QCoro::Task<void> stopScreenCapture(RtcVideoSourceType source = RtcVideoSourceType::screenPrimary) = 0;

    // Leaves the channel; the peer sees the member go ("quit"). Nothing
    // when not in a channel.
    virtual QCoro::Task<void> leaveChannel() = 0;

    // Leaves any channel and frees everything. Safe to call again (a second
    // call waits for the first); afterwards every operation throws notReady.
    // releaseStarted() and released() bracket it.
    QCoro::Task<void> release();
    bool isReleasing() const { return m_releaseState == ReleaseState::releasing; }
    bool isReleased() const { return m_releaseState == ReleaseState::released; }
    // Completes once a running release has finished (or the engine is gone);
    // at once when no release runs.
    QCoro::Task<void> releaseFinished();

    // Video output. nullptr detaches. The views keep ownership.
    Q_INVOKABLE virtual void setLocalVideoSink(QVideoSink *sink) = 0;
    Q_INVOKABLE virtual void setRemoteVideoSink(quint32 uid, QVideoSink *sink) = 0;

signals:
    void releaseStarted();
    void released();

protected:
    // The engine's own teardown, run once by release().
    virtual QCoro::Task<void> releaseEngine() = 0;
    // Calls `callback` on each registered handler, in registration order; a
    // handler unregistered during the round is skipped.
    template<typename Callback>
    void dispatch(Callback callback)
    {
        const QList<RtcEventHandler *> round = m_handlers;
        for (RtcEventHandler *handler : round) {
            if (m_handlers.contains(handler))
                callback(*handler);
        }
    }
    // Throws notReady once a release started.
    void requireNotReleased() const;

private:
    enum class ReleaseState { live, releasing, released };
    QList<RtcEventHandler *> m_handlers;
    ReleaseState m_releaseState = ReleaseState::live;
};
