#pragma once

#include "calls/RtcConfig.h"
#include "calls/RtcEngine.h"
#include "calls/engine/GstCallPipeline.h"
#include "calls/engine/RtcSignallingClient.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>
#include <QVideoSink>

#include <memory>
#include <optional>

class GstDeviceWatch;

// The desktop engine: media over GStreamer's webrtcbin between two copies of
// this program, signalling through the site's channel relay.
//
// Joining opens the relay with the channel token, joins the channel and
// builds the call's pipeline. The member already in the channel offers when
// the other joins; the other answers; ICE candidates follow through the
// relay. There is no renegotiation within a call: sharing a screen switches
// the picture source, muting video sends black, muting sound sends silence.
// Device choices apply to the next pipeline (the next join or preview).
class GstRtcEngine : public RtcEngine
{
    Q_OBJECT

public:
    struct Options
    {
        RtcConfig config;
        QUrl origin; // the site whose relay carries the signalling
        std::optional<QSslConfiguration> sslConfiguration; // the default (with the app's CA) when unset
        int relayTimeoutMs = 10000; // the relay's connect and each acknowledged event
        int windowCheckMs = 500; // how often a shared window is checked for being closed
        GstCallPipeline::VideoProfile video;
        int testTone = 440; // Hz, with test sources

        // The installed run-time configuration: its origin and "rtc" object.
        static Options fromRuntimeConfig();
    };

    explicit GstRtcEngine(Options options, QObject *parent = nullptr);
    ~GstRtcEngine() override;

    QCoro::Task<void> initialize(RtcEngineContext context) override;
    QCoro::Task<void> setRecordingDevice(QString deviceId) override;
    QCoro::Task<void> setPlaybackDevice(QString deviceId) override;
    QCoro::Task<void> setVideoDevice(QString deviceId) override;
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

    // What is seen of the call from outside (tests, the benchmark).
    bool isInChannel() const { return m_channel == ChannelState::joined; }
    std::optional<quint32> remoteUid() const { return m_peerUid; }
    // Decoded sound buffers from the peer, and the last level measured (dB).
    quint64 remoteAudioBuffers() const;
    double remoteAudioLevel() const { return m_remoteLevel; }
    // The media elements a call needs that are not installed.
    static QStringList missingElements();

signals:
    // The peer's sound level (dB, RMS of the loudest channel), ten times a second.
    void remoteAudioLevelChanged(quint32 uid, double rmsDb);
    // Offer and answer are in place with the peer; media follows once ICE connects.
    void mediaNegotiated();

protected:
    QCoro::Task<void> releaseEngine() override;

private:
    enum class ChannelState { idle, joining, joined, leaving };

    void requireInitialized() const;
    // Leaves the channel (or gives up a join still running); nothing when idle.
    QCoro::Task<void> leave();
    void requireJoined() const;
    void setVideoEnabled(bool enabled);
    void ensurePipeline();
    void dropPipeline();
    void dropSignalling();
    void applySelections();
    void onPeerJoined(quint32 uid);
    void onPeerLeft(quint32 uid, RtcUserOfflineReason reason);
    void onSignal(quint32 from, const RtcSignal &signal);
    void onSignallingLost();
    QCoro::Task<void> relaySignal(quint32 to, RtcSignal signal);
    void onLocalFrame(const QVideoFrame &frame);
    void onRemoteFrame(const QVideoFrame &frame);
    void updateDeviceWatch();
    // A shared window that closed ends the capture.
    void checkSharedWindow();

    Options m_options;
    bool m_initialized = false;
    QString m_appId;
    QString m_recordingDeviceId;
    QString m_playbackDeviceId;
    QString m_videoDeviceId;
    RtcClientRole m_role = RtcClientRole::broadcaster;
    bool m_videoEnabled = false;
    bool m_cameraStopped = false;
    bool m_audioMuted = false;
    bool m_videoMuted = false;
    RtcMediaOptions m_mediaOptions;

    ChannelState m_channel = ChannelState::idle;
    quint64 m_joinGeneration = 0;
    QString m_channelName;
    quint32 m_uid = 0;
    QString m_token;
    std::optional<quint32> m_peerUid;
    QElapsedTimer m_sinceJoin;
    bool m_signallingLost = false;
    double m_remoteLevel = -std::numeric_limits<double>::infinity();

    QPointer<RtcSignallingClient> m_signalling;
    std::unique_ptr<GstCallPipeline> m_pipeline;
    std::unique_ptr<GstDeviceWatch> m_deviceWatch;
    QTimer m_windowWatch;
    qint64 m_sharedWindow = 0;
    QPointer<QVideoSink> m_localSink;
    QHash<quint32, QPointer<QVideoSink>> m_remoteSinks;
};
