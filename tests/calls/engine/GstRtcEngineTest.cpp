// The desktop engine end to end: two engines in this process join one
// channel through the devserver's relay with test sources (a tone and a
// test picture each) over 127.0.0.1, and the media, the relay's refusals,
// leaving, dropping, token renewal and release are checked from the other
// side.
#include "calls/engine/GstRtcEngine.h"
#include "calls/CallTestSupport.h"
#include "calls/RtcCallJoin.h"
#include "calls/engine/GstDeviceCatalog.h"
#include "calls/engine/ScreenSources.h"
#include "core/ApiConfig.h"
#include "support/PrivateSoundServer.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <QVideoFrame>
#include <QVideoSink>

#include <xcb/xcb.h>

namespace {

// Everything one member's engine reports, plus its sinks.
struct Member : RtcEventHandler
{
    std::unique_ptr<GstRtcEngine> engine;
    QVideoSink local;
    QVideoSink remote;
    quint32 uid = 0;
    bool joined = false;
    // Reports are kept in order and with repeats, so a peer who leaves and comes back is listed
    // twice, as {202, 202}.
    QList<quint32> usersJoined;
    QList<QPair<quint32, RtcUserOfflineReason>> usersOffline;
    // The whole history is kept because two reports can share a state and differ only in their
    // reason: connected comes once for joinSuccess and again for mediaConnected.
    QList<QPair<RtcConnectionState, RtcConnectionChangedReason>> states;
    QList<RtcErrorCode> errors;
    QList<QPair<RtcVideoSourceType, RtcLocalVideoState>> localVideo;
    int willExpire = 0;
    int cameraReady = 0;

    void onJoinChannelSuccess(const QString &, quint32, int) override { joined = true; }
    void onError(RtcErrorCode code, const QString &) override { errors.append(code); }
    void onUserJoined(quint32 other, int) override { usersJoined.append(other); }
    void onUserOffline(quint32 other, RtcUserOfflineReason reason) override { usersOffline.append({other, reason}); }
    void onConnectionStateChanged(RtcConnectionState state, RtcConnectionChangedReason reason) override
    {
        states.append({state, reason});
    }
    void onTokenPrivilegeWillExpire(const QString &) override { ++willExpire; }
    void onCameraReady() override { ++cameraReady; }
    void onLocalVideoStateChanged(RtcVideoSourceType source, RtcLocalVideoState state, RtcLocalVideoReason) override
    {
        localVideo.append({source, state});
    }

