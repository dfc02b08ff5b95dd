/*
 * Turns call operations into requests, and their answers into sessions, settings or history.
 * Placing, answering and ending a call choose their road when they start, through nativeRelay().
 * After a socket start or answer the session comes from a separate state read, while on the HTTP
 * road it comes from the answer itself. The client pointer is copied into each coroutine before
 * the first await and checked by require(), so a client that went away becomes an AppException
 * instead of a null access. Nothing is stored between operations: the caller keeps the call id and
 * the token and passes them in.
 */
#include "calls/CallSignalling.h"

#include "calls/CallPayload.h"
#include "chat/model/JsonRead.h"
#include "chat/realtime/RealtimeClient.h"
#include "core/ApiConfig.h"
#include "core/AppException.h"
#include "i18n/AppTranslations.h"

const QString CallSignalling::noRecipientText = QStringLiteral("No recipient user was selected for this call.");

namespace {

const QString kInvalidAnswer = QStringLiteral("The server returned an invalid chat response.");
const QString kStatePath = QStringLiteral("/chat/calls/state");

// Asked again for later requests of the same operation, because the client may be destroyed while
// a co_await is pending. The raw pointer it returns holds only until the next suspension.
ChatApiClient *require(const QPointer<ChatApiClient> &client)
{
    if (!client)
        throw AppException(RealtimeClient::sessionChangedText);
    return client.data();
}

// The road of a signalling operation, fixed when it starts.
ChatRealtimeRelay *nativeRelay(ChatApiClient *client)
{
    // Null sends the operation over HTTP. The relay pointer is used for one call right after this
    // test, before anything suspends.
    return client->nativeRoadOpen() ? client->realtimeRelay() : nullptr;
}

// "data" of an answer: an empty object when missing; any other kind than an
// object fails the operation.
QJsonObject dataOf(const QJsonObject &envelope)
{
    const QJsonValue data = envelope.value(QStringLiteral("data"));
    // Missing data and an object without members look the same to the callers, which is how
    // fetchCallState() comes to answer nullopt for both.
    if (!JsonRead::isPresent(data))
        return QJsonObject();
    if (!data.isObject())
        throw AppException(kInvalidAnswer);
    return data.toObject();
}

// The state read after a socket start or answer: its "data" must be an object.
QCoro::Task<QJsonObject> readStateAfterEvent(QPointer<ChatApiClient> client, QString callId, QString token)
{
    const ChatApiClient::Query query{{QStringLiteral("call_id"), callId}};
    const QJsonObject envelope = co_await require(client)->request(kStatePath, token, std::nullopt, query);
    const QJsonValue data = envelope.value(QStringLiteral("data"));
    // By now the event has gone out, so an answer without an object is reported as unconfirmed and
    // not as invalid. Unlike in dataOf(), missing data fails here too.
    if (!data.isObject())
        throw AppException(RealtimeClient::callUnconfirmedText);
    co_return data.toObject();
}

} // namespace

QJsonValue CallSignalling::numericIfPossible(const QString &id)
{
    // Trimmed before parsing, so " 42 " gives the number 42 and " ab7 " gives the text "ab7".
    const QString trimmed = id.trimmed();
    if (const auto number = JsonRead::parseDecimalInteger(trimmed))
        return QJsonValue(*number);
    return QJsonValue(trimmed);
}

QJsonObject CallSignalling::startBody(
    const std::optional<QString> &conversationId, bool isVideo, const QString &recipient)
{
    // A video call to "42" in conversation "abc" gives is_video_call true, is_audio_call false,
    // type "video", to_user_id 42 as a number and conversation_id "abc" as text.
    const QString to = recipient.trimmed();
    if (to.isEmpty())
        throw AppException(noRecipientText);
    QJsonObject body;
    body.insert(QStringLiteral("is_video_call"), isVideo);
    body.insert(QStringLiteral("is_audio_call"), !isVideo);
    body.insert(QStringLiteral("type"), isVideo ? QStringLiteral("video") : QStringLiteral("audio"));
    body.insert(QStringLiteral("to_user_id"), numericIfPossible(to));
    const QString conversation = conversationId.value_or(QString()).trimmed();
    // A blank conversation leaves the key out altogether instead of sending an empty id.
    if (!conversation.isEmpty())
        body.insert(QStringLiteral("conversation_id"), numericIfPossible(conversation));
    return body;
}

