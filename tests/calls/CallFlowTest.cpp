// Whole calls between two members of the devserver, each with its own chat
// client, realtime socket and controller, the way two copies of the program
// meet: placed, answered, live and ended by either side; declined;
// cancelled; missed; busy; and one call over the desktop engine with media.
#include "CallTestSupport.h"
#include "FakeRtcEngine.h"

#include "calls/CallSignalling.h"
#include "calls/ChatCallController.h"
#include "calls/RtcEngineProvider.h"
#include "calls/engine/GstRtcEngine.h"
#include "i18n/AppTranslations.h"

#include <QVideoFrame>
#include <QVideoSink>

using namespace CallTest;

namespace {

// One side of a call: a member with a socket, its engine provider and its controller.
struct Side
{
    Side(const QString &userId, RtcEngineProvider::Factory factory) : member(userId), engines(std::move(factory)) { }
    // The controller works through pointers to the client and the engine provider of this side, so
    // it is deleted while both still exist. The wait runs the event loop and ends early once the
    // engine is gone or no longer releasing.
    ~Side()
    {
        delete controller;
        // The engine's release runs in the background; it ends before its provider goes.
        QTest::qWaitFor([this] { return !engines.current() || !engines.current()->isReleasing(); }, 10000);
    }

    // Creates the controller for a session, with pointers into this Side. Call it once per side,
    // as the destructor deletes just the controller stored last.
    ChatCallController *control(const ChatCallSession &session)
    {
        ChatCallControllerOptions options;
        options.apiClient = &member.client;
        options.sessionToken = member.token;
        options.ownUserId = member.userId;
        options.engines = &engines;
        // Short intervals let the tests see news from the site and a growing duration without long
        // waits.
        options.durations.statePollMs = 200;
        options.durations.durationTickMs = 50;
        controller = new ChatCallController(session, options);
        return controller;
    }
    // Null while the provider has no engine, and also when the engine is of another type, so it is
    // of use only in tests that ring with fakeEngines().
    FakeRtcEngine *fake() const { return qobject_cast<FakeRtcEngine *>(engines.current()); }

    // Members are destroyed in reverse order, so the engine provider goes before the member whose
    // client it may have served.
    Member member;
    RtcEngineProvider engines;
    ChatCallController *controller = nullptr;
};

RtcEngineProvider::Factory fakeEngines()
{
    return [] { return new FakeRtcEngine; };
}

// The scripted engines meet in the channel: each joins and sees the other.
void meetInTheChannel(Side &a, Side &b)
{
    // The channel uid is the user id read as a number: "1002" becomes 1002. Both fakes must exist
    // by now, which for the callee means after answer().
    const quint32 aUid = a.member.userId.toUInt();
    const quint32 bUid = b.member.userId.toUInt();
    a.fake()->emitEvent([](RtcEventHandler &h) { h.onJoinChannelSuccess("call", 0, 0); });
    b.fake()->emitEvent([](RtcEventHandler &h) { h.onJoinChannelSuccess("call", 0, 0); });
    a.fake()->emitEvent([bUid](RtcEventHandler &h) { h.onUserJoined(bUid, 0); });
    b.fake()->emitEvent([aUid](RtcEventHandler &h) { h.onUserJoined(aUid, 0); });
}

} // namespace

class CallFlowTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<Side> ada;
    std::unique_ptr<Side> bruno;

    // Ada (with her engines) calls Bruno (with his) over the socket; both
    // controllers started, Bruno's ringing.
    void ring(RtcEngineProvider::Factory adaEngines = fakeEngines(),
        RtcEngineProvider::Factory brunoEngines = fakeEngines(), bool video = false)
    {
        ada = std::make_unique<Side>("1001", std::move(adaEngines));
        bruno = std::make_unique<Side>("1002", std::move(brunoEngines));
        // Both sockets are connected before the call is placed, so that Bruno is listening when
        // the ring event goes out.
        QVERIFY(ada->member.connectSocket());
        QVERIFY(bruno->member.connectSocket());
        // Placed through the signalling directly; the controller is then given the resulting
        // session. The temporary CallSignalling lives to the end of the whole expression and so
        // outlasts the task that runs on it.
        const ChatCallSession placed
            = runTask(CallSignalling(&ada->member.client).startCall(std::nullopt, video, "1002", ada->member.token));
        QCOMPARE(placed.status(), ChatCallSignalStatus::ringing);
        runTask(ada->control(placed)->start());
        // Bruno's workspace hears the ring and presents the call.
        QTRY_COMPARE(bruno->member.eventsNamed("event_server_call_ringing").size(), 1);
        // The event just tells that something rings. The call itself is fetched with Bruno's
        // token, which gives his view of it, with Ada as the name to display.
        const std::optional<ChatCallSession> incoming
            = runTask(CallSignalling(&bruno->member.client).fetchIncomingCall(bruno->member.token));
        QVERIFY(incoming);
        QCOMPARE(incoming->callId(), placed.callId());
        QCOMPARE(incoming->displayName(), QStringLiteral("Ada Lindqvist"));
        runTask(bruno->control(*incoming)->start());
        QCOMPARE(bruno->controller->phase(), ChatCallPhase::incomingRinging);
    }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase() skips the whole class, so the tests below can rely on the
        // devserver.
        if (!DevServer::installConfig())
            QSKIP("needs the devserver (PARLOHAUS_CONFIG)");
        switchUiLocale(AppLocale{QStringLiteral("en"), QString()});
    }

    void init()
    {
        DevServer::control(QStringLiteral("reset"));
        callSettings();
    }

    void cleanup()
    {
        ada.reset();
        bruno.reset();
    }

    void answeredLiveAndEndedByEitherSide_data()
    {
        QTest::addColumn<bool>("callerEnds");
        QTest::newRow("the caller ends") << true;
        QTest::newRow("the callee ends") << false;
    }
    void answeredLiveAndEndedByEitherSide()
    {
        QFETCH(bool, callerEnds);
        ring();
        // A failed check inside ring() returns from ring() alone. Without this test the code would
        // go on to use sides or controllers that may not have been set up.
        if (QTest::currentTestFailed())
            return;
        QVERIFY(ada->fake()->joined);
        // The caller has joined while it is still ringing, but the callee's engine is not created
        // until the call is answered.
        QCOMPARE(bruno->engines.created(), 0);

        runTask(bruno->controller->answer());
        QVERIFY(bruno->fake()->joined);
        QCOMPARE(bruno->fake()->uid, 1002u);
        QCOMPARE(bruno->fake()->channel, ada->fake()->channel);
        // The caller hears of the answer from the site.
        QTRY_COMPARE(ada->controller->phase(), ChatCallPhase::connecting);
        QCOMPARE(serverStatus(ada->controller->callId()), QStringLiteral("answered"));

        // Scripted engines report nothing by themselves, so these events are what takes both
        // controllers to active.
        meetInTheChannel(*ada, *bruno);
        QCOMPARE(ada->controller->phase(), ChatCallPhase::active);
        QCOMPARE(bruno->controller->phase(), ChatCallPhase::active);
        QTRY_VERIFY(ada->controller->duration() >= 2 && bruno->controller->duration() >= 2);

        Side &ender = callerEnds ? *ada : *bruno;
        Side &other = callerEnds ? *bruno : *ada;
        runTask(ender.controller->end());
        QCOMPARE(ender.controller->phase(), ChatCallPhase::ended);
        QCOMPARE(serverStatus(ada->controller->callId()), QStringLiteral("ended"));
        // The other side ends from the site's news alone (its engine said nothing).
        QTRY_COMPARE(other.controller->phase(), ChatCallPhase::ended);
        // Engines are released in the background, so they may still be there for a while after the
        // phase is ended.
        QTRY_VERIFY(!ada->engines.current() && !bruno->engines.current());
    }

    void declined()
    {
        ring();
        if (QTest::currentTestFailed())
            return;
        runTask(bruno->controller->decline());
        QCOMPARE(bruno->controller->phase(), ChatCallPhase::ended);
        QTRY_COMPARE(ada->controller->phase(), ChatCallPhase::ended);
        QCOMPARE(serverStatus(ada->controller->callId()), QStringLiteral("declined"));
        // Declining never needs an engine, so none was created for Bruno.
        QCOMPARE(bruno->engines.created(), 0);
    }

    void cancelledWhileRinging()
    {
        ring();
        if (QTest::currentTestFailed())
            return;
        runTask(ada->controller->end());
        QTRY_COMPARE(bruno->controller->phase(), ChatCallPhase::ended);
        QCOMPARE(serverStatus(ada->controller->callId()), QStringLiteral("canceled"));
        // A canceled call is no longer offered to the callee, so the fetch comes back empty.
        QVERIFY(!runTask(CallSignalling(&bruno->member.client).fetchIncomingCall(bruno->member.token)));
    }

    void missedWhenNobodyAnswers()
    {
        // Has to be set before ring() places the call. The time must also be long enough for
        // ring() itself, which expects to find the call still ringing.
        callSettings(QJsonObject{{"ring_ms", 400}});
        ring();
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE(ada->controller->phase(), ChatCallPhase::ended);
        QTRY_COMPARE(bruno->controller->phase(), ChatCallPhase::ended);
        QCOMPARE(serverStatus(ada->controller->callId()), QStringLiteral("missed"));
        const QList<ChatCallHistoryEntry> history
            = runTask(CallSignalling(&bruno->member.client).fetchCallHistory(bruno->member.token));
        // Read with Bruno's token, so the entry describes the call from the side that was rung and
        // did not answer.
        QVERIFY(history.first().isMissedCall());
        QVERIFY(history.first().isIngoing());
    }

    void aThirdMemberFindsThemBusy()
    {
        ring();
        if (QTest::currentTestFailed())
            return;
        Member chiara(QStringLiteral("1003"));
        QVERIFY(chiara.connectSocket());
        const CallSignalling signalling(&chiara.client);
        // Tries the caller and the callee in turn: both count as busy although their call is still
        // ringing and not yet answered.
        for (const QString to : {QStringLiteral("1001"), QStringLiteral("1002")}) {
            QCOMPARE(failureText([&] { runTask(signalling.startCall(std::nullopt, true, to, chiara.token)); }),
                QStringLiteral("One of the users is already in another call."));
        }
        // Nor may she read or end their call.
        QCOMPARE(failureText([&] {
            runTask(
                signalling.fetchCallState(ada->controller->callId(), ChatCallDirection::incoming, false, chiara.token));
        }),
            QStringLiteral("You are not a party to this call."));
        // The refused attempts left no call behind on the site, and the call between Ada and Bruno
        // rings on undisturbed.
        QCOMPARE(serverCalls().size(), 1);
        QCOMPARE(serverStatus(ada->controller->callId()), QStringLiteral("ringing"));
    }

    void aVideoCallOverTheDesktopEngine()
    {
        const QStringList missing = GstRtcEngine::missingElements();
        if (!missing.isEmpty()) {
            const QString why = QStringLiteral("GStreamer elements missing: %1 (gstreamer1.0-plugins-bad, "
                                               "gstreamer1.0-nice)")
                                    .arg(missing.join(QStringLiteral(", ")));
            // On a CI machine missing elements are a failure, so the media test cannot drop out
            // unnoticed; elsewhere it is skipped.
            if (qgetenv("CI") == "true")
                QFAIL(qPrintable(why));
            QSKIP(qPrintable(why));
        }
        // Makes an engine factory for a given tone. The inner lambda copies the tone, because the
        // provider calls it after this outer call has returned. Ada gets 440 and Bruno 660, so the
        // two sides send different tones.
        const auto desktopEngines = [](int tone) {
            return [tone]() -> RtcEngine * {
                GstRtcEngine::Options options = GstRtcEngine::Options::fromRuntimeConfig();
                options.video = GstCallPipeline::VideoProfile{320, 240, 30};
                options.testTone = tone;
                options.relayTimeoutMs = 5000;
                return new GstRtcEngine(std::move(options));
            };
        };
        ring(desktopEngines(440), desktopEngines(660), true);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(ada->controller->engine(), waitLimitMs(15000));
        QTRY_COMPARE_WITH_TIMEOUT(ada->controller->phase(), ChatCallPhase::connecting, waitLimitMs(15000));
        runTask(bruno->controller->answer(), 20000);

        QVideoSink adaSees;
        QVideoSink brunoSees;
        // A sink is attached once its side is active, since the remote uid it is registered under
        // has to be known by then.
        for (auto [side, sink] : {std::pair{ada.get(), &adaSees}, std::pair{bruno.get(), &brunoSees}}) {
            QTRY_COMPARE_WITH_TIMEOUT(side->controller->phase(), ChatCallPhase::active, waitLimitMs(15000));
            QVERIFY(side->controller->joinedChannel());
            side->controller->engine()->setRemoteVideoSink(quint32(side->controller->remoteUidValue()), sink);
        }
        QCOMPARE(ada->controller->remoteUidValue(), 1002);
        QCOMPARE(bruno->controller->remoteUidValue(), 1001);
        // A valid frame in both sinks shows that video really travelled in both directions, which
        // the phases alone would not prove.
        QTRY_VERIFY_WITH_TIMEOUT(adaSees.videoFrame().isValid(), waitLimitMs(15000));
        QTRY_VERIFY_WITH_TIMEOUT(brunoSees.videoFrame().isValid(), waitLimitMs(15000));
        // The size matches the 320 by 240 profile set in the engine options above.
        QCOMPARE(adaSees.videoFrame().size(), QSize(320, 240));

        runTask(ada->controller->end(), 15000);
        // Bruno's engine sees Ada leave, and the site says the call ended.
        QTRY_COMPARE_WITH_TIMEOUT(bruno->controller->phase(), ChatCallPhase::ended, waitLimitMs(15000));
        QCOMPARE(serverStatus(ada->controller->callId()), QStringLiteral("ended"));
        // Leaving and releasing take longer with the desktop engine than with the fakes, hence the
        // wider limit.
        QTRY_VERIFY_WITH_TIMEOUT(!ada->engines.current() && !bruno->engines.current(), waitLimitMs(15000));
    }
};

PARLOHAUS_TEST(CallFlowTest)
#include "CallFlowTest.moc"
