/*
 * Runs the media of one call as a single GStreamer pipeline built around webrtcbin: it sends the
 * microphone and one selected picture (camera, screen or black), and decodes what the peer sends
 * into frames and sound. create() builds and starts the pipeline; negotiation then begins with
 * createOffer() or with an offer given to applyRemote(), and webrtcbin's replies carry it forward
 * step by step. GStreamer calls back on its own threads, so those callbacks post their work
 * through a shared Bridge to the event loop, where the owner's state is used and the events are
 * raised. The destructor detaches the Bridge before stopping the pipeline, so late posts do
 * nothing.
 */
#define GST_USE_UNSTABLE_API
#include "calls/engine/GstCallPipeline.h"

#include "calls/engine/GstDeviceCatalog.h"
#include "calls/engine/GstSupport.h"

#include <QDebug>
#include <QMetaObject>
#include <QVideoFrameFormat>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/video/video.h>
#include <gst/webrtc/webrtc.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

namespace {

// The payload numbers here have to agree with the pt= values given to the payloaders in
// buildAudioSend() and buildVideoSend(); these caps end each send branch, and webrtcbin takes the
// codec it negotiates from them.
const char kAudioRtpCaps[] = "application/x-rtp,media=audio,encoding-name=OPUS,payload=96,clock-rate=48000";
const char kVideoRtpCaps[] = "application/x-rtp,media=video,encoding-name=VP8,payload=97,clock-rate=90000";
// Indexed by m_testPattern; replaceCamera() steps through the list, so a test call can show that
// the camera changed.
const char *const kTestPatterns[] = {"smpte", "ball"};

void logLine(const QString &text)
{
    qDebug().noquote() << "[CALL][GST]" << text;
}

// A capsfilter element for raw pictures of one size and rate (an element,
// not the "! caps !" shorthand, which cannot end a bin description).
QString rawVideoCaps(int width, int height, int frameRate)
{
    // The rate is written as a whole number over 1, so 640, 480 and 15 give
    // width=640,height=480,framerate=15/1. Fixing the pixel shape to 1/1 makes a scaler placed
    // before it add borders or resample instead of passing on non-square pixels.
    return QStringLiteral(
        "capsfilter caps=\"video/x-raw,format=I420,width=%1,height=%2,framerate=%3/1,pixel-aspect-ratio=1/1\"")
        .arg(width)
        .arg(height)
        .arg(frameRate);
}

// The newest picture of one appsink, waiting for the event loop.
struct FrameSlot
{
    // Guards the two fields below: a streaming thread fills the slot while the event loop empties
    // it.
    std::mutex mutex;
    std::optional<QVideoFrame> pending;
    // True from the moment a delivery is queued until deliver() has taken the picture, which keeps
    // at most one delivery per slot in the event queue.
    bool posted = false;
};

// Copies a sample into a frame that Qt owns, so the sample can be released straight away. A sample
// without caps or buffer, in another format, or that cannot be mapped gives an invalid frame,
// which the caller skips.
QVideoFrame toFrame(GstSample *sample)
{
    GstCaps *caps = gst_sample_get_caps(sample);
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    GstVideoInfo info;
    // Only RGBA is accepted because the copy below reads plane 0 alone and counts four bytes per
    // pixel; the appsink branches ask for that format in their caps.
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps)
        || GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_RGBA)
        return QVideoFrame();
    GstVideoFrame mapped;
    if (!gst_video_frame_map(&mapped, &info, buffer, GST_MAP_READ))
        return QVideoFrame();
    const int width = GST_VIDEO_FRAME_WIDTH(&mapped);
    const int height = GST_VIDEO_FRAME_HEIGHT(&mapped);
    QVideoFrame frame(QVideoFrameFormat(QSize(width, height), QVideoFrameFormat::Format_RGBA8888));
    if (frame.map(QVideoFrame::WriteOnly)) {
        const auto *source = static_cast<const uchar *>(GST_VIDEO_FRAME_PLANE_DATA(&mapped, 0));
        const int sourceStride = GST_VIDEO_FRAME_PLANE_STRIDE(&mapped, 0);
        uchar *target = frame.bits(0);
        const int targetStride = frame.bytesPerLine(0);
        // Either side may pad its rows, so the two strides are stepped separately and only the
        // smallest length is copied. For a width of 642 the pixels take 2568 bytes; with strides
        // of 2568 and 2816, 2568 bytes are copied per row and the padding is left alone.
        const int row = std::min({width * 4, sourceStride, targetStride});
        for (int y = 0; y < height; ++y)
            std::memcpy(target + qsizetype(y) * targetStride, source + qsizetype(y) * sourceStride, size_t(row));
        frame.unmap();
    } else {
        // The frame is replaced by an invalid one, but control still reaches the GStreamer unmap
        // below, which must match the successful map above.
        frame = QVideoFrame();
    }
    gst_video_frame_unmap(&mapped);
    // Decoded pictures carry no frame rate (0/1): their times come from the buffers.
    if (frame.isValid() && GST_BUFFER_PTS_IS_VALID(buffer)) {
        // GStreamer counts in nanoseconds and QVideoFrame in microseconds: a buffer time of
        // 40000000 becomes 40000. Without a valid buffer time the frame keeps no times, and
        // without a duration it gets a start but no end.
        frame.setStartTime(qint64(GST_BUFFER_PTS(buffer) / GST_USECOND));
        if (GST_BUFFER_DURATION_IS_VALID(buffer))
            frame.setEndTime(qint64((GST_BUFFER_PTS(buffer) + GST_BUFFER_DURATION(buffer)) / GST_USECOND));
    }
    return frame;
}

} // namespace

// What GStreamer's threads share with the pipeline's owner. They post work
// to the event loop through it; once detached, posts are dropped and work
// already queued does nothing.
struct GstCallPipeline::Bridge : std::enable_shared_from_this<GstCallPipeline::Bridge>
{
    // Guards context and speaker, which streaming threads reach through post() and takeSpeaker().
    std::mutex mutex;
    QObject *context = nullptr; // nullptr once detached
    GstCallPipeline *owner = nullptr; // read on the event loop only
    Events events; // called on the event loop only
    GstElement *speaker = nullptr; // the sound output, taken by the first remote sound
    // A plain running count with nothing else depending on its order, so relaxed atomic access is
    // enough.
    std::atomic<quint64> remoteAudioBuffers{0};
    FrameSlot localSlot;
    FrameSlot remoteSlot;

    ~Bridge()
    {
        // Still set only if no remote sound arrived to take it; otherwise the reference has moved
        // to the branch that plays it.
        if (speaker)
            gst_object_unref(speaker);
    }

    // Can be called from any thread. The lock is held while the call is queued, so detach() cannot
    // finish in the middle and the context object is still the owner's while it is used here. The
    // queued call holds a reference to the Bridge, which keeps it alive even if the pipeline is
    // destroyed first.
    void post(std::function<void(GstCallPipeline &)> work)
    {
        std::lock_guard lock(mutex);
        if (!context)
            return;
        QMetaObject::invokeMethod(
            context,
            [self = shared_from_this(), work = std::move(work)] {
                // Tested again when the work runs, because detach() may have happened between
                // queueing and running.
                if (self->owner)
                    work(*self->owner);
            },
            Qt::QueuedConnection);
    }

    // A bus message, on the event loop.
    void busMessage(GstMessage *message)
    {
        if (owner)
            owner->onBusMessage(message);
    }

