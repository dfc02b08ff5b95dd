// Call signalling against the devserver on both roads: HTTP, a relay that
// the test scripts (to reach every answer the socket may give), and the real
// socket with a second member connected.
#include "CallTestSupport.h"

#include "calls/CallSignalling.h"
#include "chat/ChatTestSupport.h"
#include "core/AppException.h"
#include "i18n/AppTranslations.h"

using namespace CallTest;
using ChatTest::parse;

// Each test gets fresh members and a reset devserver, then checks three things: what the operation
// returned, what went over the relay or HTTP, and what state the server holds afterwards. The
// request log is emptied after preparatory steps so that a test compares only its own requests.
class CallSignallingTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<Member> ada;
    // The recipient in most tests, with user id 1002. He has no socket until a test connects one.
    std::unique_ptr<Member> bruno;
    // The outsider, user id 1003, used where someone who is not in the call tries to act on it or
    // to reach a busy member.
    std::unique_ptr<Member> chiara;
    // Held by value and reset in place by init, so its address stays the same for a client that
    // was given a pointer to it.
    ScriptedRelay relay;

    // Ada's signalling over the scripted relay.
    CallSignalling scripted()
    {
        // The relay is installed on the client itself, so it also affects other signalling built
        // on Ada's client in the same test. The returned object points at that client and must not
        // be used after cleanup has destroyed Ada.
        ada->client.setRealtimeRelay(&relay);
        return CallSignalling(&ada->client);
    }