    // Asks whether the pair was reported at some time, not whether it is the current state. A wait
    // on it ends at once if the report came earlier.
    bool hasState(RtcConnectionState state, RtcConnectionChangedReason reason) const
    {
        return states.contains(qMakePair(state, reason));
    }
    // The size of the latest picture. Before the first one it is an invalid size that equals none
    // of the expected ones, so waiting for a size also waits for a picture.
    QSize remoteSize() const { return remote.videoFrame().size(); }
};

// Has the devserver issue a token for one uid in one channel. Entries of extra go in last and
// replace a key of the same name, so a test can override the defaults as well as add to them, for
// example {"ttl_seconds", -1} for a token that has already run out.
QString mint(const QString &channel, quint32 uid, const QJsonObject &extra = {})
{
    // QJsonValue has no constructor for unsigned numbers; qint64 holds every quint32 without loss.
    QJsonObject body{{"channel", channel}, {"uid", qint64(uid)}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        body.insert(it.key(), it.value());
    return DevServer::control(QStringLiteral("rtc/token"), body).value("token").toString();
}

// The app id comes with each minted token. The channel and uid sent here only complete the
// request, and the token itself is dropped.
QString appId()
{
    return DevServer::control(QStringLiteral("rtc/token"), {{"channel", "x"}, {"uid", 1}}).value("app_id").toString();
}

// Starts from the runtime configuration, which brings in the test sources and the ICE addresses,
// and then fixes what the tests compare against: pictures of 320x240 and a tone chosen for each
// member.
GstRtcEngine::Options engineOptions(int tone)
{
    GstRtcEngine::Options options = GstRtcEngine::Options::fromRuntimeConfig();
    options.video = GstCallPipeline::VideoProfile{320, 240, 30};
    options.testTone = tone;
    options.relayTimeoutMs = 5000;
    return options;
}

// The engine is handed the address of a sink inside the member. The member lives on the heap so
// that this address stays valid when the unique_ptr is passed on. Without a local view no sink is
// set, and member->local never receives a picture.
std::unique_ptr<Member> newMember(quint32 uid, GstRtcEngine::Options options, bool localView = true)
{
    auto member = std::make_unique<Member>();
    member->uid = uid;
    member->engine = std::make_unique<GstRtcEngine>(std::move(options));
    if (localView)
        member->engine->setLocalVideoSink(&member->local);
    return member;
}

// A member who joined `channel` the way a call does.
std::unique_ptr<Member> joined(
    const QString &channel, quint32 uid, bool video = true, int tone = 440, bool localView = true)
{
    std::unique_ptr<Member> member = newMember(uid, engineOptions(tone), localView);
    RtcCallJoinRequest request;
    request.appId = appId();
    request.token = mint(channel, uid);
    request.channel = channel;
    request.uid = uid;
    request.video = video;
    // The join has completed when this returns; a refused one throws RtcError out of the helper.
    // Callers may therefore check the results of the join without waiting.
    runTask(joinRtcCall(member->engine.get(), member.get(), request), 20000);
    return member;
}

// The mean of the red, green and blue values of a picture (0-255).
double brightness(QVideoFrame frame)
{
    // The frame is taken by value because mapping changes it. The result of -1 for a missing or
    // unreadable picture also passes a "darker than 20" check, so a caller looking for black has
    // to know first that a picture is there.
    if (!frame.isValid() || !frame.map(QVideoFrame::ReadOnly))
        return -1;
    double sum = 0;
    const int width = frame.width();
    const int height = frame.height();
    // Every fourth pixel of every fourth row is enough for a mean: 80 x 60 = 4800 samples for a
    // 320x240 picture.
    for (int y = 0; y < height; y += 4) {
        // Rows are found by the stride, which may be larger than width * 4 because of padding.
        const uchar *row = frame.bits(0) + qsizetype(y) * frame.bytesPerLine(0);
        for (int x = 0; x < width; x += 4)
            sum += row[x * 4] + row[x * 4 + 1] + row[x * 4 + 2];
    }
    frame.unmap();
    // The counts are rounded up to match the loops: a width of 322 is sampled at 0, 4, ... 320,
    // which is 81 columns, and (322 + 3) / 4 is 81 as well. The 3 is for the three colour values
    // of each sample.
    return sum / (3.0 * ((width + 3) / 4) * ((height + 3) / 4));
}

// Runs a complete join that is expected to fail and hands back the code it failed with. A join
// that succeeds returns 0, which shows up as a mismatch because the callers compare with a
// specific code.
RtcErrorCode joinFailure(const QString &channel, quint32 uid, const QString &token, const QString &app)
{
    std::unique_ptr<Member> member = newMember(uid, engineOptions(440));
    RtcCallJoinRequest request;
    request.appId = app;
    request.token = token;
    request.channel = channel;
    request.uid = uid;
    try {
        runTask(joinRtcCall(member->engine.get(), member.get(), request), 20000);
    } catch (const RtcError &error) {
        // The failure has to reach the event handler as well as the caller. It is only a warning
        // because QVERIFY returns without a value and cannot be used in a function that has to
        // return one.
        if (!member->hasState(RtcConnectionState::failed, RtcConnectionChangedReason::joinFailed))
            qWarning("the failed join was not reported as a connection state");
        return error.code();
    }
    return RtcErrorCode(0);
}

// Sets why only when something is missing, and then names the missing elements.
bool requireMediaElements(QString *why)
{
    const QStringList missing = GstRtcEngine::missingElements();
    if (missing.isEmpty())
        return true;
    *why = QStringLiteral("GStreamer elements missing: %1 (gstreamer1.0-plugins-bad, gstreamer1.0-nice)")
               .arg(missing.join(QStringLiteral(", ")));
    return false;
}

} // namespace

class GstRtcEngineTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Skipping or failing here keeps the rest of the class from running, so the tests below
        // can rely on the devserver and the media elements.
        if (!DevServer::installConfig())
            QSKIP("no devserver configuration (PARLOHAUS_CONFIG)");
        QString why;
        if (!requireMediaElements(&why)) {
            // On a CI machine missing elements are a failure, since a skip there would let the run
            // pass without testing the engine. Elsewhere the tests are skipped.
            if (qgetenv("CI") == "true")
                QFAIL(qPrintable(why));
            QSKIP(qPrintable(why));
        }
        // The sizes, tones and brightness checked below exist only with the test sources, so a
        // wrong configuration is reported here and not as a puzzling timeout later.
        QVERIFY2(RtcConfig::fromRuntimeConfig().testSources, "the devserver for tests writes testSources");
        QCOMPARE(RtcConfig::fromRuntimeConfig().iceAddresses, QStringList{"127.0.0.1"});
    }

    // Qt runs this after each test function, also after one that failed midway.
    // joinFailuresCarryTheRelaysCode leaves its stall of rtc_join switched on when it ends.
    void cleanup() { DevServer::control(QStringLiteral("reset")); }

    void mediaFlowsBothWaysAndMuteSilencesIt()
    {
        // Has to exist before the first join, because the checks at the end look for the join's
        // own line.
        CallTest::DebugLines log;
        const QString channel = QStringLiteral("media");
        std::unique_ptr<Member> ada = joined(channel, 101, true, 440);
        QVERIFY(ada->joined);
        // joinSuccess is reported while Ada is still alone in the channel; mediaConnected, awaited
        // below, needs a peer.
        QVERIFY(ada->hasState(RtcConnectionState::connected, RtcConnectionChangedReason::joinSuccess));
        // Bruno shows no picture of his own: what he sends must not depend on it.
        std::unique_ptr<Member> bruno = joined(channel, 202, true, 660, false);
        // Remote sinks are set per uid, here after both have joined, and Ada's is set whether or
        // not she has heard of Bruno yet.
        ada->engine->setRemoteVideoSink(202, &ada->remote);
        bruno->engine->setRemoteVideoSink(101, &bruno->remote);

        // Each sees the other: the first by the relay's news, the second from its join answer.
        QTRY_COMPARE(ada->usersJoined, QList<quint32>{202});
        // No waiting here: Bruno's list was filled by the time his join completed.
        QCOMPARE(bruno->usersJoined, QList<quint32>{101});
        QTRY_VERIFY_WITH_TIMEOUT(
            ada->hasState(RtcConnectionState::connected, RtcConnectionChangedReason::mediaConnected),
            waitLimitMs(15000));

        // Pictures: decoded RGBA at the sender's size on both sides, and the local preview.
        for (Member *member : {ada.get(), bruno.get()}) {
            QTRY_VERIFY_WITH_TIMEOUT(member->remote.videoFrame().isValid(), waitLimitMs(15000));
            QCOMPARE(member->remoteSize(), QSize(320, 240));
            QCOMPARE(member->remote.videoFrame().pixelFormat(), QVideoFrameFormat::Format_RGBA8888);
            QVERIFY(member->cameraReady >= 1);
        }
        QTRY_COMPARE(ada->local.videoFrame().size(), QSize(320, 240));
        // Bruno never got a local sink, and yet Ada has received his picture above.
        QVERIFY(!bruno->local.videoFrame().isValid());
        // Sound: decoded buffers arrive with the test tone's energy.
        for (Member *member : {ada.get(), bruno.get()}) {
            // More than 20 buffers show that sound keeps arriving, and the level shows that it is
            // not silence.
            QTRY_VERIFY_WITH_TIMEOUT(member->engine->remoteAudioBuffers() > 20, waitLimitMs(10000));
            QTRY_VERIFY_WITH_TIMEOUT(member->engine->remoteAudioLevel() > -30, waitLimitMs(10000));
        }

        // Muting sound sends silence; unmuting brings the tone back.
        runTask(bruno->engine->muteLocalAudioStream(true));
        // The two limits lie far apart, above -30 for the tone and below -70 for silence, so a
        // level in between counts as neither.
        QTRY_VERIFY_WITH_TIMEOUT(ada->engine->remoteAudioLevel() < -70, waitLimitMs(10000));
        runTask(bruno->engine->muteLocalAudioStream(false));
        QTRY_VERIFY_WITH_TIMEOUT(ada->engine->remoteAudioLevel() > -30, waitLimitMs(10000));

        // Muting video sends black at the same size.
        QVERIFY(brightness(ada->remote.videoFrame()) > 40);
        runTask(bruno->engine->muteLocalVideoStream(true));
        QTRY_VERIFY_WITH_TIMEOUT(brightness(ada->remote.videoFrame()) < 20, waitLimitMs(10000));
        QCOMPARE(ada->remoteSize(), QSize(320, 240));
        runTask(bruno->engine->muteLocalVideoStream(false));
        QTRY_VERIFY_WITH_TIMEOUT(brightness(ada->remote.videoFrame()) > 40, waitLimitMs(10000));
        QVERIFY(ada->errors.isEmpty());
        QVERIFY(bruno->errors.isEmpty());

        // Neither the tokens nor the session descriptions reach a log.
        const QString lines = log.all();
        // This line proves that the log was captured at all. With an empty log the checks for
        // absent text below would pass for the wrong reason.
        QVERIFY(lines.contains(QStringLiteral("[CALL][GST] Joined channel media as 101")));
        QVERIFY(!lines.contains(QStringLiteral("v=0")));
        QVERIFY(!lines.contains(QStringLiteral("a=ice-ufrag")));
        QVERIFY(!lines.contains(mint(channel, 101).section(QLatin1Char('.'), 1)));
    }

    void sharingSwitchesThePeersPictureToTheScreen()
    {
        if (!ScreenSources::available())
            QSKIP("no X11 display (DISPLAY) to capture");
        const QString channel = QStringLiteral("share");
        std::unique_ptr<Member> ada = joined(channel, 101);
        std::unique_ptr<Member> bruno = joined(channel, 202);
        ada->engine->setRemoteVideoSink(202, &ada->remote);
        // Waits for the camera picture first, so that the later change of size can only come from
        // sharing.
        QTRY_COMPARE_WITH_TIMEOUT(ada->remoteSize(), QSize(320, 240), waitLimitMs(15000));

        // The whole screen is expected first, with id 1, the same id that is passed as displayId
        // below.
        const QList<RtcScreenSource> sources
            = runTask(bruno->engine->getScreenCaptureSources(RtcSize{320, 180}, RtcSize{64, 64}, true));
        QVERIFY(!sources.isEmpty());
        QCOMPARE(sources.first().type, RtcScreenSourceType::screen);
        QCOMPARE(sources.first().sourceId, 1);

        RtcScreenCaptureConfiguration capture;
        capture.displayId = 1;
        // Sharing takes two steps: the capture is started, and the media options then publish it
        // in place of the camera. The peer's picture is checked only after both.
        runTask(bruno->engine->startScreenCapture(RtcVideoSourceType::screenPrimary, capture));
        RtcMediaOptions sharing;
        sharing.publishScreenTrack = true;
        sharing.autoSubscribeVideo = true;
        runTask(bruno->engine->updateChannelMediaOptions(sharing));
        // No dimensions were asked for, and the screen is expected at 1920x1080. The window test
        // below asks for 640x480 instead.
        QTRY_COMPARE_WITH_TIMEOUT(ada->remoteSize(), QSize(1920, 1080), waitLimitMs(15000));
        // The sharer's own preview follows the switch too.
        QTRY_COMPARE(bruno->local.videoFrame().size(), QSize(1920, 1080));
        QVERIFY(
            bruno->localVideo.contains(qMakePair(RtcVideoSourceType::screenPrimary, RtcLocalVideoState::capturing)));

        // Going back mirrors the start: the capture ends, and then the camera is published again,
        // which returns the peer to 320x240.
        runTask(bruno->engine->stopScreenCapture(RtcVideoSourceType::screenPrimary));
        RtcMediaOptions camera;
        camera.publishCameraTrack = true;
        camera.autoSubscribeVideo = true;
        runTask(bruno->engine->updateChannelMediaOptions(camera));
        QTRY_COMPARE_WITH_TIMEOUT(ada->remoteSize(), QSize(320, 240), waitLimitMs(15000));
        QVERIFY(bruno->errors.isEmpty());

        // A window that is gone is refused before any capture starts.
        RtcScreenCaptureConfiguration window;
        // With this flag set the capture goes by windowId and not by displayId. The id is one that
        // no window is expected to have.
        window.isCaptureWindow = true;
        window.windowId = 0x7ffffff0;
        try {
            runTask(bruno->engine->startScreenCapture(RtcVideoSourceType::screenPrimary, window));
            QFAIL("a missing window was captured");
        } catch (const RtcError &error) {
            QCOMPARE(error.code(), RtcErrorCode::invalidArgument);
        }
    }

    // Xlib ends a program on an error about a window by default: a shared
    // window that closes must end only its capture.
    void aSharedWindowThatClosesEndsItsCaptureNotTheProgram()
    {
        if (!ScreenSources::available())
            QSKIP("no X11 display (DISPLAY) to capture");
        // The test opens an X connection of its own, so that it owns the window and can destroy it
        // while the engine is capturing.
        xcb_connection_t *x = xcb_connect(nullptr, nullptr);
        QVERIFY(!xcb_connection_has_error(x));
        // Runs on every way out, including a failed check. The X server then removes the window
        // too if it still exists.
        const auto closeX = qScopeGuard([x] { xcb_disconnect(x); });
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
        const xcb_window_t window = xcb_generate_id(x);
        const uint32_t white[] = {screen->white_pixel};
        // The window is 400x300 while the capture asks for 640x480, so the size the peer sees
        // below comes from the request and not from the window.
        xcb_create_window(x, XCB_COPY_FROM_PARENT, window, screen->root, 20, 20, 400, 300, 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, white);
        xcb_map_window(x, window);
        // xcb only queues requests; without the flush the window might never reach the server.
        xcb_flush(x);
        // Waits until the window can be seen through ScreenSources, since a capture of a window
        // that is not there is refused.
        QTRY_VERIFY(ScreenSources::windowExists(window));

        const QString channel = QStringLiteral("window");
        std::unique_ptr<Member> ada = joined(channel, 101);
        std::unique_ptr<Member> bruno = joined(channel, 202);
        ada->engine->setRemoteVideoSink(202, &ada->remote);
        QTRY_COMPARE_WITH_TIMEOUT(ada->remoteSize(), QSize(320, 240), waitLimitMs(15000));

        RtcScreenCaptureConfiguration capture;
        capture.isCaptureWindow = true;
        capture.windowId = window;
        capture.params.dimensions = RtcSize{640, 480};
        runTask(bruno->engine->startScreenCapture(RtcVideoSourceType::screenPrimary, capture));
        RtcMediaOptions sharing;
        sharing.publishScreenTrack = true;
        sharing.autoSubscribeVideo = true;
        runTask(bruno->engine->updateChannelMediaOptions(sharing));
        QTRY_COMPARE_WITH_TIMEOUT(ada->remoteSize(), QSize(640, 480), waitLimitMs(15000));

        // The window goes away in the middle of the capture, without stopScreenCapture, as when a
        // user closes a shared window.
        xcb_destroy_window(x, window);
        xcb_flush(x);
        // The loss is reported to the sharer as a failed screen source, and the call itself stays
        // up.
        QTRY_VERIFY_WITH_TIMEOUT(
            bruno->localVideo.contains(qMakePair(RtcVideoSourceType::screenPrimary, RtcLocalVideoState::failed)),
            waitLimitMs(10000));
        // The call goes on: the peer gets pictures again (black: the camera is not published while sharing).
        QTRY_COMPARE_WITH_TIMEOUT(ada->remoteSize(), QSize(320, 240), waitLimitMs(15000));
        QVERIFY(bruno->engine->isInChannel());
    }

    void leavingAndDroppingReachThePeer()
    {
        const QString channel = QStringLiteral("leave");
        std::unique_ptr<Member> ada = joined(channel, 101, false);
        std::unique_ptr<Member> bruno = joined(channel, 202, false);
        QTRY_COMPARE(ada->usersJoined, QList<quint32>{202});
        // Sound has to flow before Bruno leaves, so that he leaves an established call and not one
        // still connecting.
        QTRY_VERIFY_WITH_TIMEOUT(ada->engine->remoteAudioBuffers() > 0, waitLimitMs(15000));

        runTask(bruno->engine->leaveChannel());
        // The whole list is compared: exactly one report, with the reason quit, which sets leaving
        // apart from the dropped connection further down.
        QTRY_COMPARE(
            ada->usersOffline, (QList<QPair<quint32, RtcUserOfflineReason>>{{202, RtcUserOfflineReason::quit}}));
        QVERIFY(bruno->hasState(RtcConnectionState::disconnected, RtcConnectionChangedReason::leaveChannel));
        QVERIFY(!bruno->engine->isInChannel());

        // The same engine joins again; the member who stayed offers to it anew.
        runTask(
            bruno->engine->joinChannel(mint(channel, 202), channel, 202, RtcCallJoinRequest().mediaOptions()), 20000);
        QTRY_COMPARE(ada->usersJoined, (QList<quint32>{202, 202}));
        // The engine's buffer count may still include the first call. Counting from a snapshot
        // makes sure the sound is new: from 50, the wait ends above 60.
        const quint64 before = bruno->engine->remoteAudioBuffers();
        QTRY_VERIFY_WITH_TIMEOUT(bruno->engine->remoteAudioBuffers() > before + 10, waitLimitMs(15000));

        // The relay drops one member's connection: it is disconnected; the other sees it dropped.
        DevServer::control(QStringLiteral("rtc/drop"), {{"uid", 101}});
        QTRY_VERIFY(ada->hasState(RtcConnectionState::disconnected, RtcConnectionChangedReason::signallingLost));
        QTRY_VERIFY(bruno->usersOffline.contains(qMakePair(quint32(101), RtcUserOfflineReason::dropped)));
        // Leaving after the loss needs no relay and completes.
        runTask(ada->engine->leaveChannel());
        QVERIFY(!ada->engine->isInChannel());
    }

    void joinFailuresCarryTheRelaysCode()
    {
        const QString app = appId();
        const QString channel = QStringLiteral("refusals");
        const QString good = mint(channel, 7);
        // Changes the last character of a valid token: a final 0 becomes 1, and anything else
        // becomes 0. The choice is needed because writing 0 over a 0 would leave the token valid.
        QCOMPARE(joinFailure(channel, 7, good.left(good.size() - 1) + QLatin1Char(good.endsWith('0') ? '1' : '0'), app),
            RtcErrorCode::invalidToken);
        QCOMPARE(joinFailure(channel, 8, good, app), RtcErrorCode::invalidToken); // another uid's token
        // The token is made out for the right channel and uid, so its lifetime is the only thing
        // wrong with it.
        QCOMPARE(joinFailure(channel, 7, mint(channel, 7, {{"ttl_seconds", -1}}), app), RtcErrorCode::tokenExpired);
        // The app id is checked from both sides: first a token made for another app, then a valid
        // token in a request that names another app. Both give the same code.
        QCOMPARE(joinFailure(channel, 7, mint(channel, 7, {{"app_id", "other"}}), app), RtcErrorCode::invalidAppId);
        QCOMPARE(joinFailure(channel, 7, good, QStringLiteral("other")), RtcErrorCode::invalidAppId);

        // The token is the valid one from above, so the refusal comes from this switch alone. It
        // is turned off again because the joins below must succeed.
        DevServer::control(QStringLiteral("rtc/refuse"), {{"refuse", true}});
        QCOMPARE(joinFailure(channel, 7, good, app), RtcErrorCode::joinRefused);
        DevServer::control(QStringLiteral("rtc/refuse"), {{"refuse", false}});

        // Two members fill a channel. A third uid is told that it is full, while uid 2 joining
        // again gets uidConflict, although the channel is just as full for it.
        std::unique_ptr<Member> first = joined(channel, 1, false);
        std::unique_ptr<Member> second = joined(channel, 2, false);
        QCOMPARE(joinFailure(channel, 3, mint(channel, 3), app), RtcErrorCode::channelFull);
        QCOMPARE(joinFailure(channel, 2, mint(channel, 2), app), RtcErrorCode::uidConflict);

        // A relay that never answers ends the join after its time limit.
        DevServer::control(QStringLiteral("rtc/stall"), {{"events", QJsonArray{"rtc_join"}}});
        GstRtcEngine::Options stalled = engineOptions(440);
        // Shortened from 5000 so that the test does not have to sit out the usual limit.
        stalled.relayTimeoutMs = 400;
        std::unique_ptr<Member> waiting = newMember(9, stalled);
        RtcCallJoinRequest request;
        request.appId = app;
        request.token = mint(QStringLiteral("stalled"), 9);
        request.channel = QStringLiteral("stalled");
        request.uid = 9;
        try {
            runTask(joinRtcCall(waiting->engine.get(), waiting.get(), request));
            QFAIL("a stalled join completed");
        } catch (const RtcError &error) {
            QCOMPARE(error.code(), RtcErrorCode::timedOut);
        }
        // A join that timed out must not leave the engine believing it is in the channel.
        QVERIFY(!waiting->engine->isInChannel());
    }

    void aTokenAboutToExpireIsRenewed()
    {
        const QString channel = QStringLiteral("renew");
        std::unique_ptr<Member> ada = joined(channel, 101, false);
        // Cuts the remaining life of Ada's token to 20 seconds, which brings the warning without
        // waiting for a normal token to run down.
        DevServer::control(QStringLiteral("rtc/shorten"), {{"channel", channel}, {"uid", 101}, {"seconds", 20}});
        QTRY_COMPARE(ada->willExpire, 1);
        runTask(ada->engine->renewToken(mint(channel, 101)));
        try {
            // The token is valid in itself but belongs to uid 102. It is refused with an error,
            // and the check at the end shows that Ada keeps her place all the same.
            runTask(ada->engine->renewToken(mint(channel, 102)));
            QFAIL("another uid's token was accepted");
        } catch (const RtcError &error) {
            QCOMPARE(error.code(), RtcErrorCode::invalidToken);
        }
        // The renewed token holds: a member joining later still finds this one there.
        std::unique_ptr<Member> bruno = joined(channel, 202, false);
        QCOMPARE(bruno->usersJoined, QList<quint32>{101});
    }

    void releaseLeavesTheCallAndIsSafeTwice()
    {
        const QString channel = QStringLiteral("release");
        std::unique_ptr<Member> ada = joined(channel, 101, false);
        std::unique_ptr<Member> bruno = joined(channel, 202, false);
        // The second release has nothing left to do and must still complete without an error.
        runTask(bruno->engine->release());
        runTask(bruno->engine->release());
        QVERIFY(bruno->engine->isReleased());
        // Release says goodbye to the relay: the peer sees quit, not dropped.
        QTRY_VERIFY(ada->usersOffline.contains(qMakePair(quint32(202), RtcUserOfflineReason::quit)));
        try {
            // After release a call on the engine is answered with notReady and does not touch a
            // pipeline that is gone.
            runTask(bruno->engine->muteLocalAudioStream(true));
            QFAIL("a released engine muted");
        } catch (const RtcError &error) {
            QCOMPARE(error.code(), RtcErrorCode::notReady);
        }
        // An engine deleted in a call (no release) drops out of it.
        ada.reset();
        // Bruno has already left, so Ada was the last member. The relay's list of channels becomes
        // empty only once it has noticed that she is gone.
        QTRY_VERIFY(DevServer::control(QStringLiteral("rtc/state")).value("channels").toObject().isEmpty());
    }
};