    // Taking the lock waits for a post() in progress on another thread. It belongs on the event
    // loop, since queued work reads owner there without the lock.
    void detach()
    {
        std::lock_guard lock(mutex);
        context = nullptr;
        owner = nullptr;
    }

    // Hands over the one reference to the first caller and leaves null behind, so a second remote
    // sound stream has to find another sink.
    GstElement *takeSpeaker()
    {
        std::lock_guard lock(mutex);
        return std::exchange(speaker, nullptr);
    }

    // Passes the newest picture of one side to its event. It is reached through post(), so it does
    // not run once the Bridge is detached.
    void deliver(bool remote)
    {
        FrameSlot &slot = remote ? remoteSlot : localSlot;
        std::optional<QVideoFrame> frame;
        {
            // The picture is taken and posted is cleared under one lock: a picture that arrives
            // just afterwards then queues a delivery of its own instead of waiting unseen. The
            // event is raised after the lock is released, so a slow handler does not block the
            // streaming thread.
            std::lock_guard lock(slot.mutex);
            frame = std::exchange(slot.pending, std::nullopt);
            slot.posted = false;
        }
        const auto &target = remote ? events.remoteFrame : events.localFrame;
        if (frame && target)
            target(*frame);
    }
};

namespace {

using BridgeRef = std::shared_ptr<GstCallPipeline::Bridge>;

// Puts a counted reference on the heap so it can travel through GStreamer's untyped user data.
// Each result needs exactly one drop(), normally through the destroy callback registered next to
// it.
gpointer hold(const BridgeRef &bridge)
{
    return new BridgeRef(bridge);
}

void drop(gpointer data)
{
    delete static_cast<BridgeRef *>(data);
}

// The same release in the shape that g_signal_connect_data() expects; it runs when the signal
// handler goes away.
void dropClosure(gpointer data, GClosure *)
{
    drop(data);
}

// Valid only for data made by hold(). SinkData, FirstPictureData and PromiseData are different
// types and reach the Bridge through their own field.
GstCallPipeline::Bridge &bridgeOf(gpointer data)
{
    return **static_cast<BridgeRef *>(data);
}

// Which appsink a sample came from.
struct SinkData
{
    // A counted reference, so the Bridge outlives the appsink callbacks that use it.
    BridgeRef bridge;
    bool remote = false;
};

// Runs on a streaming thread for each new picture. It answers OK even when the picture cannot be
// used, because an error result would stop the stream over one bad frame.
GstFlowReturn onNewSample(GstAppSink *sink, gpointer data)
{
    auto *sinkData = static_cast<SinkData *>(data);
    GstSample *sample = gst_app_sink_pull_sample(sink);
    if (!sample)
        return GST_FLOW_OK;
    QVideoFrame frame = toFrame(sample);
    gst_sample_unref(sample);
    if (!frame.isValid())
        return GST_FLOW_OK;
    GstCallPipeline::Bridge &bridge = *sinkData->bridge;
    FrameSlot &slot = sinkData->remote ? bridge.remoteSlot : bridge.localSlot;
    bool post = false;
    {
        std::lock_guard lock(slot.mutex);
        slot.pending = std::move(frame);
        // Queues a delivery only if none is waiting. If three pictures arrive before the event
        // loop gets its turn, the first queues a delivery, the next two just replace pending, and
        // the loop shows the third; a busy interface therefore skips pictures instead of falling
        // behind.
        post = !std::exchange(slot.posted, true);
    }
    if (post) {
        const bool remote = sinkData->remote;
        bridge.post([bridgeRef = sinkData->bridge, remote](GstCallPipeline &) { bridgeRef->deliver(remote); });
    }
    return GST_FLOW_OK;
}

// The appsink takes over the SinkData and frees it through the given function when its callbacks
// are replaced or it is destroyed. Callbacks are used in place of the new-sample signal, so
// emit-signals need not be set.
void attachFrameSink(GstElement *appsink, const BridgeRef &bridge, bool remote)
{
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = onNewSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(appsink), &callbacks, new SinkData{bridge, remote},
        [](gpointer data) { delete static_cast<SinkData *>(data); });
}

// Runs on a streaming thread for each buffer of decoded remote sound and lets it pass unchanged;
// remoteAudioBuffers() reads the total.
GstPadProbeReturn countAudioBuffer(GstPad *, GstPadProbeInfo *, gpointer data)
{
    bridgeOf(data).remoteAudioBuffers.fetch_add(1, std::memory_order_relaxed);
    return GST_PAD_PROBE_OK;
}

// Reports the first picture of a video input once, then removes itself.
struct FirstPictureData
{
    BridgeRef bridge;
    RtcVideoSourceType source;
};

// Runs on a streaming thread. The values are copied into the posted work because returning REMOVE
// frees the FirstPictureData, possibly long before the event loop gets to it.
GstPadProbeReturn onFirstPicture(GstPad *, GstPadProbeInfo *, gpointer data)
{
    auto *first = static_cast<FirstPictureData *>(data);
    const RtcVideoSourceType source = first->source;
    first->bridge->post([bridge = first->bridge, source](GstCallPipeline &) {
        // cameraReady is raised for the camera alone, and before the state event; a screen capture
        // reports only its capturing state.
        if (source == RtcVideoSourceType::cameraPrimary && bridge->events.cameraReady)
            bridge->events.cameraReady();
        if (bridge->events.localVideoState)
            bridge->events.localVideoState(source, RtcLocalVideoState::capturing, RtcLocalVideoReason::ok);
    });
    return GST_PAD_PROBE_REMOVE;
}

// The probe works once, so a camera that is stopped and started again needs a new one;
// setCameraRunning() adds it. The pad reference is given back here because the pad itself holds
// the probe.
void watchFirstPicture(GstElement *bin, const BridgeRef &bridge, RtcVideoSourceType source)
{
    GstPad *pad = gst_element_get_static_pad(bin, "src");
    if (!pad)
        return;
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, onFirstPicture, new FirstPictureData{bridge, source},
        [](gpointer data) { delete static_cast<FirstPictureData *>(data); });
    gst_object_unref(pad);
}