QCoro::Task<ChatCallSession> CallSignalling::startCall(
    std::optional<QString> conversationId, bool isVideo, QString recipientUserId, QString token) const
{
    // Copied before the first await: the CallSignalling object may be gone when the coroutine
    // resumes, so nothing below reads a member.
    const QPointer<ChatApiClient> client = m_client;
    // Built before the road is chosen: a blank recipient throws before anything is sent, and the
    // socket arguments take their id and type from the same body.
    const QJsonObject body = startBody(conversationId, isVideo, recipientUserId);
    if (ChatRealtimeRelay *relay = nativeRelay(require(client))) {
        QJsonObject args;
        args.insert(QStringLiteral("id"), body.value(QStringLiteral("to_user_id")));
        args.insert(QStringLiteral("type"), body.value(QStringLiteral("type")));
        const QJsonObject ack = co_await relay->call(QStringLiteral("event_client_create_call"), args, token);
        const QString status = JsonRead::text(ack, u"status");
        // Either side being busy ends the start here and must not reach the HTTP start below.
        if (status == QLatin1String("recipient_busy") || status == QLatin1String("caller_busy"))
            throw AppException(translate(QStringLiteral("desktop_call_busy")));
        // Only recipient_offline leaves this block and goes on to the HTTP start with the same
        // body. Any other status, an empty one included, has to bring a call id; falling through
        // without one could place the call a second time.
        if (status != QLatin1String("recipient_offline")) {
            const QString callId = readCallString(ack, {QStringLiteral("call_id")});
            if (callId.isEmpty())
                throw AppException(RealtimeClient::callUnconfirmedText);
            const QJsonObject data = co_await readStateAfterEvent(client, callId, token);
            co_return ChatCallSession::fromJson(data, ChatCallDirection::outgoing, isVideo);
        }
    }
    const QJsonObject envelope
        = co_await require(client)->postJson(QUrl(endpointUrl(QStringLiteral("chatCallStart"))), body, token);
    co_return ChatCallSession::fromJson(
        dataOf(envelope), ChatCallDirection::outgoing, isVideo, ChatCallSignalStatus::ringing);
}

QCoro::Task<ChatCallSession> CallSignalling::answerCall(QString callId, bool isVideo, QString token) const
{
    const QPointer<ChatApiClient> client = m_client;
    if (ChatRealtimeRelay *relay = nativeRelay(require(client))) {
        QJsonObject args;
        args.insert(QStringLiteral("id"), numericIfPossible(callId));
        // The returned object is dropped: only an exception from the relay stops the operation
        // here, and the session comes from the state read that follows.
        co_await relay->call(QStringLiteral("event_client_answer_call"), args, token);
        const QJsonObject data = co_await readStateAfterEvent(client, callId.trimmed(), token);
        co_return ChatCallSession::fromJson(data, ChatCallDirection::incoming, isVideo, ChatCallSignalStatus::answered);
    }
    QJsonObject body;
    body.insert(QStringLiteral("call_id"), numericIfPossible(callId));
    body.insert(QStringLiteral("is_video_call"), isVideo);
    const QJsonObject envelope
        = co_await require(client)->postJson(QUrl(endpointUrl(QStringLiteral("chatCallAnswer"))), body, token);
    co_return ChatCallSession::fromJson(
        dataOf(envelope), ChatCallDirection::incoming, isVideo, ChatCallSignalStatus::answered);
}

QCoro::Task<void> CallSignalling::endWith(Ending ending, QString callId, QString token) const
{
    // Both tables are indexed by Ending, so their order must stay cancel, decline, end: decline is
    // 1 and picks event_client_decline_call or chatCallDecline. A new enumerator needs an entry in
    // each.
    static const QString events[] = {QStringLiteral("event_client_cancel_call"),
        QStringLiteral("event_client_decline_call"), QStringLiteral("event_client_end_call")};
    static const QString endpoints[]
        = {QStringLiteral("chatCallCancel"), QStringLiteral("chatCallDecline"), QStringLiteral("chatCallEnd")};
    const QPointer<ChatApiClient> client = m_client;
    const int which = int(ending);
    if (ChatRealtimeRelay *relay = nativeRelay(require(client))) {
        QJsonObject args;
        args.insert(QStringLiteral("id"), numericIfPossible(callId));
        co_await relay->call(events[which], args, token);
        // Without this return the ending would be sent once more over HTTP.
        co_return;
    }
    QJsonObject body;
    body.insert(QStringLiteral("call_id"), numericIfPossible(callId));
    co_await require(client)->postJson(QUrl(endpointUrl(endpoints[which])), body, token);
}