// The engine with the machine's devices instead of test sources, on a sound
// server of the test's own: the device lists, a chosen microphone, and the
// fall-back for a device that is gone.
class GstRtcEngineDevicesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!DevServer::installConfig())
            QSKIP("no devserver configuration (PARLOHAUS_CONFIG)");
        QString why;
        if (!requireMediaElements(&why))
            QSKIP(qPrintable(why));
        // The private server has to run before any test lists or opens devices, which is why it is
        // started here and not in a test.
        if (!m_sound.start())
            QSKIP(qPrintable(m_sound.skipReason()));
    }

    void cleanup() { DevServer::control(QStringLiteral("reset")); }

    void listsTheSoundServersDevices()
    {
        // One request returns both lists, the inputs as recording and the outputs as playback.
        const CallDeviceLists lists = runTask(GstCallDeviceLoader().listCallDevices(QStringLiteral("app")));
        // Collects the ids for the checks and for their failure messages. A device without a label
        // is only warned about.
        const auto ids = [](const QList<MediaDevice> &devices) {
            QStringList result;
            for (const MediaDevice &device : devices) {
                result.append(device.id);
                if (device.label.isEmpty())
                    qWarning("a device without a label");
            }
            return result;
        };
        // Looks for the device among the others and does not compare whole lists, so further
        // devices on the server do no harm.
        QVERIFY2(ids(lists.recording).contains(QStringLiteral("vn_mic2")), qPrintable(ids(lists.recording).join(',')));
        QVERIFY2(ids(lists.playback).contains(QStringLiteral("vn_sink")), qPrintable(ids(lists.playback).join(',')));
    }

    void joinsWithTheChosenMicrophoneOrTheDefaultForOneThatIsGone()
    {
        const QString channel = QStringLiteral("devices");
        for (const QString &chosen : {QStringLiteral("vn_mic2"), QStringLiteral("unplugged-usb-mic")}) {
            GstRtcEngine::Options options = engineOptions(440);
            // Turns off the tone and test picture that the shared options bring along, so that the
            // engine opens real devices.
            options.config.testSources = false;
            Member member;
            member.engine = std::make_unique<GstRtcEngine>(options);
            // Has to be announced before the join that logs it. Qt Test also fails the test if the
            // message does not come, so the text here must match the engine's line exactly.
            if (chosen.startsWith(QLatin1String("unplugged")))
                QTest::ignoreMessage(
                    QtDebugMsg, "[CALL][GST] The chosen microphone is not present; the default microphone is used.");
            RtcCallJoinRequest request;
            request.appId = appId();
            request.token = mint(channel, 5);
            request.channel = channel;
            request.uid = 5;
            request.inputDeviceId = chosen;
            request.outputDeviceId = QStringLiteral("vn_sink");
            runTask(joinRtcCall(member.engine.get(), &member, request), 20000);
            QVERIFY(member.joined);
            // A chosen microphone that is gone is not an error: the join succeeds and the default
            // takes its place.
            QVERIFY(!member.errors.contains(RtcErrorCode::deviceFailed));
            // The sound server records for the call from the chosen input, else its default.
            const QString expected = chosen == QLatin1String("vn_mic2") ? chosen : QStringLiteral("vn_mic");
            // The sound server is asked again on each try, since its record stream may show up
            // only some time after the join.
            QTRY_VERIFY2_WITH_TIMEOUT(
                recordingSources().contains(expected), qPrintable(recordingSources()), waitLimitMs(10000));
            // Both rounds use uid 5 in the same channel. Releasing takes it out before the next
            // round, which could otherwise be refused as a uidConflict.
            runTask(member.engine->release());
        }
    }

    void aVideoCallWithoutACameraSendsBlackAndSaysSo()
    {
        // With a camera present there would be no fall-back to look at.
        if (!GstDeviceCatalog::list(GstDeviceCatalog::Kind::camera).isEmpty())
            QSKIP("this machine has a camera");
        GstRtcEngine::Options options = engineOptions(440);
        options.config.testSources = false;
        Member member;
        member.engine = std::make_unique<GstRtcEngine>(options);
        member.engine->setLocalVideoSink(&member.local);
        RtcCallJoinRequest request;
        request.appId = appId();
        request.token = mint(QStringLiteral("nocamera"), 5);
        request.channel = QStringLiteral("nocamera");
        request.uid = 5;
        request.video = true;
        runTask(joinRtcCall(member.engine.get(), &member, request), 20000);
        // The missing camera is reported as a failed video source, while the join above has
        // succeeded.
        QTRY_VERIFY(
            member.localVideo.contains(qMakePair(RtcVideoSourceType::cameraPrimary, RtcLocalVideoState::failed)));
        // Waits for a picture first, because brightness gives -1 without one and that would pass
        // as black.
        QTRY_VERIFY_WITH_TIMEOUT(member.local.videoFrame().isValid(), waitLimitMs(10000));
        QVERIFY(brightness(member.local.videoFrame()) < 20);
    }