// A decoded stream from the peer: pictures to the remote picture, sound to
// the output through the level meter.
void onDecodedPad(GstElement *decodebin, GstPad *pad, gpointer data)
{
    GstCallPipeline::Bridge &bridge = bridgeOf(data);
    // A new pad may not have fixed caps yet; the query then says what it could carry, and the name
    // of the first entry is enough to tell video from audio.
    GstCaps *caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    const QString media = caps && !gst_caps_is_empty(caps)
        ? QString::fromUtf8(gst_structure_get_name(gst_caps_get_structure(caps, 0)))
        : QString();
    if (caps)
        gst_caps_unref(caps);
    // Returns a counted reference, given back on each path below, or null if the element has
    // already been taken out of its pipeline.
    GstElement *pipeline = GST_ELEMENT(gst_element_get_parent(decodebin));
    if (!pipeline)
        return;
    GstElement *branch = nullptr;
    try {
        if (media.startsWith(QLatin1String("video/"))) {
            // RGBA is what toFrame() accepts. One buffer with drop=true keeps the newest picture
            // when the sink is behind, and sync=false shows it on arrival instead of waiting for
            // its clock time.
            branch = GstSupport::parseBin(
                QStringLiteral("queue ! videoconvert ! video/x-raw,format=RGBA ! appsink name=remotesink sync=false "
                               "max-buffers=1 drop=true"));
            GstElement *appsink = gst_bin_get_by_name(GST_BIN(branch), "remotesink");
            attachFrameSink(appsink, bridge.shared_from_this(), true);
            gst_object_unref(appsink);
        } else if (media.startsWith(QLatin1String("audio/"))) {
            // The interval is in nanoseconds: 100000000 is 100 ms, so about ten level messages a
            // second reach onBusMessage().
            GstElement *chain = GstSupport::parseBin(QStringLiteral(
                "queue ! audioconvert ! audioresample ! level name=remotelevel interval=100000000 post-messages=true"));
            GstElement *speaker = bridge.takeSpeaker();
            // The output prepared by buildReceive() can serve one stream. A further sound stream
            // goes to a fakesink that runs at clock speed, so it is counted and metered like the
            // first but not heard.
            if (!speaker) {
                speaker = GstSupport::makeElement("fakesink");
                g_object_set(speaker, "sync", TRUE, nullptr);
                // Turns the floating reference into an owned one, matching what takeSpeaker()
                // returns, so the single unref below is right for both cases.
                gst_object_ref_sink(speaker);
            }
            branch = gst_bin_new(nullptr);
            gst_bin_add_many(GST_BIN(branch), chain, speaker, nullptr);
            gst_object_unref(speaker); // the bin holds it now
            gst_element_link(chain, speaker);
            GstPad *chainSink = gst_element_get_static_pad(chain, "sink");
            // The chain's input is shown as the branch's own "sink" pad, the name the linking code
            // at the end looks up for each kind of branch.
            gst_element_add_pad(branch, gst_ghost_pad_new("sink", chainSink));
            gst_object_unref(chainSink);
            GstPad *chainSource = gst_element_get_static_pad(chain, "src");
            gst_pad_add_probe(
                chainSource, GST_PAD_PROBE_TYPE_BUFFER, countAudioBuffer, hold(bridge.shared_from_this()), drop);
            gst_object_unref(chainSource);
        } else {
            // Other media are swallowed: a decoder pad left unlinked would answer with a
            // not-linked flow error.
            branch = GstSupport::makeElement("fakesink");
        }
    } catch (const RtcError &error) {
        logLine(QStringLiteral("A received stream cannot be played: %1").arg(error.message()));
        gst_object_unref(pipeline);
        return;
    }
    // An element added to a running pipeline starts out stopped. It is brought to the parent's
    // state before linking, so the first buffer does not meet an inactive pad.
    gst_bin_add(GST_BIN(pipeline), branch);
    gst_element_sync_state_with_parent(branch);
    GstPad *sink = gst_element_get_static_pad(branch, "sink");
    if (gst_pad_link(pad, sink) != GST_PAD_LINK_OK)
        logLine(QStringLiteral("A received %1 stream could not be linked.").arg(media));
    gst_object_unref(sink);
    gst_object_unref(pipeline);
}

// Called when webrtcbin gains a pad, including the sink pads that the send branches request; those
// are filtered out by direction. Each incoming stream gets its own decodebin, which calls
// onDecodedPad() once it knows the content.
void onWebrtcPad(GstElement *webrtc, GstPad *pad, gpointer data)
{
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    GstCallPipeline::Bridge &bridge = bridgeOf(data);
    GstElement *pipeline = GST_ELEMENT(gst_element_get_parent(webrtc));
    if (!pipeline)
        return;
    GstElement *decode = gst_element_factory_make("decodebin", nullptr);
    g_signal_connect_data(
        decode, "pad-added", G_CALLBACK(onDecodedPad), hold(bridge.shared_from_this()), dropClosure, GConnectFlags(0));
    gst_bin_add(GST_BIN(pipeline), decode);
    gst_element_sync_state_with_parent(decode);
    GstPad *sink = gst_element_get_static_pad(decode, "sink");
    gst_pad_link(pad, sink);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
}

// Runs on a GStreamer thread. The text is copied into the signal because the string is only lent
// for the duration of the call; mline is the index of the media section the candidate belongs to.
void onIceCandidate(GstElement *, guint mline, gchar *candidate, gpointer data)
{
    RtcSignal signal;
    signal.kind = RtcSignal::Kind::candidate;
    signal.candidate = QString::fromUtf8(candidate);
    signal.mline = int(mline);
    BridgeRef bridge = bridgeOf(data).shared_from_this();
    bridge->post([bridge, signal](GstCallPipeline &) {
        if (bridge->events.localSignal)
            bridge->events.localSignal(signal);
    });
}

// Runs on the thread that changed the property. Connected, disconnected and failed are passed on;
// states such as new, connecting and closed lead to no event.
void onConnectionState(GObject *webrtc, GParamSpec *, gpointer data)
{
    GstWebRTCPeerConnectionState state = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
    g_object_get(webrtc, "connection-state", &state, nullptr);
    std::optional<std::pair<RtcConnectionState, RtcConnectionChangedReason>> mapped;
    switch (state) {
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED:
        mapped = {RtcConnectionState::connected, RtcConnectionChangedReason::mediaConnected};
        break;
    case GST_WEBRTC_PEER_CONNECTION_STATE_DISCONNECTED:
        // ICE may still find its way back; only "failed" ends the media.
        mapped = {RtcConnectionState::reconnecting, RtcConnectionChangedReason::interrupted};
        break;
    case GST_WEBRTC_PEER_CONNECTION_STATE_FAILED:
        mapped = {RtcConnectionState::failed, RtcConnectionChangedReason::mediaFailed};
        break;
    default:
        break;
    }
    if (!mapped)
        return;
    BridgeRef bridge = bridgeOf(data).shared_from_this();
    bridge->post([bridge, mapped](GstCallPipeline &pipeline) {
        // Pictures sent before the media path was up were lost: start the peer's decoding now.
        if (mapped->first == RtcConnectionState::connected)
            pipeline.forceKeyFrame();
        if (bridge->events.connectionState)
            bridge->events.connectionState(mapped->first, mapped->second);
    });
}

gboolean busWatch(GstBus *, GstMessage *message, gpointer data);

// A promise whose reply is handled on the event loop.
using ReplyHandler = std::function<void(GstCallPipeline &, GstStructure *reply)>;

struct PromiseData
{
    BridgeRef bridge;
    ReplyHandler handler;
};

// Makes a promise whose handler runs on the event loop with a copy of the reply, or with null if
// the promise was not answered or the answer has no content. The caller unrefs its own reference
// once the promise is handed over. After the Bridge is detached the handler is not called.
GstPromise *promiseFor(const BridgeRef &bridge, ReplyHandler handler)
{
    return gst_promise_new_with_change_func(
        [](GstPromise *promise, gpointer data) {
            auto *promised = static_cast<PromiseData *>(data);
            // The reply belongs to the promise and may be gone before the event loop runs, so it
            // is copied. It is held by a shared pointer because the posted function must be
            // copyable.
            std::shared_ptr<GstStructure> reply;
            if (gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED) {
                if (const GstStructure *structure = gst_promise_get_reply(promise))
                    reply.reset(gst_structure_copy(structure), gst_structure_free);
            }
            promised->bridge->post(
                [handler = promised->handler, reply](GstCallPipeline &pipeline) { handler(pipeline, reply.get()); });
        },
        new PromiseData{bridge, std::move(handler)}, [](gpointer data) { delete static_cast<PromiseData *>(data); });
}

