// The call controller with scripted engines and the devserver's calls:
// the engine's order, the phases, the poll and its merge, the failures and
// what the server is told, the page's controls, and disposal mid-step.
#include "CallTestSupport.h"
#include "FakeRtcEngine.h"

#include "calls/CallSignalling.h"
#include "calls/ChatCallController.h"
#include "calls/RtcEngineProvider.h"
#include "chat/ChatTestSupport.h"
#include "core/DetachedTask.h"

#include <QSignalSpy>

using namespace CallTest;
using ChatTest::parse;

namespace {

// Scripted engines from a provider, each engine's operations kept after its release.
struct Engines
{
    // The factory lambda keeps this struct's address, so an Engines must stay where it was built;
    // the fixture holds it by unique_ptr and never copies it.
    RtcEngineProvider provider{[this] { return make(); }};
    // These pointers turn null when an engine is deleted, so a test can tell a gone engine from a
    // live one. The provider's user decides when that happens, not this list.
    QList<QPointer<FakeRtcEngine>> made;
    // Runs parallel to made: entry n belongs to engine n. It stays empty until that engine's
    // released signal copies the operations over.
    QList<QStringList> released;
    // Runs on each new engine before anyone else uses it, which is the place to script a failing
    // or held step. Set it before the call starts or answers, since that is when the engine is
    // made.
    std::function<void(FakeRtcEngine *)> prepare;

    // Called by the provider whenever a controller needs an engine. It records the engine under
    // the next index, arranges for its operations to be kept, and lets prepare script it before
    // handing it out.
    FakeRtcEngine *make()
    {
        auto *engine = new FakeRtcEngine;
        // Taken before the append, so it is the new engine's own position: 0 for the first. The
        // lambda below captures it by value and still finds the right entry when later engines
        // have been added.
        const qsizetype index = made.size();
        made.append(engine);
        released.append(QStringList());
        // Copies the list while the engine still exists; after its deletion made[index] is null
        // and calls() falls back on this copy. The connection writes into this struct, so the
        // struct must outlive any running release.
        QObject::connect(engine, &RtcEngine::released, [this, engine, index] { released[index] = engine->calls; });
        if (prepare)
            prepare(engine);
        return engine;
    }
    // An index with no engine yet gives a null pointer, not a crash, so tests can poll this with
    // QTRY_VERIFY until the engine appears.
    FakeRtcEngine *engine(int index = 0) const { return made.value(index); }
    // The operations of an engine, also once it was released and deleted.
    QStringList calls(int index = 0) const { return made.value(index) ? made[index]->calls : released.value(index); }
};

// Short intervals let a QTRY wait, five seconds by default, see several polls and ticks. Tests
// that need a poll to be rare or early change the result before passing it on.
CallDurations fastDurations()
{
    CallDurations durations;
    durations.statePollMs = 150;
    durations.durationTickMs = 20;
    return durations;
}

// Rebuilds the session from its raw JSON so that the parsed fields lose the key as well. Direction
// and the video flag are handed over separately, which keeps them as they were.
ChatCallSession withoutKey(const ChatCallSession &session, const QString &key)
{
    QJsonObject raw = session.raw();
    raw.remove(key);
    return ChatCallSession::fromJson(raw, session.direction(), session.isVideo());
}

// The join operation as the fake engine records it for a call with the microphone on and no screen
// share. The last argument fills both %4 places: an audio call for uid 1001 ends in "1001, mic=1
// audio=1 camera=0 screen=0 video=0)", a video call has 1 for both camera and video.
QString joinLine(const ChatCallSession &s, quint32 uid, bool video)
{
    return QStringLiteral("joinChannel(%1, %2, %3, mic=1 audio=1 camera=%4 screen=0 video=%4)")
        .arg(s.rtcToken(), s.channel())
        .arg(uid)
        .arg(video ? 1 : 0);
}

} // namespace