private:
    // The sources the sound server records from for its clients.
    QString recordingSources() const
    {
        // Works in two passes with pactl: the list of record streams gives the index of each
        // source in use, and the short list of sources gives the name for an index. The names come
        // back separated by blanks; the result is empty if nothing records or pactl cannot be run.
        QProcess pactl;
        // This environment points pactl at the test's own sound server and not at the user's.
        pactl.setProcessEnvironment(m_sound.environment());
        pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("source-outputs")});
        pactl.waitForFinished(5000);
        const QString outputs = QString::fromUtf8(pactl.readAllStandardOutput());
        QProcess names;
        names.setProcessEnvironment(m_sound.environment());
        names.start(
            QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")});
        names.waitForFinished(5000);
        // "Source: <index>" lines name sources by index; map them to names.
        QString result;
        const QStringList rows = QString::fromUtf8(names.readAllStandardOutput()).split(QLatin1Char('\n'));
        for (const QString &line : outputs.split(QLatin1Char('\n'))) {
            const QString trimmed = line.trimmed();
            if (!trimmed.startsWith(QLatin1String("Source: ")))
                continue;
            // The prefix "Source: " is eight characters long. "Source: 3" leaves "3", which
            // matches a row starting with 3, a tab and vn_mic2, and adds "vn_mic2 " to the result.
            const QString index = trimmed.mid(8);
            for (const QString &row : rows) {
                const QStringList fields = row.split(QLatin1Char('\t'));
                // The output ends in a line break, so the split leaves an empty last row with a
                // single field; the size check passes over it.
                if (fields.size() > 1 && fields.at(0) == index)
                    result += fields.at(1) + QLatin1Char(' ');
            }
        }
        return result;
    }

    // One server serves all tests of this class, started in initTestCase and kept until the test
    // object goes.
    PrivateSoundServer m_sound;
};

PARLOHAUS_TEST(GstRtcEngineTest)
PARLOHAUS_TEST(GstRtcEngineDevicesTest)
#include "GstRtcEngineTest.moc"