// The failure text a webrtcbin reply carries, if any.
QString replyError(GstStructure *reply)
{
    // Null counts as an error here, so a caller for whom an empty reply means success has to test
    // for null first, as applyRemote() does. A reply without an error field gives an empty text.
    if (!reply)
        return QStringLiteral("no answer");
    if (!gst_structure_has_field(reply, "error"))
        return QString();
    GError *error = nullptr;
    gst_structure_get(reply, "error", G_TYPE_ERROR, &error, nullptr);
    const QString text = QString::fromUtf8(error ? error->message : "unknown error");
    g_clear_error(&error);
    return text;
}

} // namespace

GstCallPipeline::GstCallPipeline(Settings settings) : m_settings(std::move(settings))
{ }

// Throws RtcError if GStreamer cannot start or a needed branch cannot be built. A throw from
// build() destroys the half-built object through the unique pointer, so its destructor has to cope
// with that. A microphone, camera or sound output that fails to open does not throw; a substitute
// takes its place.
std::unique_ptr<GstCallPipeline> GstCallPipeline::create(Settings settings, Events events, QObject *context)
{
    QString reason;
    if (!GstSupport::initialize(&reason))
        throw RtcError(RtcErrorCode::notSupported, QStringLiteral("The media framework cannot start: %1").arg(reason));
    std::unique_ptr<GstCallPipeline> pipeline(new GstCallPipeline(std::move(settings)));
    pipeline->build(std::move(events), context);
    return pipeline;
}

// The pointers are tested because build() may have thrown part-way. Detaching comes first, so a
// streaming thread that reports something during the shutdown queues nothing for an object that is
// going away.
GstCallPipeline::~GstCallPipeline()
{
    if (m_bridge)
        m_bridge->detach();
    if (!m_pipeline)
        return;
    if (m_busWatch) {
        GstBus *bus = gst_element_get_bus(m_pipeline);
        // Removing the watch also releases the Bridge reference it was given.
        gst_bus_remove_watch(bus);
        gst_object_unref(bus);
    }
    // Stops every streaming thread before anything they use goes away.
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    // A requested selector pad comes with a reference of its own, which is separate from the
    // pipeline's and is given back here.
    for (GstPad *pad : {m_cameraPad, m_blackPad, m_screenPad}) {
        if (pad)
            gst_object_unref(pad);
    }
    gst_object_unref(m_pipeline);
}

// The order matters: the Bridge must exist before the branches hand out references to it, the
// signals are connected before webrtcbin can emit them, and the pipeline is set to PLAYING last,
// when the send branches and the sound output are in place.
void GstCallPipeline::build(Events events, QObject *context)
{
    m_bridge = std::make_shared<Bridge>();
    m_bridge->context = context;
    m_bridge->owner = this;
    m_bridge->events = std::move(events);

    m_pipeline = gst_pipeline_new("call");
    // Turns the floating reference into an owned one; the destructor releases it.
    gst_object_ref_sink(m_pipeline);
    m_webrtc = GstSupport::makeElement("webrtcbin", "webrtc");
    // Max-bundle carries sound and video over one transport, so one ICE connection serves both.
    // The latency is the receiving jitter buffer in milliseconds.
    g_object_set(m_webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, "latency", 50u, nullptr);
    if (!m_settings.stunServer.isEmpty())
        g_object_set(m_webrtc, "stun-server", m_settings.stunServer.toUtf8().constData(), nullptr);
    if (!m_settings.turnServer.isEmpty())
        g_object_set(m_webrtc, "turn-server", m_settings.turnServer.toUtf8().constData(), nullptr);
    gst_bin_add(GST_BIN(m_pipeline), m_webrtc);
    // Only the configured local addresses take part in ICE (without this,
    // libnice leaves out the loopback address).
    if (!m_settings.iceAddresses.isEmpty()) {
        GObject *ice = nullptr;
        g_object_get(m_webrtc, "ice-agent", &ice, nullptr);
        for (const QString &address : std::as_const(m_settings.iceAddresses)) {
            // Stays FALSE when there is no ICE agent or the agent refuses the address. Either way
            // the failure is logged and the call is built without that address.
            gboolean added = FALSE;
            if (ice)
                g_signal_emit_by_name(ice, "add-local-ip-address", address.toUtf8().constData(), &added);
            if (!added)
                logLine(QStringLiteral("The address %1 could not be given to ICE.").arg(address));
        }
        if (ice)
            gst_object_unref(ice);
    }
    // Each connection holds its own Bridge reference, which dropClosure releases with the handler.
    g_signal_connect_data(
        m_webrtc, "on-ice-candidate", G_CALLBACK(onIceCandidate), hold(m_bridge), dropClosure, GConnectFlags(0));
    g_signal_connect_data(
        m_webrtc, "pad-added", G_CALLBACK(onWebrtcPad), hold(m_bridge), dropClosure, GConnectFlags(0));
    g_signal_connect_data(m_webrtc, "notify::connection-state", G_CALLBACK(onConnectionState), hold(m_bridge),
        dropClosure, GConnectFlags(0));

    buildAudioSend();
    // With video off there is no selector, camera bin, valve or encoder. The other video methods
    // test for these and return, while startScreen() throws.
    if (m_settings.video)
        buildVideoSend();
    buildReceive();

    GstBus *bus = gst_element_get_bus(m_pipeline);
    m_busWatch = gst_bus_add_watch_full(bus, G_PRIORITY_DEFAULT, busWatch, hold(m_bridge), drop);
    gst_object_unref(bus);

    // Only an outright failure counts. Live sources make the change finish later or without
    // preroll, and neither result is an error; later failures arrive as bus messages.
    if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        throw RtcError(RtcErrorCode::mediaFailed, QStringLiteral("The call media could not start."));
}

void GstCallPipeline::reportError(RtcErrorCode code, const QString &message)
{
    logLine(message);
    // Reported from the event loop, after the caller has finished its step.
    m_bridge->post([code, message](GstCallPipeline &pipeline) {
        if (pipeline.m_bridge->events.error)
            pipeline.m_bridge->events.error(code, message);
    });
}