// Each test gets a reset devserver, two fresh members and its own engines from init(). Ada (1001)
// usually places the call and Bruno (1002) is the callee, either through his own controller or by
// signalling directly, as a second device would. Controllers run against the real HTTP calls while
// only the engine is faked.
class ChatCallControllerTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<Member> ada;
    std::unique_ptr<Member> bruno;
    // Both members' controllers draw from this one provider, so index 0 is the first engine made
    // in the test, whoever asked for it.
    std::unique_ptr<Engines> engines;
    // The fixture owns these and cleanup() deletes them. A test that deletes its controller itself
    // must take it out of this list first, or it would be deleted twice.
    QList<ChatCallController *> controllers;

    // Only builds the controller for the member's own client, token and user id. Nothing joins
    // until the test runs start(), which leaves room to attach spies first.
    ChatCallController *controllerFor(Member &member, const ChatCallSession &session, CallDurations durations)
    {
        ChatCallControllerOptions options;
        options.apiClient = &member.client;
        options.sessionToken = member.token;
        options.ownUserId = member.userId;
        options.engines = &engines->provider;
        options.durations = durations;
        auto *controller = new ChatCallController(session, options);
        controllers.append(controller);
        return controller;
    }
    ChatCallController *controllerFor(Member &member, const ChatCallSession &session)
    {
        return controllerFor(member, session, fastDurations());
    }

    // Ada's outgoing call to Bruno, joined (engine stored), optionally answered and active.
    ChatCallController *joinedOutgoing(bool video = false, bool active = false)
    {
        ChatCallController *c = controllerFor(*ada, placeCall(*ada, "1002", video));
        runTask(c->start());
        // A join that failed leaves no engine, and the events below would go through a null
        // pointer. Returning early lets the calling test fail on its own checks.
        if (!c->engine())
            return c;
        if (active) {
            // The server learns of the answer first, so polls running beside the events read an
            // answered call and not a ringing one. The two events then lead from connecting to
            // active: the local join alone is not enough, the remote user has to appear too.
            runTask(CallSignalling(&bruno->client).answerCall(c->callId(), video, bruno->token));
            engines->engine()->emitEvent([](RtcEventHandler &h) { h.onJoinChannelSuccess("x", 1001, 0); });
            engines->engine()->emitEvent([](RtcEventHandler &h) { h.onUserJoined(1002, 0); });
        }
        return c;
    }

    // Bruno's controller for the call that rings for him.
    ChatCallController *incomingForBruno(const ChatCallSession &placed, CallDurations durations = fastDurations())
    {
        // Reads the call as Bruno's own device would, with his token, so the session carries his
        // side's data and not a copy of Ada's.
        const std::optional<ChatCallSession> incoming
            = runTask(CallSignalling(&bruno->client).fetchIncomingCall(bruno->token));
        // Null means that nothing rings for Bruno, or that another call does. A test never gets a
        // controller for the wrong call.
        if (!incoming || incoming->callId() != placed.callId())
            return nullptr;
        return controllerFor(*bruno, *incoming, durations);
    }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase() skips the whole class, so without a devserver no test here
        // reports a false failure.
        if (!DevServer::installConfig())
            QSKIP("needs the devserver (PARLOHAUS_CONFIG)");
    }

    void init()
    {
        // Calls left by the test before would otherwise still ring or count, and many checks read
        // the first call on the server.
        DevServer::control(QStringLiteral("reset"));
        callSettings();
        ada = std::make_unique<Member>(QStringLiteral("1001"));
        bruno = std::make_unique<Member>(QStringLiteral("1002"));
        engines = std::make_unique<Engines>();
        // Drops the requests made by the setup, so that a later takeRequests() returns those of
        // the test alone.
        takeRequests();
    }

    void cleanup()
    {
        // Controllers go first because their options hold plain pointers to a member's client and
        // to the engines' provider, all of which are destroyed below.
        for (ChatCallController *c : std::as_const(controllers))
            delete c;
        // One test object serves all test functions, so the list would carry dangling pointers
        // into the next test.
        controllers.clear();
        // Background releases finish before the engines' provider goes.
        QTRY_VERIFY(std::all_of(engines->made.cbegin(), engines->made.cend(),
            [](const QPointer<FakeRtcEngine> &e) { return !e || e->isReleased() || !e->isReleasing(); }));
        // The released connections write into this struct, so it may go only when no release is
        // under way. The wait above accepts three states: deleted, released, or never asked to
        // release.
        engines.reset();
        ada.reset();
        bruno.reset();
    }

    // ---- joining and coming alive ------------------------------------------------------

    void anOutgoingCallJoinsAtOnceAndComesAlive()
    {
        DebugLines log;
        const ChatCallSession placed = placeCall(*ada, "1002");
        ChatCallController *c = controllerFor(*ada, placed);
        QSignalSpy durationTicks(c, &ChatCallController::durationChanged);
        QSignalSpy states(c, &ChatCallController::callStateChanged);
        // The start is complete when the join call has returned, not when the channel is joined.
        // The phase therefore stays at ringing until the engine reports success by an event.
        runTask(c->start());
        QCOMPARE(c->phase(), ChatCallPhase::outgoingRinging);
        // The whole list is compared, so the order is fixed: the event handler is registered
        // before joinChannel, since one added later could miss the join's events. An audio call
        // shows disableVideo and starts no preview.
        QCOMPARE(engines->calls(),
            QStringList({"initialize(devserver-rtc)", "registerEventHandler", "setClientRole(broadcaster)",
                "disableVideo", joinLine(placed, 1001, false)}));
        QCOMPARE(c->engine(), engines->engine());
        QVERIFY(c->pollRunning());

        engines->engine()->emitEvent([](RtcEventHandler &h) { h.onJoinChannelSuccess("call-x", 1001, 5); });
        // Joining the channel locally only means connecting. Active needs the remote user, whose
        // event follows.
        QCOMPARE(c->phase(), ChatCallPhase::connecting);
        QVERIFY(c->joinedChannel());
        engines->engine()->emitEvent([](RtcEventHandler &h) { h.onUserJoined(1002, 9); });
        QCOMPARE(c->phase(), ChatCallPhase::active);
        // The uid comes out of the event and is kept, which later lets the controller tell the
        // remote user's leaving from that of another uid.
        QCOMPARE(c->remoteUid(), std::optional<quint32>(1002));
        QVERIFY(c->remoteJoined());
        QCOMPARE(log.startingWith("[CALL][AGORA]"),
            QStringList({"[CALL][AGORA] Joined channel " + placed.channel() + " as local user",
                "[CALL][AGORA] Remote user joined: uid=1002"}));

        // The duration ticks on its own signal; the call's state stays quiet.
        const qsizetype stateChanges = states.size();
        QTRY_VERIFY(c->duration() >= 3);
        QVERIFY(durationTicks.size() >= 3);
        QCOMPARE(states.size(), stateChanges);
        // An active call sends its heartbeat after each poll.
        QTRY_VERIFY(serverCalls().first().toObject().value("heartbeats").toObject().contains("1001"));
    }

    void theJoinReadsTheSettingsWhenTheCallHasNoAppId_data()
    {
        QTest::addColumn<QJsonObject>("settings");
        QTest::addColumn<bool>("joins");
        QTest::newRow("settings with an app id") << QJsonObject{{"agora_app_id", "from-settings"}} << true;
        QTest::newRow("settings without one") << QJsonObject() << false;
    }
    void theJoinReadsTheSettingsWhenTheCallHasNoAppId()
    {
        QFETCH(QJsonObject, settings);
        QFETCH(bool, joins);
        const ChatCallSession placed = placeCall(*ada, "1002");
        // The scripted answer serves the next matching request only. It has to be in place before
        // start(), which sends that request because the session has no app id.
        answerNext("/chat/calls/settings", success(settings));
        ChatCallController *c = controllerFor(*ada, withoutKey(placed, "agora_app_id"));
        runTask(c->start());
        if (joins) {
            QCOMPARE(engines->calls().first(), QStringLiteral("initialize(from-settings)"));
            QCOMPARE(c->phase(), ChatCallPhase::outgoingRinging);
            return;
        }
        // Settings that arrive without an app id are final: the call fails with its text and no
        // engine is even made. A settings request that itself fails is treated differently, see
        // the next test.
        QCOMPARE(c->phase(), ChatCallPhase::failed);
        QCOMPARE(c->errorText(), ChatCallController::noConnectionDataText);
        QVERIFY(engines->made.isEmpty());
        // The failed call is given up on the server, so the callee stops ringing.
        QTRY_COMPARE(serverStatus(placed.callId()), QStringLiteral("canceled"));
        QVERIFY(!c->pollRunning());
    }

    void aFailingSettingsRequestEndsTheStartQuietly()
    {
        const ChatCallSession placed = placeCall(*ada, "1002");
        // One 503 for the start's own request; the request that the later join sends gets the
        // devserver's normal settings again.
        answerNext("/chat/calls/settings", QJsonObject{{"status", "error"}, {"message", "Settings are down."}}, 503);
        ChatCallController *c = controllerFor(*ada, withoutKey(placed, "agora_app_id"));
        runTask(c->start());
        // A failed request may be temporary, so the call keeps ringing and shows no error. Failing
        // here would cancel a call that the next poll can still bring up.
        QCOMPARE(c->phase(), ChatCallPhase::outgoingRinging);
        QCOMPARE(c->errorText(), QString());
        // The poll goes on, and its join (settings answered now) brings the call up.
        QTRY_VERIFY(c->engine());
        QCOMPARE(engines->calls().first(), QStringLiteral("initialize(devserver-rtc)"));
    }

    void anIncomingCallJoinsOnlyAfterTheAnswer()
    {
        const ChatCallSession placed = placeCall(*ada, "1002", true);
        ChatCallController *c = incomingForBruno(placed);
        QVERIFY(c);
        // Checks the precondition of the test: the session could join already. If connection data
        // were missing, the absence of an engine below would prove nothing about waiting for the
        // answer.
        QVERIFY(c->session().hasConnectionData());
        runTask(c->start());
        // Several polls read the ringing call with its connection data; none joins.
        ApiRequests api;
        // Counting answered polls, not time, makes sure that the controller really had three
        // chances to join too early.
        QTRY_VERIFY(api.answeredCount("check-response") >= 3);
        QVERIFY(engines->made.isEmpty());
        QCOMPARE(c->phase(), ChatCallPhase::incomingRinging);

        runTask(c->answer());
        QCOMPARE(c->phase(), ChatCallPhase::connecting);
        QCOMPARE(serverStatus(placed.callId()), QStringLiteral("answered"));
        // Uses the controller's session and not the placed one, because Bruno joins with his own
        // token and uid 1002. As a video call it expects camera=1 and video=1.
        QCOMPARE(engines->calls().last(), joinLine(c->session(), 1002, true));
        QVERIFY(engines->calls().contains("startPreview(camera_primary)"));
        QCOMPARE(c->engine(), engines->engine());
    }

    void aPollBeforeTheJoinSuccessEventJoinsNoMore()
    {
        // The join call has returned; the engine has not reported success yet.
        ChatCallController *c = joinedOutgoing();
        QVERIFY(c->engine());
        // This is the narrow state under test: the engine is stored but joinedChannel() is still
        // false. A poll that looked at joinedChannel() alone would take the call for unjoined and
        // join again.
        QVERIFY(!c->joinedChannel());
        runTask(CallSignalling(&bruno->client).answerCall(c->callId(), false, bruno->token));
        // The poll reads answered with connection data and an unjoined channel.
        QTRY_COMPARE(c->phase(), ChatCallPhase::connecting);
        // A second join could show up in two ways, as more operations on this engine or as a new
        // engine in the controller. The counts exclude the first, the comparison with engine 0 the
        // second.
        QCOMPARE(engines->engine()->count("initialize"), 1);
        QCOMPARE(engines->engine()->count("joinChannel"), 1);
        QCOMPARE(c->engine(), engines->engine());
    }

    void aCallAnsweredElsewhereEndsHereWithoutSignalling()
    {
        const ChatCallSession placed = placeCall(*ada, "1002");
        ChatCallController *c = incomingForBruno(placed);
        runTask(c->start());
        // Bruno's other device takes the call.
        runTask(CallSignalling(&bruno->client).answerCall(placed.callId(), false, bruno->token));
        // Counting starts after the other device's answer, so that request is not taken for one of
        // this controller's.
        ApiRequests api;
        QTRY_COMPARE(c->phase(), ChatCallPhase::ended);
        QVERIFY(!c->pollRunning());
        // The call is alive on the other device. A decline or end sent from here would hang it up,
        // so this controller may only end itself.
        QCOMPARE(serverStatus(placed.callId()), QStringLiteral("answered"));
        QCOMPARE(api.sentCount("POST"), 0);
        QVERIFY(engines->made.isEmpty());
    }

    // ---- engine events ---------------------------------------------------------------------

    void aRemoteUserLeavingEndsTheCall_data()
    {
        QTest::addColumn<quint32>("uid");
        QTest::addColumn<bool>("stillJoined");
        // The uid of the known remote user clears remoteJoined().
        QTest::newRow("the remote user") << 1002u << false;
        // A leaving uid that is not the remote user's ends the call as well, but remoteJoined()
        // stays true because only the matching uid clears it.
        QTest::newRow("any other uid") << 77u << true;
    }
    void aRemoteUserLeavingEndsTheCall()
    {
        QFETCH(quint32, uid);
        QFETCH(bool, stillJoined);
        DebugLines log;
        ChatCallController *c = joinedOutgoing(false, true);
        QCOMPARE(c->phase(), ChatCallPhase::active);
        engines->engine()->emitEvent(
            [uid](RtcEventHandler &h) { h.onUserOffline(uid, RtcUserOfflineReason::dropped); });
        QTRY_COMPARE(c->phase(), ChatCallPhase::ended);
        QCOMPARE(c->remoteJoined(), stillJoined);
        // The controller gives up its engine as soon as it ends, while leaving and releasing go on
        // in the background. That is why the operations below are waited for and this is not.
        QVERIFY(!c->engine());
        QVERIFY(!c->pollRunning());
        QVERIFY(!c->durationTickerRunning());
        // Reads through calls(), which keeps working when the engine is deleted between two tries.
        // The handler is unregistered only after the channel was left, and release comes last.
        QTRY_COMPARE(engines->calls().mid(engines->calls().size() - 3),
            QStringList({"leaveChannel", "unregisterEventHandler", "release"}));
        QVERIFY(
            log.lines().contains(QStringLiteral("[CALL][AGORA] Remote user left: uid=%1, reason=dropped").arg(uid)));
    }

    void engineErrorsAndConnectionStates_data()
    {
        QTest::addColumn<int>("kind"); // 0 error, 1 connection state
        QTest::addColumn<int>("code"); // error code or state
        QTest::addColumn<int>("detail"); // connection reason
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("phase");
        QTest::addColumn<QString>("errorText");
        QTest::addColumn<QString>("line");

        // An engine error puts its text on the page but does not end the call: the phase stays
        // active. Only a lost connection fails it.
        QTest::newRow("error with a message") << 0 << int(RtcErrorCode::invalidToken) << 0 << "bad token"
                                              << "active"
                                              << "Agora error invalid_token: bad token"
                                              << "[CALL][AGORA] Error: code=invalid_token, message=bad token";
        // A message of blanks is left out of the shown text together with its colon, while the log
        // line keeps the two blanks exactly as they came.
        QTest::newRow("error with a blank message") << 0 << int(RtcErrorCode::deviceFailed) << 0 << "  "
                                                    << "active"
                                                    << "Agora error device_failed"
                                                    << "[CALL][AGORA] Error: code=device_failed, message=  ";
        QTest::newRow("connection failed")
            << 1 << int(RtcConnectionState::failed) << int(RtcConnectionChangedReason::mediaFailed) << ""
            << "failed"
            << "Call connection failed (media_failed)."
            << "[CALL][AGORA] Connection state changed: state=failed, reason=media_failed";
        // Disconnected counts as failure just like failed; the text names the reason and not the
        // state.
        QTest::newRow("disconnected")
            << 1 << int(RtcConnectionState::disconnected) << int(RtcConnectionChangedReason::signallingLost) << ""
            << "failed"
            << "Call connection failed (signalling_lost)."
            << "[CALL][AGORA] Connection state changed: state=disconnected, reason=signalling_lost";
        // The engine is still trying, so phase and text are left alone and the change is only
        // logged.
        QTest::newRow("reconnecting changes nothing")
            << 1 << int(RtcConnectionState::reconnecting) << int(RtcConnectionChangedReason::interrupted) << ""
            << "active"
            << ""
            << "[CALL][AGORA] Connection state changed: state=reconnecting, reason=interrupted";
    }
    void engineErrorsAndConnectionStates()
    {
        QFETCH(int, kind);
        QFETCH(int, code);
        QFETCH(int, detail);
        QFETCH(QString, message);
        QFETCH(QString, phase);
        QFETCH(QString, errorText);
        QFETCH(QString, line);
        ChatCallController *c = joinedOutgoing(false, true);
        // Installed after the call became active, so the join's own lines are not in it and
        // exactly one line is expected.
        DebugLines log;
        ApiRequests api;
        if (kind == 0) {
            engines->engine()->emitEvent([&](RtcEventHandler &h) { h.onError(RtcErrorCode(code), message); });
        } else {
            engines->engine()->emitEvent([&](RtcEventHandler &h) {
                h.onConnectionStateChanged(RtcConnectionState(code), RtcConnectionChangedReason(detail));
            });
        }
        QCOMPARE(c->phaseName(), phase);
        QCOMPARE(c->errorText(), errorText);
        QCOMPARE(log.startingWith("[CALL][AGORA]"), QStringList{line});
        if (phase == QLatin1String("failed")) {
            // The engine stays until disposal; the answered call is ended on the server once.
            QCOMPARE(c->engine(), engines->engine());
            // Status ended, and not canceled, because the call had been answered before the
            // connection broke.
            QTRY_COMPARE(serverStatus(c->callId()), QStringLiteral("ended"));
            // The failed engine is still registered and may report again. The repeated failure
            // must not send a second end request.
            engines->engine()->emitEvent([](RtcEventHandler &h) {
                h.onConnectionStateChanged(RtcConnectionState::failed, RtcConnectionChangedReason::mediaFailed);
            });
            QCOMPARE(api.sentCount("/chat/calls/end"), 1);
        } else {
            QCOMPARE(api.sentCount("POST"), 0);
        }
    }

    void otherEnginesLinesAreOnlyPrinted()
    {
        ChatCallController *c = joinedOutgoing(true);
        DebugLines log;
        // Attached once the call is up, so a change could only come from the three events below.
        QSignalSpy changes(c, &ChatCallController::changed);
        FakeRtcEngine *engine = engines->engine();
        engine->emitEvent([](RtcEventHandler &h) { h.onCameraReady(); });
        engine->emitEvent([](RtcEventHandler &h) {
            h.onLocalVideoStateChanged(RtcVideoSourceType::screenPrimary, RtcLocalVideoState::failed,
                RtcLocalVideoReason::screenCaptureWindowClosed);
        });
        engine->emitEvent([](RtcEventHandler &h) {
            h.onVideoDeviceStateChanged("cam-2", RtcMediaDeviceType::videoCapture, RtcMediaDeviceState::unplugged);
        });
        QCOMPARE(log.startingWith("[CALL][AGORA]"),
            QStringList({"[CALL][AGORA] Camera ready",
                "[CALL][AGORA] Local video state: source=screen_primary, state=failed, "
                "reason=screen_capture_window_closed",
                "[CALL][AGORA] Video device state: id=cam-2, type=video_capture, state=unplugged"}));
        QCOMPARE(changes.size(), 0);
    }

    void tokenRenewal_data()
    {
        QTest::addColumn<bool>("emptyAnswer");
        QTest::newRow("a fresh token") << false;
        QTest::newRow("an empty token changes nothing") << true;
    }
    void tokenRenewal()
    {
        QFETCH(bool, emptyAnswer);
        ChatCallController *c = joinedOutgoing();
        // Kept for both rows: a fresh token must differ from it, an empty answer must leave it in
        // place.
        const QString before = c->session().rtcToken();
        // Scripts an answer that succeeds but has an empty token, which is not the same as a
        // failed request. Passing it on would replace a working token with none.
        if (emptyAnswer)
            answerNext("/chat/calls/token", success(QJsonObject{{"token", ""}}));
        ApiRequests api;
        engines->engine()->emitEvent([](RtcEventHandler &h) { h.onTokenPrivilegeWillExpire("old"); });
        // The answer is acted on as it arrives.
        QTRY_COMPARE(api.answeredCount("/chat/calls/token"), 1);
        if (emptyAnswer) {
            QCOMPARE(engines->engine()->count("renewToken"), 0);
            QCOMPARE(c->session().rtcToken(), before);
            return;
        }
        // The new token has to reach both places. The engine needs it to stay in the channel, and
        // the session must agree with what the engine holds.
        QTRY_COMPARE(engines->engine()->count("renewToken"), 1);
        QVERIFY(c->session().rtcToken() != before);
        QCOMPARE(engines->engine()->token, c->session().rtcToken());
    }

    // ---- polls ------------------------------------------------------------------------------------

    void mergeRules_data()
    {
        QTest::addColumn<QByteArray>("current");
        QTest::addColumn<QByteArray>("fresh");
        QTest::addColumn<QByteArray>("expected");
        // A row names just the fields it is about; the others are not compared.
        QTest::newRow("texts only when not empty")
            << QByteArray("{'call_id':1,'channel':'c','rtc_token':'t','user_name':'Ada'}")
            << QByteArray("{'rtc_token':'t2','channel':''}")
            << QByteArray("{'callId':'1','channel':'c','rtcToken':'t2','remoteName':'Ada'}");
        // The fresh uid 9 replaces 7, while remote_uid, absent from the fresh data, keeps 8.
        // Conversation ids come out as text, hence '4'.
        QTest::newRow("ids only when present")
            << QByteArray("{'conversation_id':4,'uid':7,'remote_uid':8}") << QByteArray("{'uid':9}")
            << QByteArray("{'conversationId':'4','localUid':9,'remoteUid':8}");
        // These two have no "missing means keep" rule. Fresh data without a status turns answered
        // into unknown, and its video flag wins even when it is false.
        QTest::newRow("status and video always")
            << QByteArray("{'status':'answered','is_video_call':true}") << QByteArray("{'is_video_call':false}")
            << QByteArray("{'status':'unknown','isVideo':false}");
    }
    void mergeRules()
    {
        QFETCH(QByteArray, current);
        QFETCH(QByteArray, fresh);
        QFETCH(QByteArray, expected);
        // The two sides get different directions on purpose, so the check below shows that the
        // direction comes from the current session and not from the polled one.
        const ChatCallSession a = ChatCallSession::fromJson(parse(current), ChatCallDirection::incoming);
        const ChatCallSession b = ChatCallSession::fromJson(parse(fresh), ChatCallDirection::outgoing);
        const ChatCallSession merged = ChatCallController::mergeSession(a, b);
        const QJsonObject e = parse(expected);
        const QJsonObject actual{{"callId", merged.callId()}, {"channel", merged.channel()},
            {"rtcToken", merged.rtcToken()}, {"remoteName", merged.remoteName()},
            {"conversationId", ChatTest::opt(merged.conversationId())},
            {"localUid", merged.localUid() ? QJsonValue(*merged.localUid()) : QJsonValue()},
            {"remoteUid", merged.remoteUid() ? QJsonValue(*merged.remoteUid()) : QJsonValue()},
            {"status", chatCallSignalStatusName(merged.status())}, {"isVideo", merged.isVideo()}};
        CHAT_COMPARE_FIELDS(actual, e);
        QCOMPARE(merged.direction(), ChatCallDirection::incoming);
        // The raw JSON merges more simply than the parsed fields: each fresh key overwrites. In
        // the first row the raw channel becomes empty while channel() still gives 'c'.
        for (auto it = b.raw().begin(); it != b.raw().end(); ++it)
            QCOMPARE(merged.raw().value(it.key()), it.value());
    }

    void aPolledStatusActsOnTheCall_data()
    {
        QTest::addColumn<QByteArray>("state");
        QTest::addColumn<QString>("phase");
        QTest::addColumn<QString>("errorText");
        QTest::newRow("answered") << QByteArray("{'status':'answered'}") << "connecting"
                                  << "";
        QTest::newRow("declined") << QByteArray("{'status':'declined'}") << "ended"
                                  << "";
        QTest::newRow("no answer") << QByteArray("{'status':'no_answer'}") << "ended"
                                   << "";
        QTest::newRow("timeout") << QByteArray("{'status':'time_out'}") << "ended"
                                 << "";
        // The one row that expects a text. Declined, unanswered and timed out calls are normal
        // endings and show no error.
        QTest::newRow("failed") << QByteArray("{'status':'error'}") << "failed"
                                << ChatCallController::callNotCompletedText;
        QTest::newRow("still ringing") << QByteArray("{'status':'waiting'}") << "outgoingRinging"
                                       << "";
    }
    void aPolledStatusActsOnTheCall()
    {
        QFETCH(QByteArray, state);
        QFETCH(QString, phase);
        QFETCH(QString, errorText);
        ChatCallController *c = joinedOutgoing();
        QJsonObject data = parse(state);
        // The scripted state has to name the controller's own call. The id is text in the session
        // and is sent as a number here.
        data.insert("call_id", c->callId().toLongLong());
        ApiRequests api;
        answerNext("/chat/calls/check-response", success(data));
        QTRY_COMPARE(c->phaseName(), phase);
        QCOMPARE(c->errorText(), errorText);
        // A polled ending or failure is the server's own: nothing is sent back.
        QCOMPARE(api.sentCount("POST"), 0);
        // Only the one poll answer was scripted, so the server's own record still says ringing. It
        // would have changed had the controller signalled anything.
        QCOMPARE(serverStatus(c->callId()), QStringLiteral("ringing"));
    }

    void aFailingHeartbeatHidesNoEnding()
    {
        ChatCallController *c = joinedOutgoing(false, true);
        // A count of 1000 lasts for the whole test, so no heartbeat succeeds by chance.
        DevServer::control(
            QStringLiteral("next"), QJsonObject{{"match", "/chat/calls/update"}, {"status", 500}, {"count", 1000}});
        ApiRequests api;
        // Two failed heartbeats mean that polling went on after the first one failed.
        QTRY_VERIFY(api.answeredCount("/chat/calls/update") >= 2);
        // Ends the call from Bruno's side, which Ada's controller learns from the server. If a
        // failing heartbeat stopped the polls or hid their result, the call would stay active
        // here.
        runTask(CallSignalling(&bruno->client).endCall(c->callId(), bruno->token));
        QTRY_COMPARE(c->phase(), ChatCallPhase::ended);
    }

    void aRealtimeEventOfTheCallPollsAtOnce()
    {
        QVERIFY(ada->connectSocket());
        CallDurations slow = fastDurations();
        // Ten minutes between polls: the timer cannot fire during the test, so a state request can
        // only come from a realtime event.
        slow.statePollMs = 600'000;
        ChatCallController *c = controllerFor(*ada, placeCall(*ada, "1002"), slow);
        runTask(c->start());
        ApiRequests api;
        // An event of another call does not poll; the event is handled as it arrives.
        DevServer::control(QStringLiteral("realtime/emit"),
            QJsonObject{{"user_id", "1001"}, {"event", "event_server_call_ended"},
                {"payload", QJsonObject{{"type", "call"}, {"call_id", 1}}}});
        // Waiting until the event has arrived gives the zero below its meaning; checked earlier,
        // it would pass simply because nothing had come yet.
        QTRY_COMPARE(ada->eventsNamed("event_server_call_ended").size(), 1);
        QCOMPARE(api.sentCount("/chat/calls/state"), 0);
        runTask(CallSignalling(&bruno->client).declineCall(c->callId(), bruno->token));
        QTRY_COMPARE(c->phase(), ChatCallPhase::ended);
        // Exactly one: the event asks for a single read, and that read is enough to end the call.
        QCOMPARE(api.sentCount("/chat/calls/state"), 1);
    }

    // ---- the page's controls -----------------------------------------------------------------

    void endSendsWhatThePhaseCallsFor_data()
    {
        QTest::addColumn<bool>("incoming");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("status");
        // The request depends on who is ringing whom: the caller takes the call back, the callee
        // turns it down, and once connected either side ends it.
        QTest::newRow("outgoing, ringing") << false << false << "/chat/calls/cancel"
                                           << "canceled";
        QTest::newRow("incoming, ringing") << true << false << "/chat/calls/decline"
                                           << "declined";
        QTest::newRow("connected") << false << true << "/chat/calls/end"
                                   << "ended";
    }
    void endSendsWhatThePhaseCallsFor()
    {
        QFETCH(bool, incoming);
        QFETCH(bool, connected);
        QFETCH(QString, request);
        QFETCH(QString, status);
        ChatCallController *c = nullptr;
        if (incoming) {
            c = incomingForBruno(placeCall(*ada, "1002"));
            runTask(c->start());
        } else {
            c = joinedOutgoing(false, connected);
        }
        // Placing, joining and answering have sent requests of their own; they are dropped so that
        // only those of end() remain.
        takeRequests();
        runTask(c->end());
        QCOMPARE(c->phase(), ChatCallPhase::ended);
        // Compares the full list of POST requests, so a second signal or a wrong one fails the
        // test as much as a missing one.
        QCOMPARE(takeRequests().filter("POST"), QStringList{"POST /api-addon-parlohaus" + request});
        QCOMPARE(serverStatus(c->callId()), status);
    }

    void declineSignalsAndEndsEvenWhenRefused()
    {
        ChatCallController *c = incomingForBruno(placeCall(*ada, "1002"));
        runTask(c->start());
        // The server refuses the decline. The user has turned the call down all the same, so the
        // controller ends without an error text and stops polling.
        answerNext("/chat/calls/decline", QJsonObject{{"status", "error"}, {"message", "No."}}, 500);
        runTask(c->decline());
        QCOMPARE(c->phase(), ChatCallPhase::ended);
        QCOMPARE(c->errorText(), QString());
        QVERIFY(!c->pollRunning());
    }

    void failedCallsAreEndedOnTheServer_data()
    {
        QTest::addColumn<bool>("incoming");
        QTest::addColumn<QString>("failAt"); // "join" or "answer"
        QTest::addColumn<QString>("errorText");
        QTest::addColumn<QString>("status");
        // The caller's failed join leaves the call ringing for the callee, so it is canceled.
        QTest::newRow("outgoing join fails") << false << "join"
                                             << "scripted failure"
                                             << "canceled";
        // The server never took the answer, so for it the call still rings and declining is the
        // right signal.
        QTest::newRow("answer refused") << true << "answer"
                                        << "Injected failure."
                                        << "declined";
        // Here the server already counts the call as answered, so neither cancel nor decline fits
        // and it has to be ended.
        QTest::newRow("join after the answer fails") << true << "join"
                                                     << "scripted failure"
                                                     << "ended";
    }
    void failedCallsAreEndedOnTheServer()
    {
        QFETCH(bool, incoming);
        QFETCH(QString, failAt);
        QFETCH(QString, errorText);
        QFETCH(QString, status);
        // The other party listens on its socket.
        Member &other = incoming ? *ada : *bruno;
        QVERIFY(other.connectSocket());
        // Must be set before any controller starts. For the incoming call it takes effect only
        // during answer(), since the ringing call makes no engine.
        engines->prepare = [&](FakeRtcEngine *engine) {
            if (failAt == QLatin1String("join"))
                engine->failStep("joinChannel", RtcErrorCode::invalidToken);
        };
        const ChatCallSession placed = placeCall(*ada, "1002");
        ChatCallController *c = nullptr;
        if (incoming) {
            c = incomingForBruno(placed);
            runTask(c->start());
            // The refusal comes late, so that polls read the still ringing
            // call (with its connection data) while the answer is on its way.
            if (failAt == QLatin1String("answer"))
                DevServer::control(QStringLiteral("next"),
                    QJsonObject{{"match", "/chat/calls/answer"}, {"status", 500}, {"delayMs", 800}});
            // With a poll every 150 ms and an answer held for 800 ms, about five polls can fall
            // into the wait. None of them may join the call on the strength of its connection
            // data.
            runTask(c->answer());
        } else {
            c = controllerFor(*ada, placed);
            runTask(c->start());
        }
        QCOMPARE(c->phase(), ChatCallPhase::failed);
        QCOMPARE(c->errorText(), errorText);
        // An engine whose join failed is not kept by the controller, unlike one that loses its
        // connection later.
        QVERIFY(!c->engine());
        if (failAt == QLatin1String("join"))
            QTRY_COMPARE(engines->calls().mid(engines->calls().size() - 3),
                QStringList({"leaveChannel", "unregisterEventHandler", "release"}));
        // The call ends on the server, and the other party hears of it.
        QTRY_COMPARE(serverStatus(placed.callId()), status);
        // The event name is built from the expected status, for example
        // event_server_call_canceled. One event means that the failure was signalled once.
        QTRY_COMPARE(other.eventsNamed("event_server_call_" + status).size(), 1);
    }

    void muteVideoAndCamera()
    {
        // Without an engine nothing happens.
        ChatCallController *idle = controllerFor(*ada, ChatCallSession());
        runTask(idle->toggleMute());
        QVERIFY(!idle->audioMuted());

        ChatCallController *c = joinedOutgoing(true);
        FakeRtcEngine *engine = engines->engine();
        runTask(c->toggleMute());
        QVERIFY(c->audioMuted());
        QVERIFY(engine->audioMuted);
        engine->failStep("muteLocalAudioStream", RtcErrorCode::failed, "The microphone is gone.");
        // This toggle would unmute, but the engine refuses. The controller keeps showing muted,
        // since that is what the engine still does; flipping the flag first would tell the user
        // something untrue.
        runTask(c->toggleMute());
        QVERIFY(c->audioMuted());
        QCOMPARE(c->errorText(), QStringLiteral("The microphone is gone."));

        runTask(c->toggleVideo());
        QVERIFY(c->videoMuted());
        QCOMPARE(engine->calls.last(), QStringLiteral("muteLocalVideoStream(1)"));
        engine->failStep("switchCamera", RtcErrorCode::deviceFailed, "Only one camera.");
        runTask(c->switchCamera());
        QCOMPARE(c->errorText(), QStringLiteral("Only one camera."));
        // Failing controls show their text and leave the call itself alone.
        QCOMPARE(c->phase(), ChatCallPhase::outgoingRinging);
    }

    void anAudioCallHasNoVideoControls()
    {
        ChatCallController *c = joinedOutgoing(false);
        // The number of operations is the reference: the calls below must not reach the engine at
        // all, not even to be refused by it.
        const qsizetype before = engines->engine()->calls.size();
        runTask(c->toggleVideo());
        runTask(c->switchCamera());
        QVERIFY(runTask(c->listScreenSources()).isEmpty());
        RtcScreenSource screen;
        screen.type = RtcScreenSourceType::screen;
        screen.sourceId = 1;
        runTask(c->startScreenShare(screen));
        QCOMPARE(engines->engine()->calls.size(), before);
        QVERIFY(!c->videoMuted());
        QVERIFY(!c->screenSharing());
    }

    void screenSharing()
    {
        ChatCallController *c = joinedOutgoing(true);
        FakeRtcEngine *engine = engines->engine();
        RtcScreenSource window;
        window.type = RtcScreenSourceType::window;
        window.sourceId = 77;
        window.sourceTitle = QStringLiteral(" Notes ");
        RtcScreenSource screen;
        screen.type = RtcScreenSourceType::screen;
        screen.sourceId = 1;
        // Two sources that cannot be shared: one with id 0 and one of unknown type.
        RtcScreenSource noId = window;
        noId.sourceId = 0;
        RtcScreenSource unknown = screen;
        unknown.type = RtcScreenSourceType::unknown;
        engine->screenSources = {noId, window, unknown, screen};
        // The unusable sources are dropped and the rest keep the engine's order.
        QCOMPARE(runTask(c->listScreenSources()), QList<RtcScreenSource>({window, screen}));
        QCOMPARE(engine->calls.last(), QStringLiteral("getScreenCaptureSources(320x180, 64x64, 1)"));

        qsizetype mark = engine->calls.size();
        runTask(c->startScreenShare(window));
        // The capture starts before the camera preview stops and the channel options switch. If
        // the capture fails, the camera has not been touched yet.
        QCOMPARE(engine->calls.mid(mark),
            QStringList({"startScreenCapture(screen_primary, window 77)", "stopPreview(camera_primary)",
                "updateChannelMediaOptions(mic=1 audio=1 camera=0 screen=1 video=1)"}));
        QVERIFY(c->screenSharing());
        QCOMPARE(c->sharedSourceLabel(), QStringLiteral("Notes"));
        QVERIFY(!c->screenShareBusy());
        // The camera controls rest while sharing.
        mark = engine->calls.size();
        runTask(c->toggleVideo());
        runTask(c->switchCamera());
        QCOMPARE(engine->calls.size(), mark);

        runTask(c->stopScreenShare());
        // Undoes the share: the capture stops, the options swap screen=1 for camera=1, and the
        // preview starts again.
        QCOMPARE(engine->calls.mid(mark),
            QStringList({"stopScreenCapture(screen_primary)",
                "updateChannelMediaOptions(mic=1 audio=1 camera=1 screen=0 video=1)", "startPreview(camera_primary)"}));
        QVERIFY(!c->screenSharing());
        QCOMPARE(c->sharedSourceLabel(), QString());

        // With video muted, stopping keeps the camera off.
        runTask(c->toggleVideo());
        // Started with the video muted just before. The source has neither title nor name, so its
        // label falls back on type and id.
        runTask(c->startScreenShare(screen));
        QCOMPARE(c->sharedSourceLabel(), QStringLiteral("Screen 1"));
        mark = engine->calls.size();
        runTask(c->stopScreenShare());
        // The muted video is remembered through the share: camera=0 goes out and no preview
        // starts. Without this, stopping a share would switch the camera on against the user's
        // choice.
        QCOMPARE(engine->calls.mid(mark),
            QStringList({"stopScreenCapture(screen_primary)",
                "updateChannelMediaOptions(mic=1 audio=1 camera=0 screen=0 video=1)"}));

        // A failing start shows its text and leaves nothing busy.
        engine->failStep("startScreenCapture", RtcErrorCode::screenCaptureFailed, "The window is gone.");
        // The scripted failure is used up by this attempt, and the share started further down
        // succeeds again.
        runTask(c->startScreenShare(window));
        QCOMPARE(c->errorText(), QStringLiteral("The window is gone."));
        QVERIFY(!c->screenSharing());
        QVERIFY(!c->screenShareBusy());

        // Ending while sharing stops the capture before leaving.
        runTask(c->startScreenShare(window));
        runTask(c->end());
        // On the way out the options are not switched back to the camera, because the channel is
        // left right after the capture stops.
        QTRY_COMPARE(engines->calls().mid(engines->calls().size() - 4),
            QStringList({"stopScreenCapture(screen_primary)", "leaveChannel", "unregisterEventHandler", "release"}));
        QVERIFY(!c->screenSharing());
    }

    void screenSourceLabels_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        // The title wins over the name, and the blanks around it are trimmed.
        QTest::newRow("title") << int(RtcScreenSourceType::window) << " Doc "
                               << "Editor"
                               << "Doc";
        // A title of blanks counts as empty, so the trimmed name is next.
        QTest::newRow("name") << int(RtcScreenSourceType::window) << "  "
                              << " Editor "
                              << "Editor";
        // With no text at all the label is made of the type and the id, 5 in each row.
        QTest::newRow("window id") << int(RtcScreenSourceType::window) << ""
                                   << ""
                                   << "Window 5";
        QTest::newRow("screen id") << int(RtcScreenSourceType::screen) << ""
                                   << ""
                                   << "Screen 5";
        // A custom source shares the wording of a screen; only the window type reads "Window".
        QTest::newRow("custom id") << int(RtcScreenSourceType::custom) << ""
                                   << ""
                                   << "Screen 5";
    }
    void screenSourceLabels()
    {
        QFETCH(int, type);
        QFETCH(QString, title);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        RtcScreenSource source;
        source.type = RtcScreenSourceType(type);
        source.sourceId = 5;
        source.sourceTitle = title;
        source.sourceName = name;
        QCOMPARE(ChatCallController::screenSourceLabel(source), expected);
    }

    // ---- lifetime --------------------------------------------------------------------------------

    void disposalDuringAJoin_data()
    {
        QTest::addColumn<bool>("deleteIt");
        QTest::newRow("disposed") << false;
        QTest::newRow("deleted") << true;
    }
    void disposalDuringAJoin()
    {
        QFETCH(bool, deleteIt);
        // Stops the join in the middle until letGo(), which gives the test a fixed point to
        // dispose of the controller.
        engines->prepare = [](FakeRtcEngine *engine) { engine->holdStep("joinChannel"); };
        ChatCallController *c = controllerFor(*ada, placeCall(*ada, "1002"));
        QSignalSpy changes(c, &ChatCallController::changed);
        // Runs on its own, since waiting for start() would not return while its join is held.
        startDetached(c->start(), QStringLiteral("test:start"));
        // The engine is made during the start, so the pointer is checked before the held step is
        // asked for.
        QTRY_VERIFY(engines->engine() && engines->engine()->isHeld("joinChannel"));
        if (deleteIt) {
            controllers.removeAll(c);
            delete c;
        } else {
            c->dispose();
        }
        // The controller is disposed of or gone by now, yet the join resumes. It must notice this
        // and clean up its engine without touching the controller.
        engines->engine()->letGo("joinChannel");
        // The join's engine leaves and is released by the join itself.
        QTRY_COMPARE(engines->calls().mid(engines->calls().size() - 3),
            QStringList({"leaveChannel", "unregisterEventHandler", "release"}));
        if (!deleteIt) {
            QVERIFY(!c->engine());
            // The spy has listened since before the start, so neither the interrupted join nor the
            // disposal announced a change.
            QCOMPARE(changes.size(), 0);
            QVERIFY(!c->pollRunning());
        }
        // Nothing was said to the server.
        QCOMPARE(serverCalls().first().toObject().value("status").toString(), QStringLiteral("ringing"));
    }

    void disposalReleasesWithoutWaitingAndTellsTheServerNothing()
    {
        ChatCallController *c = joinedOutgoing(false, true);
        // Keeps the release unfinished, so that dispose() returning at all shows that it does not
        // wait for it.
        engines->engine()->holdStep("leaveChannel");
        ApiRequests api;
        c->dispose();
        QVERIFY(!c->engine());
        QVERIFY(!c->pollRunning());
        QVERIFY(!c->durationTickerRunning());
        QVERIFY(engines->engine()->isHeld("leaveChannel"));
        // A late engine event changes nothing.
        engines->engine()->emitEvent([](RtcEventHandler &h) { h.onUserOffline(1002, RtcUserOfflineReason::quit); });
        // Unregistering follows leaving, which is still held, so the handler can be reached and
        // the controller itself has to ignore the event. Disposal also leaves the phase as it was,
        // active and not ended.
        QCOMPARE(c->phase(), ChatCallPhase::active);
        engines->engine()->letGo("leaveChannel");
        QTRY_COMPARE(engines->calls().last(), QStringLiteral("release"));
        QCOMPARE(api.sentCount("POST"), 0);
        // Disposal is not hanging up: the server still has the call as answered, where end() would
        // have ended it.
        QCOMPARE(serverStatus(c->callId()), QStringLiteral("answered"));
    }

    void disposalDuringAPollDropsItsAnswer()
    {
        // The first poll's answer is held back; no other state read happens here.
        DevServer::control(
            QStringLiteral("next"), QJsonObject{{"match", "/chat/calls/check-response"}, {"delayMs", 300}});
        ApiRequests api;
        CallDurations durations = fastDurations();
        // The first poll starts early and its answer takes 300 ms, which leaves time to dispose of
        // the controller while the poll is busy.
        durations.statePollMs = 100;
        ChatCallController *c = controllerFor(*ada, placeCall(*ada, "1002"), durations);
        runTask(c->start());
        QTRY_VERIFY(c->pollBusy());
        // Turns null when the controller is really deleted, which the test has to know before it
        // looks at the answer.
        const QPointer<ChatCallController> gone(c);
        controllers.removeAll(c);
        c->dispose();
        // Deletion happens in the event loop, which the wait below keeps running.
        c->deleteLater();
        QTRY_VERIFY(!gone);
        // Confirms the order under test: the controller went first and the answer is still
        // outstanding. An answer that had come before would make the last check meaningless.
        QCOMPARE(api.answeredCount("check-response"), 0);
        // The poll's answer arrives for a controller that is no more.
        QTRY_COMPARE(api.answeredCount("check-response"), 1);
    }
};

// The class has Q_OBJECT in a .cpp file, so the moc output has to be included here, after the full
// class definition.
PARLOHAUS_TEST(ChatCallControllerTest)
#include "ChatCallControllerTest.moc"
