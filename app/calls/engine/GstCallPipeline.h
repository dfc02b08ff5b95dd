#pragma once

#include "calls/RtcEngine.h"
#include "calls/engine/RtcSignallingClient.h"
#include "calls/engine/ScreenSources.h"

#include <QRect>
#include <QString>
#include <QStringList>
#include <QVideoFrame>

#include <functional>
#include <memory>
#include <optional>

typedef struct _GstElement GstElement;
typedef struct _GstPad GstPad;
typedef struct _GstMessage GstMessage;
typedef struct _GstStructure GstStructure;

// The media of one call: one pipeline with one webrtcbin (max-bundle, 50 ms
// jitter buffers) between the local sources and the remote member.
//
// Send: microphone (or a test tone) -> volume (mute) -> Opus -> RTP pt 96;
// camera, black picture or shared screen -> input-selector -> tee: one
// branch to the local picture, one to VP8 -> RTP pt 97. Receive: webrtcbin's
// pads -> decodebin -> RGBA pictures for the remote picture; sound -> level
// meter -> the chosen output.
//
// GStreamer calls back on its own threads (webrtcbin's signals and promises,
// pad-added, appsink); those reach the owner only as queued invocations on
// the event loop (pictures are copied first, and only the newest waits).
// Bus messages arrive through a watch on the default GLib context, which
// the event loop runs. After destruction nothing more is delivered.
class GstCallPipeline
{
public:
    enum class VideoInput { camera, black, screen };

    struct VideoProfile
    {
        int width = 1280;
        int height = 720;
        int frameRate = 30;
    };

    struct Settings
    {
        bool video = true;
        bool testSources = false;
        VideoProfile profile;
        QString microphoneId; // empty: the system default
        QString speakerId;
        QString cameraId;
        int testTone = 440; // Hz, with test sources
        QStringList iceAddresses;
        QString stunServer;
        QString turnServer;
    };

    // Called on the event loop only.
    struct Events
    {
        std::function<void(const RtcSignal &signal)> localSignal; // to send to the peer
        std::function<void(const QVideoFrame &frame)> localFrame;
        std::function<void(const QVideoFrame &frame)> remoteFrame;
        std::function<void(RtcConnectionState state, RtcConnectionChangedReason reason)> connectionState;
        std::function<void(double rmsDb)> remoteAudioLevel;
        std::function<void(RtcErrorCode code, const QString &message)> error;
        std::function<void(RtcVideoSourceType source, RtcLocalVideoState state, RtcLocalVideoReason reason)>
            localVideoState;
        std::function<void()> cameraReady;
        // Offer and answer are both in place (ICE and media follow).
        std::function<void()> negotiated;
    };

    // Builds the pipeline and starts it (sources run, nothing is sent until
    // an offer or answer is made). A device that cannot be opened is
    // replaced (a silent microphone, a black camera, no sound output) and
    // reported through the events; throws RtcError when the pipeline itself
    // cannot be built. `context` receives the queued invocations and must
    // outlive the pipeline.
    static std::unique_ptr<GstCallPipeline> create(Settings settings, Events events, QObject *context);
    ~GstCallPipeline();

    // The member already in the channel offers; the other answers.
    void createOffer();
    // An offer (answered through localSignal), an answer or a candidate
    // from the peer. Candidates wait until the remote description is set.
    void applyRemote(const RtcSignal &signal);
    // An offer or answer was made or received: a new peer needs a new pipeline.
    bool negotiationStarted() const { return m_negotiationStarted; }

    void setMicrophoneMuted(bool muted);
    void selectVideo(VideoInput input);
    VideoInput selectedVideo() const { return m_selected; }
    bool hasVideo() const { return m_settings.video; }
    // The camera stops (device released) and starts again.
    void setCameraRunning(bool running);
    bool cameraRunning() const { return m_cameraRunning; }
    // The next camera: the device `cameraId`, or the next test picture.
    void replaceCamera(const QString &cameraId);
    // Whether pictures from the local branch are wanted (a local view is set).
    void setLocalPreview(bool wanted);

    struct ScreenCapture
    {
        std::optional<qint64> windowId;
        QRect region; // a screen's region, when no window is captured
        RtcSize dimensions{1920, 1080};
        int frameRate = 15;
        bool showPointer = true;
    };
    // Adds the screen capture as a video input (not yet selected). Throws
    // RtcError(screenCaptureFailed) when the capture cannot start.
    void startScreen(const ScreenCapture &capture);
    void stopScreen();
    bool screenRunning() const { return m_screenBin != nullptr; }

    // Asks the encoder for a key frame now (a peer that just connected can
    // start decoding at once instead of at the next periodic one).
    void forceKeyFrame();

    // Decoded audio buffers that reached the output, since the start.
    quint64 remoteAudioBuffers() const;

    struct Bridge;

private:
    explicit GstCallPipeline(Settings settings);
    void build(Events events, QObject *context);
    void buildAudioSend();
    void buildVideoSend();
    void buildReceive();
    GstElement *makeCameraBin();
    void linkCamera(GstElement *bin);
    // Stops a video input and takes it out of the pipeline (the selector's pad stays).
    void removeInput(GstElement *bin, GstPad *selectorPad);
    void onBusMessage(GstMessage *message);
    void onLocalDescription(int type, GstStructure *reply);
    void onRemoteDescriptionSet(bool wasOffer);
    void reportError(RtcErrorCode code, const QString &message);

    Settings m_settings;
    std::shared_ptr<Bridge> m_bridge;
    GstElement *m_pipeline = nullptr;
    GstElement *m_webrtc = nullptr;
    GstElement *m_micVolume = nullptr;
    GstElement *m_selector = nullptr;
    GstElement *m_localValve = nullptr;
    GstElement *m_videoEncoder = nullptr;
    GstElement *m_cameraBin = nullptr;
    GstElement *m_blackBin = nullptr;
    GstElement *m_screenBin = nullptr;
    GstPad *m_cameraPad = nullptr;
    GstPad *m_blackPad = nullptr;
    GstPad *m_screenPad = nullptr;
    unsigned m_busWatch = 0;
    VideoInput m_selected = VideoInput::black;
    bool m_cameraRunning = true;
    bool m_negotiationStarted = false;
    bool m_remoteSet = false;
    int m_testPattern = 0;
    QList<RtcSignal> m_pendingCandidates;
    // Declared last: X errors about a shared window stay harmless until the
    // pipeline has stopped.
    std::unique_ptr<ScreenSources::WindowCaptureGuard> m_windowGuard;
};