// Picks the sound source in this order: a test tone, the chosen microphone, the default one, and
// silence if the microphone cannot be opened. The sound branch is built in each case, so the
// negotiated media stay the same and a call without a working microphone can still receive.
void GstCallPipeline::buildAudioSend()
{
    GstElement *microphone = nullptr;
    if (!m_settings.testSources && !m_settings.microphoneId.isEmpty()) {
        microphone = GstDeviceCatalog::createElement(
            GstDeviceCatalog::Kind::microphone, m_settings.microphoneId, "microphone");
        if (!microphone)
            logLine(QStringLiteral("The chosen microphone is not present; the default microphone is used."));
    }
    if (!m_settings.testSources && !microphone)
        microphone = GstSupport::makeElement("pulsesrc", "microphone");
    if (microphone) {
        // Owning the element makes the unref in the failure case destroy it; after a success the
        // reference is given back once the pipeline has its own.
        gst_object_ref_sink(microphone);
        if (!GstSupport::canOpen(microphone)) {
            gst_object_unref(microphone);
            microphone = nullptr;
            reportError(RtcErrorCode::deviceFailed,
                QStringLiteral("The microphone could not be opened; the other side hears nothing."));
        }
    }
    if (!microphone) {
        // A test tone (test sources), or silence in place of a microphone that failed.
        microphone
            = static_cast<GstElement *>(gst_object_ref_sink(GstSupport::makeElement("audiotestsrc", "microphone")));
        // A live source produces sound at clock speed, as a microphone does, instead of as fast as
        // it can.
        g_object_set(microphone, "is-live", TRUE, nullptr);
        if (m_settings.testSources)
            g_object_set(microphone, "freq", double(m_settings.testTone), "volume", 0.4, nullptr);
        else
            gst_util_set_object_arg(G_OBJECT(microphone), "wave", "silence");
    }
    GstElement *chain = GstSupport::parseBin(QStringLiteral("audioconvert ! audioresample ! volume name=micvolume ! "
                                                            "opusenc ! rtpopuspay pt=96 ! capsfilter caps=\"%1\"")
                                                 .arg(QString::fromLatin1(kAudioRtpCaps)),
        "audiosend");
    gst_bin_add_many(GST_BIN(m_pipeline), microphone, chain, nullptr);
    gst_object_unref(microphone); // the pipeline holds it now
    // A borrowed pointer from here on: it is valid as long as the pipeline keeps the branch, and
    // the destructor does not unref it. m_localValve and m_videoEncoder are kept in the same way.
    m_micVolume = gst_bin_get_by_name(GST_BIN(chain), "micvolume");
    gst_object_unref(m_micVolume); // the bin keeps it alive
    // "sink_%u" is a pad template: linking to it requests a new sink pad from webrtcbin, which
    // adds one media stream to the call.
    if (!gst_element_link(microphone, chain) || !gst_element_link_pads(chain, "src", m_webrtc, "sink_%u"))
        throw RtcError(RtcErrorCode::mediaFailed, QStringLiteral("The sound branch could not be linked."));
}

// Builds, but does not add or link, a bin with one "src" pad in the profile's format. If no camera
// can be used it returns a black picture under the same conditions, so the selector's camera input
// has a bin behind it and the failure is told through localVideoState.
GstElement *GstCallPipeline::makeCameraBin()
{
    const VideoProfile &p = m_settings.profile;
    const QString normalise = rawVideoCaps(p.width, p.height, p.frameRate);
    if (m_settings.testSources) {
        // The source name is looked up by replaceCamera() to change the pattern while the picture
        // runs.
        return GstSupport::parseBin(QStringLiteral("videotestsrc name=camerasource is-live=true pattern=%1 ! %2")
                                        .arg(QString::fromLatin1(kTestPatterns[m_testPattern]), normalise),
            nullptr);
    }
    GstElement *source = nullptr;
    if (!m_settings.cameraId.isEmpty()) {
        source = GstDeviceCatalog::createElement(GstDeviceCatalog::Kind::camera, m_settings.cameraId, "camerasource");
        if (!source)
            logLine(QStringLiteral("The chosen camera is not present; the default camera is used."));
    }
    // Reached when no camera was chosen or the chosen one is not present; the first in the
    // catalogue is then tried. A chosen camera that is present but cannot be opened is not
    // replaced by another one.
    if (!source) {
        const QList<RtcDeviceInfo> cameras = GstDeviceCatalog::list(GstDeviceCatalog::Kind::camera);
        if (!cameras.isEmpty())
            source
                = GstDeviceCatalog::createElement(GstDeviceCatalog::Kind::camera, cameras.first().id, "camerasource");
    }
    // Tells the two failures apart: this value stays if no source element was made, and it becomes
    // deviceBusy if a camera was found but did not open.
    RtcLocalVideoReason failure = RtcLocalVideoReason::deviceNotFound;
    if (source) {
        gst_object_ref_sink(source);
        if (GstSupport::canOpen(source)) {
            GstElement *bin = gst_bin_new(nullptr);
            GstElement *chain
                = GstSupport::parseBin(QStringLiteral("videoconvert ! videoscale ! videorate ! %1").arg(normalise));
            gst_bin_add_many(GST_BIN(bin), source, chain, nullptr);
            gst_object_unref(source);
            gst_element_link(source, chain);
            GstPad *chainSource = gst_element_get_static_pad(chain, "src");
            // Gives the bin the "src" pad that linkCamera(), watchFirstPicture() and removeInput()
            // look up by name.
            gst_element_add_pad(bin, gst_ghost_pad_new("src", chainSource));
            gst_object_unref(chainSource);
            return bin;
        }
        gst_object_unref(source);
        failure = RtcLocalVideoReason::deviceBusy;
    }
    logLine(QStringLiteral("No camera could be opened; a black picture is sent."));
    // Posted and not called directly, so the handler does not run while the camera is still being
    // built or replaced.
    m_bridge->post([failure](GstCallPipeline &pipeline) {
        if (pipeline.m_bridge->events.localVideoState)
            pipeline.m_bridge->events.localVideoState(
                RtcVideoSourceType::cameraPrimary, RtcLocalVideoState::failed, failure);
    });
    return GstSupport::parseBin(
        QStringLiteral("videotestsrc name=camerasource is-live=true pattern=black ! %1").arg(normalise));
}

// Adds the bin first, because pads can be linked only between elements that share a parent. Throws
// if the link fails.
void GstCallPipeline::linkCamera(GstElement *bin)
{
    gst_bin_add(GST_BIN(m_pipeline), bin);
    // Requested once and then reused by each later camera, so a replacement does not add inputs to
    // the selector.
    if (!m_cameraPad)
        m_cameraPad = gst_element_request_pad_simple(m_selector, "sink_%u");
    GstPad *source = gst_element_get_static_pad(bin, "src");
    const bool linked = gst_pad_link(source, m_cameraPad) == GST_PAD_LINK_OK;
    gst_object_unref(source);
    if (!linked)
        throw RtcError(RtcErrorCode::mediaFailed, QStringLiteral("The camera could not be linked."));
    m_cameraBin = bin;
    watchFirstPicture(bin, m_bridge, RtcVideoSourceType::cameraPrimary);
}

