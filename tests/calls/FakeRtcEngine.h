#pragma once

#include "calls/RtcEngine.h"
#include "calls/RtcPending.h"

#include <QHash>
#include <QPointer>
#include <QStringList>

#include <optional>

// A scriptable engine for unit tests. It records every operation in order
// ("name" or "name(arguments)"), fails any step with a chosen code, holds
// any step until the test lets it go, and emits any callback to the
// registered handlers. After release every operation throws notReady, as
// the real engine does.
class FakeRtcEngine : public RtcEngine
{
    Q_OBJECT

public:
    explicit FakeRtcEngine(QObject *parent = nullptr) : RtcEngine(parent) { }
    // Steps still held go on (and find the engine gone), as a real engine's
    // waits end when it is deleted.
    ~FakeRtcEngine() override
    {
        for (const QString &step : m_held.keys())
            letGo(step);
    }

    // The operations so far, oldest first.
    QStringList calls;
    // What getScreenCaptureSources answers.
    QList<RtcScreenSource> screenSources;
    // What the engine was last told.
    QString appId;
    QString channel;
    QString token;
    quint32 uid = 0;
    RtcMediaOptions mediaOptions;
    bool audioMuted = false;
    bool videoMuted = false;
    bool videoEnabled = false;
    bool joined = false;
    std::optional<RtcScreenCaptureConfiguration> screenCapture;
    QPointer<QVideoSink> localSink;
    QHash<quint32, QPointer<QVideoSink>> remoteSinks;
    // When set, a successful join reports itself to the handlers on the next
    // turn of the event loop, as a real engine does; otherwise the test emits
    // the join success when it wants it.
    bool reportsJoin = false;

    // The next call of `step` (the operation's name) throws RtcError.
    void failStep(const QString &step, RtcErrorCode code, const QString &message = QStringLiteral("scripted failure"))
    {
        m_failures.insert(step, {code, message});
    }
    // Calls of `step` wait (after being recorded) until letGo(step).
    void holdStep(const QString &step) { m_held.insert(step, {}); }
    void letGo(const QString &step)
    {
        const QList<RtcPending<bool>> gates = m_held.take(step);
        for (const RtcPending<bool> &gate : gates)
            gate.resolve(true);
    }
    bool isHeld(const QString &step) const { return !m_held.value(step).isEmpty(); }

    // Emits a callback, e.g. emitEvent([](RtcEventHandler &h) { h.onUserJoined(7, 0); }).
    template<typename Callback>
    void emitEvent(Callback callback)
    {
        dispatch(callback);
    }

    // The calls whose name is `step`.
    int count(const QString &step) const;

    QCoro::Task<void> initialize(RtcEngineContext context) override;
    QCoro::Task<void> setRecordingDevice(QString deviceId) override;
    QCoro::Task<void> setPlaybackDevice(QString deviceId) override;
    QCoro::Task<void> setVideoDevice(QString deviceId) override;
    void registerEventHandler(RtcEventHandler *handler) override;
    void unregisterEventHandler(RtcEventHandler *handler) override;
    QCoro::Task<void> setClientRole(RtcClientRole role) override;
    QCoro::Task<void> enableVideo() override;
    QCoro::Task<void> disableVideo() override;
    QCoro::Task<void> startPreview(RtcVideoSourceType source) override;
    QCoro::Task<void> stopPreview(RtcVideoSourceType source) override;
    QCoro::Task<void> joinChannel(QString token, QString channel, quint32 uid, RtcMediaOptions options) override;
    QCoro::Task<void> updateChannelMediaOptions(RtcMediaOptions options) override;
    QCoro::Task<void> renewToken(QString token) override;
    QCoro::Task<void> muteLocalAudioStream(bool muted) override;
    QCoro::Task<void> muteLocalVideoStream(bool muted) override;
    QCoro::Task<void> switchCamera() override;
    QCoro::Task<QList<RtcScreenSource>> getScreenCaptureSources(
        RtcSize thumbnail, RtcSize icon, bool includeScreen) override;
    QCoro::Task<void> startScreenCapture(
        RtcVideoSourceType source, RtcScreenCaptureConfiguration configuration) override;
    QCoro::Task<void> stopScreenCapture(RtcVideoSourceType source) override;
    QCoro::Task<void> leaveChannel() override;
    void setLocalVideoSink(QVideoSink *sink) override;
    void setRemoteVideoSink(quint32 uid, QVideoSink *sink) override;

    static QString describe(const RtcMediaOptions &options);

protected:
    QCoro::Task<void> releaseEngine() override;

private:
    // Records the step, waits while it is held, then throws a scripted failure.
    QCoro::Task<void> step(QString name, QString arguments = QString(), bool afterRelease = false);

    QHash<QString, QPair<RtcErrorCode, QString>> m_failures;
    QHash<QString, QList<RtcPending<bool>>> m_held;
};
