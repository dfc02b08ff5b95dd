// The call payload readers: where each field is found in the site's shapes,
// which status a text or flag means, and the session's derived values.
#include "calls/CallPayload.h"
#include "calls/ChatCallSession.h"
#include "chat/ChatTestSupport.h"
#include "support/TestSupport.h"

using ChatTest::parse;

namespace {

// An empty optional becomes JSON null, not 0, so a row can tell a missing uid from a uid of 0.
QJsonValue optionalInt(const std::optional<qint64> &value)
{
    return value ? QJsonValue(*value) : QJsonValue();
}

// A session as a JSON object of its fields, so rows state the fields they mean.
QJsonObject describe(const ChatCallSession &s)
{
    // The keys here are the names the rows use in their expected objects, so renaming one means
    // changing those rows too. An absent conversation id shows as null, while the other texts show
    // as empty strings.
    return QJsonObject{{"callId", s.callId()}, {"status", chatCallSignalStatusName(s.status())},
        {"isVideo", s.isVideo()}, {"conversationId", ChatTest::opt(s.conversationId())},
        {"remoteUserId", s.remoteUserId()}, {"remoteName", s.remoteName()}, {"remotePicture", s.remotePicture()},
        {"channel", s.channel()}, {"rtcToken", s.rtcToken()}, {"agoraAppId", s.agoraAppId()},
        {"localUid", optionalInt(s.localUid())}, {"remoteUid", optionalInt(s.remoteUid())},
        {"displayName", s.displayName()}, {"hasConnectionData", s.hasConnectionData()}};
}

} // namespace

// Qt Test pairs each slot with the one of the same name ending in _data: the latter fills a table,
// and the former runs once for each row. Slots without such a partner run once.
class CallPayloadTest : public QObject
{
    Q_OBJECT

private slots:
    // Each row holds a payload, the two arguments that steer the reading, and only the fields the
    // row is about. The objects are written with single quotes, so they have to go through
    // ChatTest::parse.
    void readsASession_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("outgoing");
        // Passed as the last argument of fromJson. It should show only when the payload itself
        // does not settle whether the call has video.
        QTest::addColumn<bool>("videoDefault");
        QTest::addColumn<QByteArray>("expected");