// Joins camera, black and later the screen in one selector, whose output feeds a single encoder.
// Switching pictures therefore changes the active pad alone and needs no new negotiation with the
// peer.
void GstCallPipeline::buildVideoSend()
{
    const VideoProfile &p = m_settings.profile;
    m_selector = GstSupport::makeElement("input-selector", "videoselect");
    // Pictures of the inputs not shown are dropped, not held back.
    g_object_set(m_selector, "sync-streams", FALSE, nullptr);
    gst_bin_add(GST_BIN(m_pipeline), m_selector);

    linkCamera(makeCameraBin());
    // Keeps running for the whole call, so there is a picture to switch to at once when the camera
    // or the screen goes away.
    m_blackBin = GstSupport::parseBin(QStringLiteral("videotestsrc is-live=true pattern=black ! %1")
                                          .arg(rawVideoCaps(p.width, p.height, p.frameRate)),
        "black");
    gst_bin_add(GST_BIN(m_pipeline), m_blackBin);
    m_blackPad = gst_element_request_pad_simple(m_selector, "sink_%u");
    GstPad *blackSource = gst_element_get_static_pad(m_blackBin, "src");
    gst_pad_link(blackSource, m_blackPad);
    gst_object_unref(blackSource);

    // The tee feeds the local preview and the encoder. Each has a leaky queue of two pictures, so
    // a slow one loses old pictures instead of stalling the other. The preview valve starts
    // closed, and async=false keeps its sink from holding up the pipeline's start while no picture
    // reaches it. A key frame comes at least every 60 pictures: 4 seconds at 15 pictures a second.
    GstElement *send = GstSupport::parseBin(
        QStringLiteral(
            "videoconvert ! videoscale ! videorate ! tee name=videotee "
            "videotee. ! queue leaky=downstream max-size-buffers=2 max-size-bytes=0 max-size-time=0 ! "
            "valve name=localvalve drop=true drop-mode=transform-to-gap ! videoconvert ! video/x-raw,format=RGBA ! "
            "appsink name=localsink sync=false async=false max-buffers=1 drop=true "
            "videotee. ! queue leaky=downstream max-size-buffers=2 max-size-bytes=0 max-size-time=0 ! "
            "vp8enc name=videoencoder deadline=1 cpu-used=8 end-usage=cbr target-bitrate=1500000 keyframe-max-dist=60 "
            "! "
            "rtpvp8pay pt=97 ! capsfilter caps=\"%1\"")
            .arg(QString::fromLatin1(kVideoRtpCaps)),
        "videosend");
    gst_bin_add(GST_BIN(m_pipeline), send);
    m_localValve = gst_bin_get_by_name(GST_BIN(send), "localvalve");
    gst_object_unref(m_localValve);
    m_videoEncoder = gst_bin_get_by_name(GST_BIN(send), "videoencoder");
    gst_object_unref(m_videoEncoder);
    GstElement *localSink = gst_bin_get_by_name(GST_BIN(send), "localsink");
    attachFrameSink(localSink, m_bridge, false);
    gst_object_unref(localSink);
    if (!gst_element_link(m_selector, send) || !gst_element_link_pads(send, "src", m_webrtc, "sink_%u"))
        throw RtcError(RtcErrorCode::mediaFailed, QStringLiteral("The video branch could not be linked."));
    // Needs the pads made above. If m_cameraRunning is not set, this settles on black.
    selectVideo(VideoInput::camera);
}

void GstCallPipeline::buildReceive()
{
    // The output is chosen (and tried) here; the branch that uses it is
    // built when the peer's sound arrives.
    GstElement *speaker = nullptr;
    if (!m_settings.speakerId.isEmpty()) {
        speaker = GstDeviceCatalog::createElement(GstDeviceCatalog::Kind::speaker, m_settings.speakerId, "speaker");
        if (!speaker)
            logLine(QStringLiteral("The chosen sound output is not present; the default output is used."));
    }
    // The plain factory call returns null when the plugin is not installed, which leads to the
    // fakesink below instead of ending the call setup.
    if (!speaker)
        speaker = gst_element_factory_make("pulsesink", "speaker");
    if (speaker) {
        gst_object_ref_sink(speaker);
        if (!GstSupport::canOpen(speaker)) {
            logLine(QStringLiteral("No sound output could be opened; the other side's sound is not played."));
            gst_object_unref(speaker);
            speaker = nullptr;
        }
    }
    if (!speaker) {
        speaker = GstSupport::makeElement("fakesink", "speaker");
        // With sync on, the sink consumes sound at clock speed like a real output, not as fast as
        // it arrives.
        g_object_set(speaker, "sync", TRUE, nullptr);
        gst_object_ref_sink(speaker);
    }
    // Passes the owned reference to the Bridge, from which takeSpeaker() moves it into the playing
    // branch. No lock is needed yet, because the pipeline has not been started.
    m_bridge->speaker = speaker;
}

// Starts the calling side's negotiation: the reply goes to onLocalDescription(), which signals the
// offer, and the peer's answer later comes in through applyRemote(). Returns before the offer
// exists.
void GstCallPipeline::createOffer()
{
    m_negotiationStarted = true;
    GstPromise *promise = promiseFor(m_bridge, [](GstCallPipeline &pipeline, GstStructure *reply) {
        pipeline.onLocalDescription(GST_WEBRTC_SDP_TYPE_OFFER, reply);
    });
    g_signal_emit_by_name(m_webrtc, "create-offer", nullptr, promise);
    gst_promise_unref(promise);
}