QCoro::Task<void> CallSignalling::cancelCall(QString callId, QString token) const
{
    // Not a coroutine itself: it hands on the task of endWith(), whose frame owns the moved
    // strings. The same goes for the other two endings.
    return endWith(Ending::cancel, std::move(callId), std::move(token));
}

QCoro::Task<void> CallSignalling::declineCall(QString callId, QString token) const
{
    return endWith(Ending::decline, std::move(callId), std::move(token));
}

QCoro::Task<void> CallSignalling::endCall(QString callId, QString token) const
{
    return endWith(Ending::end, std::move(callId), std::move(token));
}

QCoro::Task<ChatCallSettings> CallSignalling::fetchCallSettings(QString token) const
{
    const QPointer<ChatApiClient> client = m_client;
    const QJsonObject envelope
        = co_await require(client)->getJson(QUrl(endpointUrl(QStringLiteral("chatCallSettings"))), token);
    co_return ChatCallSettings::fromJson(dataOf(envelope));
}

QCoro::Task<QString> CallSignalling::fetchCallToken(QString callId, QString token) const
{
    const QPointer<ChatApiClient> client = m_client;
    QJsonObject body;
    body.insert(QStringLiteral("call_id"), callId.trimmed());
    const QJsonObject envelope = co_await require(client)->request(QStringLiteral("/chat/calls/token"), token, body);
    // Missing data reads as an empty object and so gives an empty token, which the caller has to
    // check for; data of another kind throws.
    co_return JsonRead::text(dataOf(envelope), u"token");
}

QCoro::Task<std::optional<ChatCallSession>> CallSignalling::fetchCallState(
    QString callId, ChatCallDirection direction, bool isVideo, QString token) const
{
    const QPointer<ChatApiClient> client = m_client;
    const ChatApiClient::Query query{{QStringLiteral("call_id"), callId.trimmed()}};
    // Only the site's capability picks the address, not whether the socket is up now.
    const ChatRealtimeRelay *relay = require(client)->realtimeRelay();
    QJsonObject envelope;
    // Nothing suspends between the require() above and the request in either branch, so client can
    // be used directly here.
    if (relay && relay->hasNativeCapability()) {
        envelope = co_await client->request(kStatePath, token, std::nullopt, query);
    } else {
        const QUrl url = ChatApiClient::endpointQueryUrl(QStringLiteral("chatCallCheckResponse"), query);
        envelope = co_await client->getJson(url, token);
    }
    const QJsonObject data = dataOf(envelope);
    if (data.isEmpty())
        co_return std::nullopt;
    co_return ChatCallSession::fromJson(data, direction, isVideo);
}

QCoro::Task<std::optional<ChatCallSession>> CallSignalling::fetchIncomingCall(QString token) const
{
    const QPointer<ChatApiClient> client = m_client;
    const QJsonObject envelope
        = co_await require(client)->getJson(QUrl(endpointUrl(QStringLiteral("chatCallCheckNew"))), token);
    const QJsonObject data = dataOf(envelope);
    // An answer that is not a call payload is the normal case of nobody calling, not a failure.
    if (!isChatCallPayload(data))
        co_return std::nullopt;
    const ChatCallSession session
        = ChatCallSession::fromJson(data, ChatCallDirection::incoming, false, ChatCallSignalStatus::ringing);
    // Without an id the call could be neither answered nor declined, so it counts as none.
    if (session.callId().trimmed().isEmpty())
        co_return std::nullopt;
    co_return session;
}

QCoro::Task<QList<ChatCallHistoryEntry>> CallSignalling::fetchCallHistory(QString token) const
{
    const QPointer<ChatApiClient> client = m_client;
    const QJsonObject envelope
        = co_await require(client)->getJson(QUrl(endpointUrl(QStringLiteral("chatCalls"))), token);
    // Missing data reaches readCallHistory() as an empty object and not as an error.
    co_return readCallHistory(dataOf(envelope));
}

QCoro::Task<void> CallSignalling::postCallUpdate(QString callId, QString token) const
{
    const QPointer<ChatApiClient> client = m_client;
    QJsonObject body;
    body.insert(QStringLiteral("call_id"), callId.trimmed());
    // The answer is dropped, but awaiting it lets an exception from the request reach the caller.
    co_await require(client)->request(QStringLiteral("/chat/calls/update"), token, body);
}