        // Only one level is merged, and "call" is looked up in the given map.
        QTest::newRow("id two levels down is not found")
            << QByteArray("{'data':{'call':{'call_id':7}}}") << true << false << QByteArray("{'callId':''}");
        QTest::newRow("id in a top-level call object")
            << QByteArray("{'call':{'call_id':7}}") << true << false << QByteArray("{'callId':'7'}");
        // With no call_id the next key is tried, and its text is trimmed: '  x9 ' gives 'x9'.
        QTest::newRow("id falls back to id")
            << QByteArray("{'id':'  x9 '}") << true << false << QByteArray("{'callId':'x9'}");
        // Three tokens compete: 'd' directly in data, 'r' in rtc and 'c' in the config object
        // nested in data. The nested 'c' has to win.
        QTest::newRow("rtc beats data, config inside data beats both")
            << QByteArray("{'data':{'token':'d','config':{'rtc_token':'c'}},'rtc':{'token':'r'}}") << true << false
            << QByteArray("{'rtcToken':'c'}");
        QTest::newRow("rtc beats data") << QByteArray("{'data':{'token':'d'},'rtc':{'token':'r'}}") << true << false
                                        << QByteArray("{'rtcToken':'r'}");
        // The text "null" counts as no value, whatever its case or padding. So call_id gives way
        // to id, whose number 5 is read as '5', and channel gives way to room.
        QTest::newRow("null in any case is missing")
            << QByteArray("{'call_id':'NuLL','id':5,'status':'null','channel':' Null ','room':'r1'}") << true << false
            << QByteArray("{'callId':'5','status':'unknown','channel':'r1'}");
        QTest::newRow("counterparty id beats the outgoing keys")
            << QByteArray("{'to_user_id':12,'counterparty':{'user_id':40}}") << true << false
            << QByteArray("{'remoteUserId':'40'}");
        // Each field is looked up on its own: the name comes from the counterparty object, while
        // the id it lacks comes from to_user_id.
        QTest::newRow("counterparty without id gives the outgoing key")
            << QByteArray("{'to_user_id':12,'counterparty':{'user_name':'kim'}}") << true << false
            << QByteArray("{'remoteUserId':'12','remoteName':'kim','displayName':'kim'}");
        // Both ids are present, and the direction decides: an incoming call takes 3 from
        // from_user_id and leaves the 12 in to_user_id alone.
        QTest::newRow("incoming reads the caller keys")
            << QByteArray("{'to_user_id':12,'from_user_id':3,'caller_name':'Ola','caller_picture':'https://p/x.png'}")
            << false << false
            << QByteArray("{'remoteUserId':'3','remoteName':'Ola','remotePicture':'https://p/x.png'}");
        // The first object in the order wins, even an empty one.
        QTest::newRow("an empty counterparty hides the caller object")
            << QByteArray("{'counterparty':{},'caller':{'user_id':7},'caller_id':8}") << false << false
            << QByteArray("{'remoteUserId':'8'}");
        // remoteName stays empty after trimming; only the derived displayName falls back to the
        // id, here '40'.
        QTest::newRow("a blank name shows the user id")
            << QByteArray("{'counterparty':{'user_id':40,'user_fullname':'   '}}") << true << false
            << QByteArray("{'remoteName':'','displayName':'40'}");
        // A flag of 'no' does not overrule the type. The default is false in this row, so the true
        // can only come from 'VIDEO'.
        QTest::newRow("no flag, type VIDEO in capitals")
            << QByteArray("{'is_video_call':'no','type':'VIDEO'}") << true << false << QByteArray("{'isVideo':true}");
        // 'maybe' is neither yes nor no, so it is treated like a missing flag and the default of
        // true stands.
        QTest::newRow("an unreadable flag takes the default")
            << QByteArray("{'is_video_call':'maybe'}") << true << true << QByteArray("{'isVideo':true}");
        // A flag that reads as false must be kept apart from a flag that cannot be read, or the
        // default of true would replace it.
        QTest::newRow("a real false beats the default")
            << QByteArray("{'is_video_call':false}") << true << true << QByteArray("{'isVideo':false}");
        // 12.5 is not rounded or cut to 12: remote_uid is passed over and ' 30 ' from peer_uid is
        // trimmed and read as 30.
        QTest::newRow("uid as text; a fraction is skipped")
            << QByteArray("{'uid':'12','remote_uid':12.5,'peer_uid':' 30 '}") << true << false
            << QByteArray("{'localUid':12,'remoteUid':30}");
        QTest::newRow("uid 12.5 moves to the next key")
            << QByteArray("{'uid':12.5,'local_uid':7}") << true << false << QByteArray("{'localUid':7}");
        // Blank text gives no conversation at all, which describe shows as null rather than as an
        // empty string.
        QTest::newRow("conversation absent when empty")
            << QByteArray("{'conversation_id':'  '}") << true << false << QByteArray("{'conversationId':null}");
        // All three values stand under alternative key names here, and the conversation id 4 is
        // found one level down in data and becomes the text '4'.
        QTest::newRow("connection data needs channel, token and app id")
            << QByteArray("{'channel_name':'c','agora_token':'t','appId':'a','data':{'conversation_id':4}}") << true
            << false << QByteArray("{'hasConnectionData':true,'conversationId':'4'}");
        // Channel and token are present, so the blank app id alone makes the answer false.
        QTest::newRow("a blank app id is no connection data")
            << QByteArray("{'channel':'c','token':'t','app_id':' '}") << true << false
            << QByteArray("{'hasConnectionData':false}");
    }
    void readsASession()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, outgoing);
        QFETCH(bool, videoDefault);
        QFETCH(QByteArray, expected);
        // The row's flag picks the direction, which decides whether the caller or the recipient
        // keys describe the remote side.
        const ChatCallSession session = ChatCallSession::fromJson(
            parse(json), outgoing ? ChatCallDirection::outgoing : ChatCallDirection::incoming, videoDefault);
        // describe returns every field while a row states only some, so plain equality of the two
        // objects would not do here.
        CHAT_COMPARE_FIELDS(describe(session), parse(expected));
    }

    // The rows follow the order of the search: first the status texts, then the flags, then the
    // fallback, and unknown when none of them gives an answer.
    void readsTheStatus_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("fallback"); // empty: none
        QTest::addColumn<QString>("expected");

        // Each pair is the text sent and the status name expected. Several spellings share one
        // status: 'no_answer' and 'unanswered' both mean missed.
        const QList<QPair<QString, QString>> texts{{"pending", "pending"}, {"waiting", "pending"},
            {"ringing", "ringing"}, {"answered", "answered"}, {"declined", "declined"}, {"rejected", "declined"},
            {"canceled", "canceled"}, {"cancelled", "canceled"}, {"missed", "missed"}, {"no_answer", "missed"},
            {"unanswered", "missed"}, {"ended", "ended"}, {"finished", "ended"}, {"call_ended", "ended"},
            {"timeout", "timeout"}, {"time_out", "timeout"}, {"failed", "failed"}, {"error", "failed"}};
        for (const auto &[text, status] : texts)
            QTest::newRow(qPrintable(text)) << QByteArray("{'status':'" + text.toUtf8() + "'}") << "" << status;
        // Only whole texts count: nothing is read from a part of a word.
        QTest::newRow("suspended is no status") << QByteArray("{'status':'suspended'}") << ""
                                                << "unknown";
        // The fallback is what shows here: the text is not cut down to 'answered', so ringing is
        // returned.
        QTest::newRow("answered_elsewhere is no status") << QByteArray("{'status':'answered_elsewhere'}") << "ringing"
                                                         << "ringing";
        QTest::newRow("trimmed, any case") << QByteArray("{'status':'  Declined '}") << ""
                                           << "declined";
        // A blank status does not end the search; the next key is read.
        QTest::newRow("call_status after status") << QByteArray("{'status':' ','call_status':'ended'}") << ""
                                                  << "ended";
        QTest::newRow("response last") << QByteArray("{'response':'missed'}") << ""
                                       << "missed";
        QTest::newRow("missed flag as yes") << QByteArray("{'status':'','missed':'yes'}") << ""
                                            << "missed";
        QTest::newRow("either missed flag") << QByteArray("{'is_missed_call':false,'missed':true}") << ""
                                            << "missed";
        QTest::newRow("answered flag as 1") << QByteArray("{'answered':1}") << ""
                                            << "answered";
        // With both flags set, the order of the checks decides, not the order in the payload:
        // answered is looked at before declined.
        QTest::newRow("answered flag before declined") << QByteArray("{'declined':'true','answered':'yes'}") << ""
                                                       << "answered";
        // 'time out' with a space is not the known 'time_out', so it yields no status and the
        // declined flag is used.
        QTest::newRow("an unknown text falls to the flags") << QByteArray("{'status':'time out','declined':true}") << ""
                                                            << "declined";
        QTest::newRow("empty map") << QByteArray("{}") << ""
                                   << "unknown";
        QTest::newRow("empty map, fallback") << QByteArray("{}") << "ringing"
                                             << "ringing";
    }
    void readsTheStatus()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, fallback);
        QFETCH(QString, expected);
        std::optional<ChatCallSignalStatus> fallbackStatus;
        // Only "ringing" is translated; any other text in the fallback column counts as no
        // fallback. A row that needs another one has to extend this step.
        if (fallback == QLatin1String("ringing"))
            fallbackStatus = ChatCallSignalStatus::ringing;
        // Comparing names rather than enum values makes a failed row print readable statuses.
        QCOMPARE(chatCallSignalStatusName(parseChatCallSignalStatus(parse(json), fallbackStatus)), expected);
    }

    void theScalarReaders()
    {
        // One map serves all the checks below: null, a padded zero, an unreadable word, 'On', a
        // number and blank text.
        const QJsonObject map = parse("{'a':null,'b':' 0 ','c':'maybe','d':'On','e':5,'f':'  '}");
        // The default is true, so the false must come from 'b': the missing key, the null and
        // 'maybe' are each passed over before ' 0 ' is read.
        QCOMPARE(readCallBool(map, {"missing", "a", "c", "b"}, true), false);
        QCOMPARE(readCallBool(map, {"c", "d"}, true), true); // neither reads: the default
        // The same unreadable value without a stated default gives false.
        QCOMPARE(readCallBool(map, {"c"}), false);
        // Null and blank text are skipped, and the number 5 comes back as text.
        QCOMPARE(readCallString(map, {"a", "f", "e"}), QStringLiteral("5"));
        QCOMPARE(readCallString(map, {"a", "f"}), QString());
        // ' 0 ' is a real value: the optional holds 0, unlike the empty one in the next check.
        QCOMPARE(readCallInt(map, {"c", "b"}), std::optional<qint64>(0));
        QCOMPARE(readCallInt(map, {"a", "f"}), std::nullopt);
    }

    // The rows mark what is enough to treat a map as a call: a usable id or token, or an object
    // describing a party.
    void recognisesACallPayload_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("expected");
        QTest::newRow("call id") << QByteArray("{'call_id':5}") << true;
        QTest::newRow("token only") << QByteArray("{'rtc_token':' t '}") << true;
        // The text 'NULL' and an empty room count as missing, so neither key makes this a call.
        QTest::newRow("null id") << QByteArray("{'call_id':'NULL','room':''}") << false;
        // The object's presence is enough, even with nothing in it.
        QTest::newRow("caller object") << QByteArray("{'caller':{}}") << true;
        // A party must be an object: a text and an array under the same keys do not count.
        QTest::newRow("caller text") << QByteArray("{'caller':'x','counterparty':[1]}") << false;
        // A status alone is not enough, since it names no call.
        QTest::newRow("nothing") << QByteArray("{'status':'ringing'}") << false;
    }
    void recognisesACallPayload()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, expected);
        QCOMPARE(isChatCallPayload(parse(json)), expected);
    }

    void settingsAndCopies()
    {
        // Both places hold an app id under different key names; the 'b' from config wins over the
        // 'a' from data.
        QCOMPARE(ChatCallSettings::fromJson(parse("{'data':{'app_id':'a'},'config':{'agoraAppId':'b'}}")).agoraAppId(),
            QStringLiteral("b"));
        QVERIFY(!ChatCallSettings::fromJson(parse("{'agora_app_id':'  '}")).hasAppId());

        const ChatCallSession session = ChatCallSession::fromJson(
            parse("{'call_id':1,'conversation_id':3,'uid':4,'channel':'c'}"), ChatCallDirection::incoming);
        // A copy never clears a field it is not given.
        ChatCallSession::Changes changes;
        // Only the channel is set, so every other field of the copy has to come from the source
        // session.
        changes.channel = QStringLiteral("d");
        const ChatCallSession copy = session.copyWith(changes);
        QCOMPARE(copy.channel(), QStringLiteral("d"));
        QCOMPARE(copy.conversationId(), std::optional<QString>(QStringLiteral("3")));
        QCOMPARE(copy.localUid(), std::optional<qint64>(4));
        QCOMPARE(copy.direction(), ChatCallDirection::incoming);
        // The raw payload is carried over unchanged: it still says channel 'c' although channel()
        // now answers 'd'.
        QCOMPARE(copy.raw(), session.raw());
    }
};

// The class has Q_OBJECT in a source file, so its moc output is included below, after the class is
// defined.
PARLOHAUS_TEST(CallPayloadTest)
#include "CallPayloadTest.moc"