private slots:
    void initTestCase()
    {
        // QSKIP here, before the first test, skips the whole class when there is no devserver to
        // talk to.
        if (!DevServer::installConfig())
            QSKIP("needs the devserver (PARLOHAUS_CONFIG)");
        // Several tests compare whole error messages, which are translated, so the language is
        // fixed first.
        switchUiLocale(AppLocale{QStringLiteral("en"), QString()});
    }

    // Runs before each test and each data row. The server is reset before the members are made,
    // and the request log is emptied last, so that whatever the setup asked for does not show up
    // in a test's expected requests.
    void init()
    {
        DevServer::control(QStringLiteral("reset"));
        callSettings();
        ada = std::make_unique<Member>(QStringLiteral("1001"));
        bruno = std::make_unique<Member>(QStringLiteral("1002"));
        chiara = std::make_unique<Member>(QStringLiteral("1003"));
        relay = ScriptedRelay();
        takeRequests();
    }

    // Qt Test calls this after a failed test too, so a member and its connection never last into
    // the next one.
    void cleanup()
    {
        ada.reset();
        bruno.reset();
        chiara.reset();
    }

    // ---- what is sent -------------------------------------------------------------

    void startBody_data()
    {
        QTest::addColumn<QString>("conversation");
        QTest::addColumn<QString>("recipient");
        QTest::addColumn<bool>("video");
        QTest::addColumn<QByteArray>("expected");
        // Ids made of digits go out as numbers and other ids as text: "42" becomes 42, while 'abc'
        // stays as it is. The two call flags are always opposites here.
        QTest::newRow("numeric recipient, text conversation")
            << "abc"
            << "42" << false
            << QByteArray("{'is_video_call':false,'is_audio_call':true,'type':'audio','to_user_id':42,"
                          "'conversation_id':'abc'}");
        // Ids are trimmed before that choice, so " 7 " becomes the number 7 and " u42 " the text
        // 'u42'.
        QTest::newRow("padded ids, video")
            << " 7 "
            << " u42 " << true
            << QByteArray("{'is_video_call':true,'is_audio_call':false,'type':'video','to_user_id':'u42',"
                          "'conversation_id':7}");
        // A blank conversation leaves the key out altogether instead of sending an empty id.
        QTest::newRow("no conversation") << "  "
                                         << "42" << false
                                         << QByteArray("{'is_video_call':false,'is_audio_call':true,'type':'audio',"
                                                       "'to_user_id':42}");
    }
    void startBody()
    {
        QFETCH(QString, conversation);
        QFETCH(QString, recipient);
        QFETCH(bool, video);
        QFETCH(QByteArray, expected);
        // The body builder is static and is checked on its own here; the scripted start further
        // down compares a request that was really sent against it.
        QCOMPARE(CallSignalling::startBody(conversation, video, recipient), parse(expected));
    }

    void aBlankRecipientSendsNothing()
    {
        // With the relay ready the start could go over the socket, so the empty lists below show
        // that the check comes before either road is chosen.
        relay.ready = true;
        const CallSignalling signalling = scripted();
        // failureText runs the call and returns the message of the AppException it throws, which
        // makes a refused operation comparable as text.
        QCOMPARE(
            failureText([&] { runTask(signalling.startCall(std::nullopt, false, QStringLiteral("  "), ada->token)); }),
            CallSignalling::noRecipientText);
        QVERIFY(relay.sent.isEmpty());
        QVERIFY(takeRequests().isEmpty());
    }

    // ---- the socket answers of a start, scripted -------------------------------------

    void socketStartAnswers_data()
    {
        // What the relay answers to the create event; the other columns give the outcome the
        // caller sees and the HTTP requests that follow.
        QTest::addColumn<QJsonObject>("ack");
        QTest::addColumn<QString>("failure"); // empty: the start succeeds
        QTest::addColumn<QStringList>("requests");

        // The one answer here that moves the start to HTTP: the recipient has no socket, but the
        // call can still be placed.
        QTest::newRow("recipient offline goes on over HTTP") << QJsonObject{
            {"status", "recipient_offline"}} << QString() << QStringList{"POST /api-addon-parlohaus/chat/calls/start"};
        // A busy answer is final: the start fails with the message and no HTTP request is made.
        QTest::newRow("caller busy") << QJsonObject{{"status", "caller_busy"}}
                                     << "One of the users is already in another call." << QStringList();
        QTest::newRow("recipient busy") << QJsonObject{{"status", "recipient_busy"}}
                                        << "One of the users is already in another call." << QStringList();
        // The event has gone out, but without an id its call cannot be looked up. The start fails
        // as unconfirmed and is not repeated over HTTP, where it could place a second call.
        QTest::newRow("no call id") << QJsonObject{{"status", "ringing"}}
                                    << "Call state is unconfirmed. Refresh before retrying." << QStringList();
        // The text "null" is no id, so this ends like a missing one instead of asking for the
        // state of a call named null.
        QTest::newRow("a null call id") << QJsonObject{{"call_id", "null"}}
                                        << "Call state is unconfirmed. Refresh before retrying." << QStringList();
        // The devserver has no call 9: the state read is refused, after it was asked for.
        QTest::newRow("call id 9 reads its state") << QJsonObject{{"status", "ringing"},
            {"call_id", 9}} << "No such call." << QStringList{"GET /api-addon-parlohaus/chat/calls/state?call_id=9"};
    }
    void socketStartAnswers()
    {
        QFETCH(QJsonObject, ack);
        QFETCH(QString, failure);
        QFETCH(QStringList, requests);
        relay.ready = true;
        // The answer is captured by value because the relay keeps the function and runs it later,
        // when the event is sent.
        relay.answers.append([ack] { return ack; });
        const CallSignalling signalling = scripted();
        std::optional<ChatCallSession> session;
        // The session is assigned inside the lambda, so it stays empty when the start throws. It
        // is only read below in the case without a failure.
        const QString text = failureText([&] {
            session = runTask(signalling.startCall(QStringLiteral("1"), false, QStringLiteral(" 1002 "), ada->token));
        });
        QCOMPARE(relay.sent.size(), 1);
        QCOMPARE(relay.sent[0].event, QStringLiteral("event_client_create_call"));
        // The padded recipient " 1002 " goes out as the number 1002. The socket event carries no
        // conversation id, although one was given; only the HTTP body has it.
        QCOMPARE(relay.sent[0].args, parse("{'id':1002,'type':'audio'}"));
        // When nothing is thrown failureText returns this marker, so a success is checked as
        // strictly as a message.
        QCOMPARE(text, failure.isEmpty() ? QStringLiteral("<no AppException>") : failure);
        // The log is taken once and kept, since taking it empties it and both the request lines
        // and the first body are needed.
        const QList<SeenRequest> log = takeRequestLog();
        QStringList lines;
        for (const SeenRequest &request : log)
            lines << request.line;
        QCOMPARE(lines, requests);
        if (failure.isEmpty()) {
            // The same body went over HTTP, and the call rings there.
            QCOMPARE(log[0].body, CallSignalling::startBody(QStringLiteral("1"), false, QStringLiteral("1002")));
            QCOMPARE(session->status(), ChatCallSignalStatus::ringing);
            QCOMPARE(serverStatus(session->callId()), QStringLiteral("ringing"));
        }
    }

    // The socket's acknowledgement only names the call. Everything else in the returned session,
    // such as channel, uids and name, has to come from the state read that follows.
    void socketStartReadsTheStateOfItsCall()
    {
        // A real call for the id the socket acknowledges.
        const ChatCallSession placed = placeCall(*ada, QStringLiteral("1002"), true);
        // Drops the requests made by placing the call, so that only the state read is compared
        // below.
        takeRequests();
        relay.ready = true;
        // The id is text in this answer and a number in the row with call 9; both forms are
        // accepted.
        relay.answers.append([&] { return QJsonObject{{"status", "ringing"}, {"call_id", placed.callId()}}; });
        const ChatCallSession session
            = runTask(scripted().startCall(std::nullopt, true, QStringLiteral("1002"), ada->token));
        // No POST appears: with an id in the answer, the start is not sent again over HTTP.
        QCOMPARE(takeRequests(), QStringList{"GET /api-addon-parlohaus/chat/calls/state?call_id=" + placed.callId()});
        QCOMPARE(session.callId(), placed.callId());
        QCOMPARE(session.direction(), ChatCallDirection::outgoing);
        QVERIFY(session.isVideo());
        QCOMPARE(session.channel(), "call-" + placed.callId());
        // The devserver uses the user ids as uids, so the two sides can be told apart: 1001 is the
        // caller's own and 1002 the recipient's.
        QCOMPARE(session.localUid(), std::optional<qint64>(1001));
        QCOMPARE(session.remoteUid(), std::optional<qint64>(1002));
        QCOMPARE(session.remoteName(), QStringLiteral("Bruno Okafor"));
        QVERIFY(session.hasConnectionData());

        // A state whose "data" is missing fails the start after the event went out.
        relay.answers.append([&] { return QJsonObject{{"call_id", placed.callId()}}; });
        // Replaces the server's next answer on this path with one that reports success but holds
        // no data.
        answerNext("/chat/calls/state", QJsonObject{{"status", "success"}});
        QCOMPARE(failureText([&] { runTask(scripted().startCall(std::nullopt, true, "1002", ada->token)); }),
            QStringLiteral("Call state is unconfirmed. Refresh before retrying."));
    }

    // Covers the events for cancel, decline, end and answer, and the ids they carry. The first
    // three need no HTTP request, while an answer also reads the state.
    void theOtherOperationsOnTheScriptedSocket()
    {
        relay.ready = true;
        const CallSignalling signalling = scripted();
        const ChatCallSession placed = placeCall(*ada, QStringLiteral("1002"));
        takeRequests();
        // No answers are queued for these three operations, and they still finish without an
        // error.
        runTask(signalling.cancelCall(placed.callId(), ada->token));
        runTask(signalling.declineCall(QStringLiteral("abc"), ada->token));
        runTask(signalling.endCall(QStringLiteral(" 12 "), ada->token));
        QCOMPARE(relay.sent.size(), 3);
        QCOMPARE(relay.sent[0].event, QStringLiteral("event_client_cancel_call"));
        // Here too an id made of digits is sent as a number, 'abc' as text, and " 12 " is trimmed
        // to 12.
        QCOMPARE(relay.sent[0].args, QJsonObject({{"id", placed.callId().toLongLong()}}));
        QCOMPARE(relay.sent[1].event, QStringLiteral("event_client_decline_call"));
        QCOMPARE(relay.sent[1].args, QJsonObject({{"id", "abc"}}));
        QCOMPARE(relay.sent[2].args, QJsonObject({{"id", 12}}));
        QVERIFY(takeRequests().isEmpty());
        // The scripted relay sent nothing for real: the call still rings.
        QCOMPARE(serverStatus(placed.callId()), QStringLiteral("ringing"));

        // An answer emits, then reads the state, falling back to answered.
        relay.answers.append([] { return QJsonObject{{"status", "answered"}}; });
        // The state holds an id but neither a status nor a video flag, so the values checked below
        // must come from the operation itself.
        answerNext("/chat/calls/state", success(QJsonObject{{"call_id", 5}}));
        const ChatCallSession answered = runTask(signalling.answerCall(QStringLiteral("5"), true, ada->token));
        QCOMPARE(relay.sent.last().event, QStringLiteral("event_client_answer_call"));
        QCOMPARE(relay.sent.last().args, QJsonObject({{"id", 5}}));
        QCOMPARE(answered.status(), ChatCallSignalStatus::answered);
        QCOMPARE(answered.direction(), ChatCallDirection::incoming);
        // The payload says nothing about video, so this is the true passed to answerCall.
        QVERIFY(answered.isVideo());
    }

    // ---- HTTP ------------------------------------------------------------------------------

    void theHttpRoad()
    {
        // No relay is installed and no socket connected for either member, so each operation goes
        // over HTTP. The test follows one call through start, check, answer and end, switching
        // between the two sides.
        const CallSignalling signalling(&bruno->client);
        const ChatCallSession placed
            = runTask(CallSignalling(&ada->client).startCall(QStringLiteral("1"), true, "1002", ada->token));
        QCOMPARE(placed.status(), ChatCallSignalStatus::ringing);
        QCOMPARE(placed.conversationId(), std::optional<QString>(QStringLiteral("1")));
        const std::optional<ChatCallSession> incoming = runTask(signalling.fetchIncomingCall(bruno->token));
        QVERIFY(incoming);
        QCOMPARE(incoming->callId(), placed.callId());
        QCOMPARE(incoming->status(), ChatCallSignalStatus::ringing);
        // Seen from Bruno's side the parties are swapped: the remote user is the caller 1001 and
        // the local uid is his own 1002.
        QCOMPARE(incoming->remoteUserId(), QStringLiteral("1001"));
        QCOMPARE(incoming->localUid(), std::optional<qint64>(1002));
        // Ada's own outgoing call is not reported to her as an incoming one.
        QVERIFY(!runTask(CallSignalling(&ada->client).fetchIncomingCall(ada->token)));

        const ChatCallSession answered = runTask(signalling.answerCall(placed.callId(), true, bruno->token));
        QCOMPARE(answered.status(), ChatCallSignalStatus::answered);
        runTask(signalling.endCall(placed.callId(), bruno->token));
        QCOMPARE(serverStatus(placed.callId()), QStringLiteral("ended"));
        const std::optional<ChatCallSession> state
            = runTask(CallSignalling(&ada->client)
                          .fetchCallState(placed.callId(), ChatCallDirection::outgoing, true, ada->token));
        QCOMPARE(state->status(), ChatCallSignalStatus::ended);
        // After the end the state can still be read, but it no longer carries a token.
        QCOMPARE(state->rtcToken(), QString());

        // The list is compared in order and in full. The serverStatus check made in between is not
        // part of it, and the state read goes to check-response because the client has no realtime
        // capability.
        QCOMPARE(takeRequests(),
            QStringList({"POST /api-addon-parlohaus/chat/calls/start", "GET /api-addon-parlohaus/chat/calls/check-new",
                "GET /api-addon-parlohaus/chat/calls/check-new", "POST /api-addon-parlohaus/chat/calls/answer",
                "POST /api-addon-parlohaus/chat/calls/end",
                "GET /api-addon-parlohaus/chat/calls/check-response?call_id=" + placed.callId()}));

        // The history holds the call for both.
        const QList<ChatCallHistoryEntry> history = runTask(signalling.fetchCallHistory(bruno->token));
        // The direction is Bruno's: he received this call, so the other party is Ada.
        QVERIFY(history.first().isIngoing());
        QVERIFY(history.first().answered());
        QCOMPARE(history.first().counterparty().userId(), QStringLiteral("1001"));
    }

    // Each answerNext sets up the answer to the one request that follows it, so the pairs below
    // must stay in this order.
    void httpAnswersWithoutTheUsualKeys()
    {
        const CallSignalling signalling(&ada->client);
        // No status key: a start reads ringing, a state read unknown.
        answerNext("/chat/calls/start", success(QJsonObject{{"call_id", 5}}));
        QCOMPARE(runTask(signalling.startCall(std::nullopt, false, "1002", ada->token)).status(),
            ChatCallSignalStatus::ringing);
        answerNext("/chat/calls/check-response", success(QJsonObject{{"call_id", 5}}));
        QCOMPARE(runTask(signalling.fetchCallState("5", ChatCallDirection::outgoing, false, ada->token))->status(),
            ChatCallSignalStatus::unknown);
        // Empty data means there is no call, and the result is an empty optional rather than a
        // session with blank fields.
        answerNext("/chat/calls/check-response", success(QJsonObject()));
        QVERIFY(!runTask(signalling.fetchCallState("5", ChatCallDirection::outgoing, false, ada->token)));
        // An empty caller object is enough for isChatCallPayload, yet without a call id no
        // incoming call is reported.
        answerNext("/chat/calls/check-new", success(QJsonObject{{"caller", QJsonObject()}}));
        QVERIFY(!runTask(signalling.fetchIncomingCall(ada->token)));
        answerNext("/chat/calls/check-new", success(QJsonObject{{"call_id", 5}}));
        const std::optional<ChatCallSession> incoming = runTask(signalling.fetchIncomingCall(ada->token));
        // The answer has no status either, but a call found by this check reads as ringing,
        // whereas a plain state read gives unknown.
        QCOMPARE(incoming->status(), ChatCallSignalStatus::ringing);
        QCOMPARE(incoming->direction(), ChatCallDirection::incoming);
        // Missing history entries give an empty list, not an error.
        answerNext("/chat/calls/history", success(QJsonObject()));
        QVERIFY(runTask(signalling.fetchCallHistory(ada->token)).isEmpty());
        // The app id is found inside the rtc object as well.
        answerNext("/chat/calls/settings", success(QJsonObject{{"rtc", QJsonObject{{"app_id", "x"}}}}));
        QCOMPARE(runTask(signalling.fetchCallSettings(ada->token)).agoraAppId(), QStringLiteral("x"));
        // "data" of another kind fails the operation.
        answerNext("/chat/calls/start", QJsonObject{{"status", "success"}, {"data", "ringing"}});
        QCOMPARE(failureText([&] { runTask(signalling.startCall(std::nullopt, false, "1002", ada->token)); }),
            QStringLiteral("The server returned an invalid chat response."));
    }

    void theStateAddressFollowsTheCapabilityOnly()
    {
        const ChatCallSession placed = placeCall(*ada, QStringLiteral("1002"));
        takeRequests();
        relay.capability = true; // not ready: signalling goes over HTTP, the state under the API base
        const CallSignalling signalling = scripted();
        QVERIFY(runTask(signalling.fetchCallState(placed.callId(), ChatCallDirection::outgoing, false, ada->token)));
        // Unlike the state address, cancelling depends on the relay being ready. It is not, so the
        // request is a POST and no event is sent.
        runTask(signalling.cancelCall(placed.callId(), ada->token));
        QVERIFY(relay.sent.isEmpty());
        // The state is read from calls/state here; without the capability the same method asks
        // check-response.
        QCOMPARE(takeRequests(),
            QStringList({"GET /api-addon-parlohaus/chat/calls/state?call_id=" + placed.callId(),
                "POST /api-addon-parlohaus/chat/calls/cancel"}));
        QCOMPARE(serverStatus(placed.callId()), QStringLiteral("canceled"));
    }

    void tokensAndHeartbeats()
    {
        const CallSignalling signalling(&ada->client);
        const ChatCallSession placed = placeCall(*ada, QStringLiteral("1002"));
        const QString fresh = runTask(signalling.fetchCallToken(placed.callId(), ada->token));
        QVERIFY(!fresh.isEmpty());
        // A token fetched later is a new one, not the token handed out when the call was placed.
        QVERIFY(fresh != placed.rtcToken());
        runTask(signalling.postCallUpdate(placed.callId(), ada->token));
        // An answer without a token is not an error: the result is an empty text, which a caller
        // has to check for.
        answerNext("/chat/calls/token", success(QJsonObject{{"channel", "c"}}));
        QCOMPARE(runTask(signalling.fetchCallToken(placed.callId(), ada->token)), QString());
        // Ids go into the direct paths' bodies as text.
        runTask(signalling.postCallUpdate(QStringLiteral(" %1 ").arg(placed.callId()), ada->token));
        // The padded id is trimmed but stays text, while startBody and the socket events turn such
        // an id into a number. The last entry is used because earlier requests of this test are
        // still in the log.
        QCOMPARE(takeRequestLog().last().body, QJsonObject({{"call_id", placed.callId()}}));
    }

    // Chiara is in neither role of the call. Her attempts are made first over HTTP and then over
    // the socket, and both roads must give the same message.
    void onlyThePartiesMayActOnACall()
    {
        const ChatCallSession placed = placeCall(*ada, QStringLiteral("1002"));
        const CallSignalling signalling(&chiara->client);
        const QString refused = QStringLiteral("You are not a party to this call.");
        QCOMPARE(failureText([&] {
            runTask(signalling.fetchCallState(placed.callId(), ChatCallDirection::incoming, false, chiara->token));
        }),
            refused);
        QCOMPARE(failureText([&] { runTask(signalling.endCall(placed.callId(), chiara->token)); }), refused);
        QCOMPARE(failureText([&] { runTask(signalling.fetchCallToken(placed.callId(), chiara->token)); }), refused);
        // From here on decline and answer can use her socket; the three attempts above were made
        // without one.
        QVERIFY(chiara->connectSocket());
        QCOMPARE(failureText([&] { runTask(signalling.declineCall(placed.callId(), chiara->token)); }), refused);
        QCOMPARE(failureText([&] { runTask(signalling.answerCall(placed.callId(), false, chiara->token)); }), refused);
        // None of the five refused attempts changed the call.
        QCOMPARE(serverStatus(placed.callId()), QStringLiteral("ringing"));
    }

    // ---- the real socket ----------------------------------------------------------------------

    void theSocketRoad()
    {
        // Only Ada is connected at first. Bruno joins later, so the same start is seen both with
        // and without a reachable recipient.
        QVERIFY(ada->connectSocket());
        const CallSignalling adaCalls(&ada->client);
        const CallSignalling brunoCalls(&bruno->client);

        // Bruno has no socket: the start goes on over HTTP.
        const ChatCallSession offline = runTask(adaCalls.startCall(std::nullopt, false, "1002", ada->token));
        QCOMPARE(takeRequests(), QStringList{"POST /api-addon-parlohaus/chat/calls/start"});
        QCOMPARE(offline.status(), ChatCallSignalStatus::ringing);
        // Ends the first call before the next start, which would otherwise be refused because both
        // members are still in one.
        runTask(adaCalls.cancelCall(offline.callId(), ada->token));
        QCOMPARE(serverStatus(offline.callId()), QStringLiteral("canceled"));

        QVERIFY(bruno->connectSocket());
        // Clears the requests made since the first start was compared.
        takeRequests();
        const ChatCallSession placed = runTask(adaCalls.startCall(std::nullopt, true, "1002", ada->token));
        QCOMPARE(takeRequests(), QStringList{"GET /api-addon-parlohaus/chat/calls/state?call_id=" + placed.callId()});
        QCOMPARE(placed.status(), ChatCallSignalStatus::ringing);
        QVERIFY(placed.isVideo());
        QVERIFY(placed.hasConnectionData());
        // The event arrives on Bruno's socket in its own time, so the check is repeated until it
        // does. Only then is it valid to read the first entry on the next line.
        QTRY_COMPARE(bruno->eventsNamed("event_server_call_ringing").size(), 1);
        // The event carries just the type, id and status, with no token or channel.
        QCOMPARE(bruno->eventsNamed("event_server_call_ringing")[0].payload(),
            QJsonObject({{"type", "call"}, {"call_id", placed.callId().toLongLong()}, {"status", "ringing"}}));

        // Either party in a call makes a new start busy.
        QVERIFY(chiara->connectSocket());
        // The text is checked once against the literal, so a missing translation cannot make the
        // comparisons below pass by accident.
        const QString busy = translate(QStringLiteral("desktop_call_busy"));
        QCOMPARE(busy, QStringLiteral("One of the users is already in another call."));
        // Here the recipient, Bruno, is the one already in a call.
        QCOMPARE(failureText([&] {
            runTask(CallSignalling(&chiara->client).startCall(std::nullopt, false, "1002", chiara->token));
        }),
            busy);
        // Now the caller is the busy one: Chiara is free and connected, but Ada is still in her
        // call with Bruno.
        QCOMPARE(failureText([&] { runTask(adaCalls.startCall(std::nullopt, false, "1003", ada->token)); }), busy);

        const ChatCallSession answered = runTask(brunoCalls.answerCall(placed.callId(), true, bruno->token));
        QCOMPARE(answered.status(), ChatCallSignalStatus::answered);
        QCOMPARE(answered.remoteUserId(), QStringLiteral("1001"));
        QTRY_COMPARE(ada->eventsNamed("event_server_call_answered").size(), 1);
        runTask(adaCalls.endCall(placed.callId(), ada->token));
        // The end travels over the socket, so the server's status is polled instead of being read
        // once.
        QTRY_COMPARE(serverStatus(placed.callId()), QStringLiteral("ended"));
        QTRY_COMPARE(bruno->eventsNamed("event_server_call_ended").size(), 1);
    }

    void aSkippedStartReadsTheStateItWasGiven()
    {
        // The existing call supplies an id that the server can really look up when the skipped
        // start asks for its state.
        const ChatCallSession placed = placeCall(*ada, QStringLiteral("1002"));
        QVERIFY(ada->connectSocket());
        QVERIFY(bruno->connectSocket());
        // With skip set, the start must not send its event but go on with the call id in the given
        // state.
        DevServer::control(QStringLiteral("realtime"),
            QJsonObject{{"calls_data",
                QJsonObject{{"skip", true}, {"args", QJsonObject()},
                    {"state", QJsonObject{{"call_id", placed.callId()}, {"status", "ringing"}}}}}});
        takeRequests();
        const ChatCallSession session
            = runTask(CallSignalling(&ada->client).startCall(std::nullopt, false, "1002", ada->token));
        // The session is the one placed earlier, not a new call, and the single request is the
        // read of its state.
        QCOMPARE(session.callId(), placed.callId());
        QCOMPARE(takeRequests(), QStringList{"GET /api-addon-parlohaus/chat/calls/state?call_id=" + placed.callId()});
        // Nothing went over the socket: the devserver holds only the first call.
        QCOMPARE(serverCalls().size(), 1);
        // The setting lives in the devserver and not in a member, so it is put back to null here.
        DevServer::control(QStringLiteral("realtime"), QJsonObject{{"calls_data", QJsonValue()}});
    }
};

PARLOHAUS_TEST(CallSignallingTest)
#include "CallSignallingTest.moc"