// Handles the reply to create-offer or create-answer on the event loop: applies the description
// locally, then signals it to the peer. A null reply or one without a description is reported as
// an error and nothing is sent.
void GstCallPipeline::onLocalDescription(int type, GstStructure *reply)
{
    const bool offer = type == GST_WEBRTC_SDP_TYPE_OFFER;
    GstWebRTCSessionDescription *description = nullptr;
    // The structure is asked for the field named after the type, and it returns a copy, which is
    // freed below once its text has been taken.
    if (reply)
        gst_structure_get(
            reply, offer ? "offer" : "answer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description, nullptr);
    if (!description) {
        reportError(RtcErrorCode::mediaFailed,
            QStringLiteral("The media %1 could not be made: %2")
                .arg(offer ? QStringLiteral("offer") : QStringLiteral("answer"), replyError(reply)));
        return;
    }
    // Applying the description starts the search for local candidates. They are posted to the
    // event loop, which is busy in this method, so the description is signalled ahead of the first
    // candidate.
    g_signal_emit_by_name(m_webrtc, "set-local-description", description, nullptr);
    gchar *text = gst_sdp_message_as_text(description->sdp);
    RtcSignal signal;
    signal.kind = offer ? RtcSignal::Kind::offer : RtcSignal::Kind::answer;
    signal.sdp = QString::fromUtf8(text);
    g_free(text);
    gst_webrtc_session_description_free(description);
    if (m_bridge->events.localSignal)
        m_bridge->events.localSignal(signal);
    // The answering side has both descriptions once its own answer is made. The offering side is
    // done later, when onRemoteDescriptionSet() sees the peer's answer.
    if (!offer && m_bridge->events.negotiated)
        m_bridge->events.negotiated();
}

// Takes the peer's offer, answer or candidate. Descriptions are applied asynchronously, and the
// work continues in onRemoteDescriptionSet(); text that cannot be parsed is reported and leaves
// the connection unchanged.
void GstCallPipeline::applyRemote(const RtcSignal &signal)
{
    if (signal.kind == RtcSignal::Kind::candidate) {
        // Candidates can overtake the description they belong to, or arrive while it is still
        // being applied; they wait here and are replayed in order of arrival.
        if (!m_remoteSet) {
            m_pendingCandidates.append(signal);
            return;
        }
        g_signal_emit_by_name(
            m_webrtc, "add-ice-candidate", guint(signal.mline), signal.candidate.toUtf8().constData());
        return;
    }
    const bool offer = signal.kind == RtcSignal::Kind::offer;
    m_negotiationStarted = true;
    GstSDPMessage *sdp = nullptr;
    gst_sdp_message_new(&sdp);
    const QByteArray text = signal.sdp.toUtf8();
    if (gst_sdp_message_parse_buffer(reinterpret_cast<const guint8 *>(text.constData()), guint(text.size()), sdp)
        != GST_SDP_OK) {
        gst_sdp_message_free(sdp);
        reportError(RtcErrorCode::mediaFailed, QStringLiteral("The other side's media description could not be read."));
        return;
    }
    // The new description takes ownership of sdp, so freeing the description at the end frees
    // both; only the parse failure above frees sdp by itself.
    GstWebRTCSessionDescription *description
        = gst_webrtc_session_description_new(offer ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER, sdp);
    GstPromise *promise = promiseFor(m_bridge, [offer](GstCallPipeline &pipeline, GstStructure *reply) {
        // An empty reply is accepted here, since setting a description returns no data on success;
        // replyError() alone would call it "no answer".
        const QString failure = reply ? replyError(reply) : QString();
        if (!failure.isEmpty()) {
            pipeline.reportError(RtcErrorCode::mediaFailed,
                QStringLiteral("The other side's media description was refused: %1").arg(failure));
            return;
        }
        pipeline.onRemoteDescriptionSet(offer);
    });
    g_signal_emit_by_name(m_webrtc, "set-remote-description", description, promise);
    gst_promise_unref(promise);
    gst_webrtc_session_description_free(description);
}

void GstCallPipeline::onRemoteDescriptionSet(bool wasOffer)
{
    // Must be set before the replay below, or applyRemote() would put the candidates back into the
    // waiting list.
    m_remoteSet = true;
    const QList<RtcSignal> waiting = std::exchange(m_pendingCandidates, {});
    for (const RtcSignal &candidate : waiting)
        applyRemote(candidate);
    // A remote answer completes the exchange. A remote offer still needs an answer from this side,
    // which onLocalDescription() applies and sends.
    if (!wasOffer) {
        if (m_bridge->events.negotiated)
            m_bridge->events.negotiated();
        return;
    }
    GstPromise *promise = promiseFor(m_bridge, [](GstCallPipeline &pipeline, GstStructure *reply) {
        pipeline.onLocalDescription(GST_WEBRTC_SDP_TYPE_ANSWER, reply);
    });
    g_signal_emit_by_name(m_webrtc, "create-answer", nullptr, promise);
    gst_promise_unref(promise);
}

// Silences the samples in the volume element; the source and encoder keep running, so unmuting
// needs no restart or negotiation.
void GstCallPipeline::setMicrophoneMuted(bool muted)
{
    if (m_micVolume)
        g_object_set(m_micVolume, "mute", gboolean(muted), nullptr);
}

// Shows the requested input if it can be shown, and black otherwise. m_selected records the input
// really in use: asking for the camera while it is stopped stores black, so starting the camera
// later does not bring it back by itself.
void GstCallPipeline::selectVideo(VideoInput input)
{
    if (!m_selector)
        return;
    GstPad *pad = m_blackPad;
    if (input == VideoInput::camera && m_cameraRunning && m_cameraPad)
        pad = m_cameraPad;
    else if (input == VideoInput::screen && m_screenPad)
        pad = m_screenPad;
    else
        input = VideoInput::black;
    g_object_set(m_selector, "active-pad", pad, nullptr);
    m_selected = input;
}

// Does nothing if the state is unchanged or there is no camera bin. Stopping a shown camera
// switches to black; starting one does not switch back, so the caller has to use selectVideo() for
// that.
void GstCallPipeline::setCameraRunning(bool running)
{
    if (running == m_cameraRunning || !m_cameraBin)
        return;
    // Set before selectVideo() can be called, because that method reads it to decide whether the
    // camera may be shown.
    m_cameraRunning = running;
    if (!running) {
        if (m_selected == VideoInput::camera)
            selectVideo(VideoInput::black);
        // The lock keeps the bin out of the pipeline's own state changes, so it stays stopped; the
        // NULL state is what makes the source let go of the device.
        gst_element_set_locked_state(m_cameraBin, TRUE);
        gst_element_set_state(m_cameraBin, GST_STATE_NULL);
        return;
    }
    gst_element_set_locked_state(m_cameraBin, FALSE);
    // The previous probe removed itself after its first picture. The new one is in place before
    // the bin starts, so the first picture after a restart is reported too.
    watchFirstPicture(m_cameraBin, m_bridge, RtcVideoSourceType::cameraPrimary);
    gst_element_sync_state_with_parent(m_cameraBin);
}

// Swaps the camera behind the same selector pad, keeping whether it was running and whether it was
// shown. The encoder and webrtcbin are not touched, so the peer sees only a change of picture.
void GstCallPipeline::replaceCamera(const QString &cameraId)
{
    if (!m_cameraBin)
        return;
    if (m_settings.testSources) {
        // Test mode ignores cameraId and just takes the next pattern: with two entries, index 0
        // goes to 1, and 1 goes to (1 + 1) % 2 = 0.
        m_testPattern = (m_testPattern + 1) % int(std::size(kTestPatterns));
        if (GstElement *source = gst_bin_get_by_name(GST_BIN(m_cameraBin), "camerasource")) {
            gst_util_set_object_arg(G_OBJECT(source), "pattern", kTestPatterns[m_testPattern]);
            gst_object_unref(source);
        }
        return;
    }
    m_settings.cameraId = cameraId;
    // Remembered before the switch to black overwrites m_selected. The switch comes before the
    // removal, so the selector's active pad is not the one losing its source.
    const bool shown = m_selected == VideoInput::camera;
    if (shown)
        selectVideo(VideoInput::black);
    removeInput(std::exchange(m_cameraBin, nullptr), m_cameraPad);
    linkCamera(makeCameraBin());
    // A bin added to a running pipeline does not start by itself. If the camera was off, the new
    // bin is locked instead, so it stays stopped until setCameraRunning(true) unlocks it.
    if (m_cameraRunning)
        gst_element_sync_state_with_parent(m_cameraBin);
    else
        gst_element_set_locked_state(m_cameraBin, TRUE);
    if (shown)
        selectVideo(VideoInput::camera);
}

// The valve's property says what to drop, hence the inversion. Closing it affects the preview
// branch alone, not what the peer receives.
void GstCallPipeline::setLocalPreview(bool wanted)
{
    if (m_localValve)
        g_object_set(m_localValve, "drop", gboolean(!wanted), nullptr);
}

// Starts a capture and links it to the selector without showing it;
// selectVideo(VideoInput::screen) does that. A capture already running is stopped first and is not
// restored if the new one fails. Throws if video is off or the capture cannot start.
void GstCallPipeline::startScreen(const ScreenCapture &capture)
{
    if (!m_selector)
        throw RtcError(RtcErrorCode::notReady, QStringLiteral("Video is off in this call."));
    stopScreen();
    QString target;
    std::unique_ptr<ScreenSources::WindowCaptureGuard> guard;
    // A window id takes precedence over the region. The guard is created before the capture
    // element and, if anything below throws, is released with the local pointer.
    if (capture.windowId) {
        guard = std::make_unique<ScreenSources::WindowCaptureGuard>();
        target = QStringLiteral("xid=%1").arg(*capture.windowId);
    } else {
        const QRect r = capture.region;
        // The end coordinates are inclusive, hence the minus one: a 1920x1080 region starting at
        // 1920,0 gives startx=1920, endx=3839, starty=0 and endy=1079.
        target = QStringLiteral("startx=%1 starty=%2 endx=%3 endy=%4")
                     .arg(r.left())
                     .arg(r.top())
                     .arg(r.left() + r.width() - 1)
                     .arg(r.top() + r.height() - 1);
    }
    // Width, height and rate each fall back on their own when they are zero or negative.
    const int width = capture.dimensions.width > 0 ? capture.dimensions.width : 1920;
    const int height = capture.dimensions.height > 0 ? capture.dimensions.height : 1080;
    const int rate = capture.frameRate > 0 ? capture.frameRate : 15;
    GstElement *bin = GstSupport::parseBin(
        QStringLiteral("ximagesrc name=screensource show-pointer=%1 use-damage=false %2 ! videoconvert ! videoscale ! "
                       "videorate ! %3")
            .arg(capture.showPointer ? QStringLiteral("true") : QStringLiteral("false"), target,
                rawVideoCaps(width, height, rate)),
        "screen");
    gst_bin_add(GST_BIN(m_pipeline), bin);
    GstPad *pad = gst_element_request_pad_simple(m_selector, "sink_%u");
    GstPad *source = gst_element_get_static_pad(bin, "src");
    const bool linked = gst_pad_link(source, pad) == GST_PAD_LINK_OK;
    gst_object_unref(source);
    // Placed before the bin starts, so the first picture cannot pass unnoticed.
    if (linked)
        watchFirstPicture(bin, m_bridge, RtcVideoSourceType::screenPrimary);
    // An unlinked capture is not started at all. Both failures undo the steps above in reverse:
    // stop, remove from the pipeline, then release the selector pad and its reference.
    if (!linked || gst_element_set_state(bin, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        gst_element_set_state(bin, GST_STATE_NULL);
        gst_bin_remove(GST_BIN(m_pipeline), bin);
        gst_element_release_request_pad(m_selector, pad);
        gst_object_unref(pad);
        throw RtcError(RtcErrorCode::screenCaptureFailed, QStringLiteral("The screen capture could not start."));
    }
    // The members are set only after success, so after a throw stopScreen() and selectVideo() see
    // no screen.
    m_screenBin = bin;
    m_screenPad = pad;
    m_windowGuard = std::move(guard);
}

// Does nothing without a capture, so startScreen() can call it freely.
void GstCallPipeline::stopScreen()
{
    if (!m_screenBin)
        return;
    // Done while the screen pad still exists. If the camera is stopped, selectVideo() turns this
    // into black.
    if (m_selected == VideoInput::screen)
        selectVideo(VideoInput::camera);
    GstPad *pad = std::exchange(m_screenPad, nullptr);
    removeInput(std::exchange(m_screenBin, nullptr), pad);
    // Unlike the camera's pad, which is kept for reuse, the screen's pad is requested anew for
    // each capture and has to be handed back.
    gst_element_release_request_pad(m_selector, pad);
    gst_object_unref(pad);
    // Released last, so the guard covers the window capture until its element has stopped.
    m_windowGuard.reset();
}

// Shared by camera and screen. Removing the bin drops the pipeline's reference and so normally
// destroys it, which is why the callers clear their member before the call. The selector pad stays
// with the caller, to be reused or released.
void GstCallPipeline::removeInput(GstElement *bin, GstPad *selectorPad)
{
    // Stopped first: its streaming thread must not push into an unlinked pad.
    gst_element_set_locked_state(bin, TRUE);
    gst_element_set_state(bin, GST_STATE_NULL);
    GstPad *source = gst_element_get_static_pad(bin, "src");
    gst_pad_unlink(source, selectorPad);
    gst_object_unref(source);
    gst_bin_remove(GST_BIN(m_pipeline), bin);
}

// Asks the encoder for a complete picture, without which a peer that starts late could not decode
// until the next regular key frame. Does nothing when video is off.
void GstCallPipeline::forceKeyFrame()
{
    if (!m_videoEncoder)
        return;
    GstPad *pad = gst_element_get_static_pad(m_videoEncoder, "src");
    // The request travels upstream, so it is delivered to the encoder's source pad as if the
    // payloader had sent it. No time is given, which means as soon as possible.
    gst_pad_send_event(pad, gst_video_event_new_upstream_force_key_unit(GST_CLOCK_TIME_NONE, TRUE, 0));
    gst_object_unref(pad);
}

// Counts from the start of the pipeline and is not reset; it may be called while sound is
// arriving.
quint64 GstCallPipeline::remoteAudioBuffers() const
{
    return m_bridge ? m_bridge->remoteAudioBuffers.load(std::memory_order_relaxed) : 0;
}

// Runs on the event loop through busWatch(), so events are raised directly here without a post.
void GstCallPipeline::onBusMessage(GstMessage *message)
{
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR: {
        GError *error = nullptr;
        gchar *debug = nullptr;
        gst_message_parse_error(message, &error, &debug);
        const QString text = QString::fromUtf8(error ? error->message : "unknown error");
        g_clear_error(&error);
        g_free(debug);
        GstObject *origin = GST_MESSAGE_SRC(message);
        // The message comes from an element somewhere inside the bin, so its ancestors are
        // searched. A screen failure is reported under its own code and ends here, leaving
        // mediaFailed for the rest of the call's media; the bin stays until stopScreen().
        if (m_screenBin && origin && gst_object_has_as_ancestor(origin, GST_OBJECT(m_screenBin))) {
            logLine(QStringLiteral("The screen capture failed: %1").arg(text));
            if (m_bridge->events.localVideoState)
                m_bridge->events.localVideoState(RtcVideoSourceType::screenPrimary, RtcLocalVideoState::failed,
                    RtcLocalVideoReason::screenCaptureFailed);
            if (m_bridge->events.error)
                m_bridge->events.error(RtcErrorCode::screenCaptureFailed, text);
            return;
        }
        // A camera error reports the camera's state and then continues below, so it also raises
        // the general media error.
        if (m_cameraBin && origin && gst_object_has_as_ancestor(origin, GST_OBJECT(m_cameraBin))
            && m_bridge->events.localVideoState) {
            m_bridge->events.localVideoState(
                RtcVideoSourceType::cameraPrimary, RtcLocalVideoState::failed, RtcLocalVideoReason::failure);
        }
        logLine(QStringLiteral("Media error: %1").arg(text));
        if (m_bridge->events.error)
            m_bridge->events.error(RtcErrorCode::mediaFailed, text);
        return;
    }
    case GST_MESSAGE_WARNING: {
        GError *warning = nullptr;
        gst_message_parse_warning(message, &warning, nullptr);
        logLine(QStringLiteral("Media warning: %1").arg(QString::fromUtf8(warning ? warning->message : "")));
        g_clear_error(&warning);
        return;
    }
    case GST_MESSAGE_ELEMENT: {
        const GstStructure *structure = gst_message_get_structure(message);
        // Other elements post element messages too; only those of the level meter in the remote
        // sound branch are wanted.
        if (!structure || !gst_structure_has_name(structure, "level"))
            return;
        const GValue *rms = gst_structure_get_value(structure, "rms");
        // The level element delivers its values as a GValueArray, which GLib has deprecated, so
        // the warnings are silenced just for this part.
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        if (!rms || !G_VALUE_HOLDS(rms, g_value_array_get_type()))
            return;
        const GValueArray *channels = static_cast<const GValueArray *>(g_value_get_boxed(rms));
        // Takes the loudest channel, in decibels: -30 and -24 give -24. Minus infinity is lower
        // than any level, so it is what gets reported when there are no channels.
        double loudest = -std::numeric_limits<double>::infinity();
        for (guint i = 0; channels && i < channels->n_values; ++i)
            loudest
                = std::max(loudest, g_value_get_double(g_value_array_get_nth(const_cast<GValueArray *>(channels), i)));
        G_GNUC_END_IGNORE_DEPRECATIONS
        if (m_bridge->events.remoteAudioLevel)
            m_bridge->events.remoteAudioLevel(loudest);
        return;
    }
    default:
        return;
    }
}

namespace {

gboolean busWatch(GstBus *, GstMessage *message, gpointer data)
{
    // The watch runs on the default GLib context, which is the event loop's.
    bridgeOf(data).busMessage(message);
    // Keeps the watch installed; returning FALSE would remove it after this message.
    return TRUE;
}

} // namespace
