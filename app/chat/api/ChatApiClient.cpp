/*
 * Builds the chat requests, sends them and reads the answers into model types. Reads and uploads
 * go over HTTP through the ApiTransport. Sending, deleting and reacting, and some of the named
 * actions, take the realtime relay when it is ready and HTTP otherwise. The road is chosen anew
 * for each call, and the body is shaped to suit it. Most read methods follow one path: collect
 * query pairs, build the endpoint URL, await the envelope and hand it or its "data" to a model's
 * reader. Bad input throws AppException before anything is sent.
 */
#include "chat/api/ChatApiClient.h"

#include "chat/model/JsonRead.h"
#include "core/ApiConfig.h"
#include "core/ApiTransport.h"
#include "core/AppException.h"

#include <QJsonDocument>

using namespace JsonRead;

namespace {

const QString kEnterMessage = QStringLiteral("Please enter a message first.");
const QString kNoTarget = QStringLiteral("No target conversation was selected.");
const QString kNoConversation = QStringLiteral("No conversation was selected.");

// The envelope's "data" when it is an object, else an empty object.
QJsonObject dataOf(const QJsonObject &envelope)
{
    return envelope.value(QStringLiteral("data")).toObject();
}

// Surrounding blanks are allowed, so " 42 " reads as 42. Text that is not a number gives none, and
// each caller decides whether that means null, text or a refusal.
std::optional<qint64> parseId(const QString &id)
{
    return parseDecimalInteger(QStringView(id).trimmed());
}

// The id as a JSON integer, or null when it is not a number.
QJsonValue integerOrNull(const QString &id)
{
    const auto number = parseId(id);
    return number ? QJsonValue(*number) : QJsonValue(QJsonValue::Null);
}

// The id as a JSON integer, or the given text when it is not a number.
QJsonValue integerOrText(const QString &id, const QString &fallback)
{
    const auto number = parseId(id);
    return number ? QJsonValue(*number) : QJsonValue(fallback);
}

// A blank value leaves the key out of the query altogether instead of sending it empty.
void addTrimmed(ChatApiClient::Query &query, const QString &key, const QString &value)
{
    const QString trimmed = value.trimmed();
    if (!trimmed.isEmpty())
        query.append({key, trimmed});
}

// One JSON value written out (an array of one element, without its brackets).
QByteArray jsonText(const QJsonValue &value)
{
    // QJsonDocument takes an array or an object at its top level, so a lone value is wrapped
    // first. The text "a" is written as ["a"], five characters, and the middle three are the
    // quoted value. The compact form matters: the indented one would put line breaks inside the
    // brackets.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// A JSON object written out with its keys in the given order.
QByteArray orderedJson(const QList<QPair<QString, QJsonValue>> &entries)
{
    // QJsonObject sorts its keys, so a body whose key order must hold is put together by hand.
    // Keys and values both pass through jsonText(), which does the quoting and escaping.
    QByteArray out = "{";
    for (const auto &[key, value] : entries) {
        // The opening brace is already there, so a size above one means an entry has been written
        // and a comma is due.
        if (out.size() > 1)
            out += ',';
        out += jsonText(key) + ':' + jsonText(value);
    }
    return out + '}';
}

// The answer's "message" in its text form when it holds one, else the fallback.
QString messageOr(const QJsonObject &envelope, const QString &fallback)
{
    // Just a missing or null message is replaced; an empty text counts as an answer and is
    // returned.
    const QJsonValue message = envelope.value(u"message");
    return message.isUndefined() || message.isNull() ? fallback : textForm(message);
}

// A positive id from a text, or 0.
qint64 positiveIdOf(const QString &id)
{
    // Zero stands for "no usable id": text that is not a number, 0 and negative numbers all end
    // there, so callers need one test.
    const qint64 value = parseId(id).value_or(0);
    return value > 0 ? value : 0;
}

// An offset of 0 is sent as "0"; leaving the key out takes an empty optional.
void addOffset(ChatApiClient::Query &query, const std::optional<qint64> &offset)
{
    if (offset)
        query.append({QStringLiteral("offset"), QString::number(*offset)});
}

} // namespace

ChatApiClient::ChatApiClient(QObject *parent)
    : QObject(parent), m_transport(new ApiTransport(ApiClientProfile::chat(), this))
{
    // The relay is looked up at each receipt, not captured, so one set later is used and one that
    // has been destroyed is skipped.
    m_transport->setReceiptRelay([this](const QJsonObject &envelope, const QString &token) {
        if (ChatRealtimeRelay *relay = realtimeRelay())
            relay->relayReceipt(envelope, token);
    });
}

ChatApiClient::~ChatApiClient() = default;

void ChatApiClient::setRealtimeRelay(ChatRealtimeRelay *relay)
{
    // Kept in two forms: the interface pointer for calls, and a guarded QObject pointer that turns
    // null when the relay is destroyed. A relay that is not a QObject cannot be watched this way,
    // so its owner must clear it here before deleting it.
    m_relay = relay;
    m_relayObject = dynamic_cast<QObject *>(relay);
    // Remembers whether the guard means anything. A null guard alone could stand for a destroyed
    // relay or for one that was not a QObject in the first place.
    m_relayIsObject = !m_relayObject.isNull();
}

// Gives null for a watched relay that has been destroyed, where the plain pointer would dangle.
// Use this instead of m_relay.
ChatRealtimeRelay *ChatApiClient::realtimeRelay() const
{
    if (m_relayIsObject && m_relayObject.isNull())
        return nullptr;
    return m_relay;
}

// Callers that get true go on to use realtimeRelay() without a null check, so no co_await may come
// between this test and that use.
bool ChatApiClient::nativeRoadOpen() const
{
    const ChatRealtimeRelay *relay = realtimeRelay();
    return relay && relay->isReadyForNativeActions();
}

QString ChatApiClient::endpointWithId(const QString &endpointKey, const QString &id)
{
    // Trimmed before the dot check, so that " .. " is caught as well.
    const QString trimmed = id.trimmed();
    // A bare dot segment would still step out of the path after encoding.
    if (trimmed == QLatin1String(".") || trimmed == QLatin1String(".."))
        throw AppException(QStringLiteral("Invalid API path."));
    return joinUrlPath(endpointUrl(endpointKey), encodePathSegment(trimmed));
}

// Without pairs the endpoint's URL is returned as it is. With pairs, they replace any query the
// endpoint text already had, and they keep their order.
QUrl ChatApiClient::endpointQueryUrl(const QString &endpointKey, const Query &query)
{
    QUrl url(endpointUrl(endpointKey));
    if (!query.isEmpty()) {
        QByteArray encoded;
        for (const auto &[key, value] : query) {
            if (!encoded.isEmpty())
                encoded += '&';
            // Encoded by hand so that separators inside a value cannot be taken for the query's
            // own: "a&b" becomes "a%26b" and "+" becomes "%2B".
            encoded += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
        }
        // The text is already encoded and plain ASCII, so strict mode takes it without the
        // corrections that tolerant parsing would make.
        url.setQuery(QString::fromLatin1(encoded), QUrl::StrictMode);
    }
    return url;
}

// ---- transport half ---------------------------------------------------------

QCoro::Task<QJsonObject> ChatApiClient::request(
    QString path, std::optional<QString> token, std::optional<QJsonObject> body, std::optional<Query> query)
{
    // Here and below, arguments are taken by value because a coroutine can outlive the caller's
    // variables once it suspends.
    co_return co_await m_transport->request(path, token, body, query);
}

QCoro::Task<QJsonObject> ChatApiClient::getJson(QUrl url, std::optional<QString> token)
{
    co_return co_await m_transport->getJson(url, token);
}

QCoro::Task<QJsonObject> ChatApiClient::postJson(QUrl url, QJsonObject body, std::optional<QString> token)
{
    co_return co_await m_transport->postJson(url, body, token);
}

QCoro::Task<QJsonObject> ChatApiClient::deleteJson(QUrl url, std::optional<QString> token)
{
    co_return co_await m_transport->deleteJson(url, token);
}

QCoro::Task<UploadResult> ChatApiClient::uploadFile(
    QUrl url, QString localPath, std::optional<QString> token, UploadProgress progress)
{
    // The transport's result goes straight to the reader, without the dataOf() step that the JSON
    // calls use.
    const QJsonObject data = co_await m_transport->uploadFile(url, localPath, token, std::move(progress));
    co_return UploadResult::fromJson(data);
}

// ---- reads ------------------------------------------------------------------

QCoro::Task<ConversationPage> ChatApiClient::fetchConversations(
    QString query, QString token, std::optional<qint64> offset)
{
    // Trimmed before the choice of endpoint, so a query of blanks lists all conversations through
    // "chatConversations" and sends no query key, while " team " goes to the search endpoint as
    // "team".
    const QString trimmed = query.trimmed();
    Query params;
    addTrimmed(params, QStringLiteral("query"), trimmed);
    addOffset(params, offset);
    const QString key
        = trimmed.isEmpty() ? QStringLiteral("chatConversations") : QStringLiteral("chatConversationsSearch");
    const QJsonObject envelope = co_await getJson(endpointQueryUrl(key, params), token);
    // The reader gets the whole envelope here, not its "data" as in fetchSharedMedia().
    co_return ConversationPage::fromAnswer(envelope);
}

// Either id may be blank and is then left out. An answer without a conversation object gives an
// empty result, not an error; failures of the request itself still throw.
QCoro::Task<std::optional<ConversationThread>> ChatApiClient::fetchConversation(
    QString conversationId, QString token, QString userId)
{
    Query params;
    addTrimmed(params, QStringLiteral("conversation_id"), conversationId);
    addTrimmed(params, QStringLiteral("user_id"), userId);
    const QJsonObject envelope = co_await getJson(endpointQueryUrl(QStringLiteral("chatConversation"), params), token);
    const QJsonValue conversation = dataOf(envelope).value(QStringLiteral("conversation"));
    if (!conversation.isObject())
        co_return std::nullopt;
    co_return ConversationThread::fromJson(conversation.toObject());
}

QCoro::Task<ContactPage> ChatApiClient::fetchContacts(QString token, std::optional<qint64> offset, QString query)
{
    Query params;
    addTrimmed(params, QStringLiteral("query"), query);
    addOffset(params, offset);
    const QJsonObject envelope = co_await getJson(endpointQueryUrl(QStringLiteral("chatContacts"), params), token);
    co_return ContactPage::fromAnswer(envelope);
}

QCoro::Task<MessagePage> ChatApiClient::fetchMessages(
    QString conversationId, QString token, std::optional<qint64> offset, QString lastMessageId)
{
    // The conversation id is sent as given, even when blank; the offset and the last message id
    // are sent only when they hold something.
    Query params{{QStringLiteral("conversation_id"), conversationId}};
    addOffset(params, offset);
    addTrimmed(params, QStringLiteral("last_message_id"), lastMessageId);
    const QJsonObject envelope = co_await getJson(endpointQueryUrl(QStringLiteral("chatMessages"), params), token);
    co_return MessagePage::fromAnswer(envelope);
}

QCoro::Task<MessageChanges> ChatApiClient::fetchMessageChanges(
    qint64 afterEventId, QString conversationId, QString token)
{
    Query params{{QStringLiteral("conversation_id"), conversationId}};
    // Zero or a negative event id leaves the key out, so the request carries no starting point.
    if (afterEventId > 0)
        params.append({QStringLiteral("after_event_id"), QString::number(afterEventId)});
    const QJsonObject envelope
        = co_await getJson(endpointQueryUrl(QStringLiteral("chatMessagesChanges"), params), token);
    co_return MessageChanges::fromJson(envelope);
}

QCoro::Task<SharedMediaPage> ChatApiClient::fetchSharedMedia(
    QString conversationId, int limit, QString token, QString category, std::optional<qint64> offset)
{
    Query params{{QStringLiteral("conversation_id"), conversationId}};
    addTrimmed(params, QStringLiteral("category"), category);
    addOffset(params, offset);
    // A limit of zero or less is not sent, which leaves the page size to the server.
    if (limit > 0)
        params.append({QStringLiteral("limit"), QString::number(limit)});
    const QJsonObject envelope = co_await getJson(endpointQueryUrl(QStringLiteral("chatShared"), params), token);
    co_return SharedMediaPage::fromJson(dataOf(envelope));
}

QCoro::Task<StickerCatalog> ChatApiClient::fetchStickerPacks(QString token)
{
    const QJsonObject envelope = co_await getJson(QUrl(endpointUrl(QStringLiteral("chatStickers"))), token);
    co_return StickerCatalog::fromJson(dataOf(envelope));
}

QCoro::Task<QList<ReactionType>> ChatApiClient::fetchReactionTypes(QString token)
{
    const QJsonObject envelope = co_await getJson(QUrl(endpointUrl(QStringLiteral("chatReactionTypes"))), token);
    co_return offeredReactionTypes(readReactionTypes(dataOf(envelope)));
}

QCoro::Task<std::optional<ChatMessage>> ChatApiClient::fetchMessage(
    QString token, QString conversationId, QString messageId)
{
    Query params;
    params.append({QStringLiteral("conversation_id"), conversationId});
    params.append({QStringLiteral("message_id"), messageId});
    // Goes by a fixed path through request() instead of an endpoint key; the query is passed
    // separately and there is no body.
    const QJsonObject envelope
        = co_await request(QStringLiteral("/chat/native/message"), token, std::nullopt, std::move(params));
    const QJsonValue data = envelope.value(QStringLiteral("data"));
    // Both levels must be objects. If "data" or the "message" inside it is anything else, the
    // caller gets an empty result instead of a message with blank fields.
    if (!data.isObject())
        co_return std::nullopt;
    const QJsonValue message = data.toObject().value(QStringLiteral("message"));
    if (!message.isObject())
        co_return std::nullopt;
    co_return ChatMessage::fromJson(message.toObject());
}

QCoro::Task<QList<ChatCallHistoryEntry>> ChatApiClient::fetchCallHistory(QString token)
{
    const QJsonObject envelope = co_await getJson(QUrl(endpointUrl(QStringLiteral("chatCalls"))), token);
    co_return readCallHistory(dataOf(envelope));
}

// ---- changes ----------------------------------------------------------------

QJsonObject ChatApiClient::buildSendBody(
    const QString &conversationId, const QString &userId, const OutgoingMessage &message)
{
    const QString text = message.text.trimmed();
    // A message may go without text if it carries at least one attachment, sticker or GIF. A reply
    // id is not counted, so a reply with nothing else in it is refused.
    const bool hasPayload = !message.photo.trimmed().isEmpty() || !message.video.trimmed().isEmpty()
        || !message.voiceNote.trimmed().isEmpty() || message.stickerId > 0 || !message.sticker.trimmed().isEmpty()
        || message.file.has_value() || !message.photos.isEmpty() || !message.videos.isEmpty()
        || !message.files.isEmpty() || !message.gif.isEmpty();
    if (text.isEmpty() && !hasPayload)
        throw AppException(kEnterMessage);

    // From here on just the fields that hold something are written; an absent key means the
    // message has no such part.
    QJsonObject body;
    if (!text.isEmpty())
        body.insert(QStringLiteral("message"), text);
    const auto addTrimmedText = [&body](const QString &key, const QString &value) {
        if (!value.trimmed().isEmpty())
            body.insert(key, value.trimmed());
    };
    addTrimmedText(QStringLiteral("photo"), message.photo);
    addTrimmedText(QStringLiteral("video"), message.video);
    addTrimmedText(QStringLiteral("voice_note"), message.voiceNote);
    if (message.stickerId > 0)
        body.insert(QStringLiteral("sticker_id"), message.stickerId);
    addTrimmedText(QStringLiteral("sticker"), message.sticker);
    if (message.file)
        body.insert(QStringLiteral("file"), attachmentToJson(*message.file));
    if (message.replyToMessageId)
        body.insert(QStringLiteral("reply_to_message_id"), *message.replyToMessageId);
    if (!message.photos.isEmpty())
        body.insert(QStringLiteral("photos"), message.photos);
    if (!message.videos.isEmpty())
        body.insert(QStringLiteral("videos"), message.videos);
    if (!message.files.isEmpty())
        body.insert(QStringLiteral("files"), message.files);
    if (!message.gif.isEmpty())
        body.insert(QStringLiteral("gif"), message.gif);

    // The conversation wins when both ids are given; the user id is used for a message without a
    // conversation. A numeric id is sent as a JSON integer, so "42" becomes 42, and other text
    // stays text.
    if (!conversationId.trimmed().isEmpty()) {
        body.insert(QStringLiteral("conversation_id"), integerOrText(conversationId, conversationId));
    } else if (!userId.trimmed().isEmpty()) {
        body.insert(QStringLiteral("recipients"), QJsonArray{integerOrText(userId, userId.trimmed())});
    } else {
        // Reached after the content check, so an empty message without a target is reported as
        // empty.
        throw AppException(kNoTarget);
    }
    return body;
}

QCoro::Task<SendMessageResult> ChatApiClient::sendMessage(
    QString conversationId, QString userId, QString token, OutgoingMessage message)
{
    // Built before the road is chosen, so both roads send the same body and refuse the same input.
    const QJsonObject body = buildSendBody(conversationId, userId, message);
    if (!nativeRoadOpen()) {
        const QJsonObject envelope = co_await postJson(QUrl(endpointUrl(QStringLiteral("chatMessage"))), body, token);
        co_return SendMessageResult::fromJson(dataOf(envelope));
    }
    // A failed relay send ends in its error. It is not repeated over HTTP, where the message could
    // arrive a second time.
    const NativeSendAnswer sent = co_await realtimeRelay()->sendNativeMessage(body, token);
    const SendMessageResult result = SendMessageResult::fromJson(dataOf(sent.answer));
    // An error from the finalizing step travels inside the result instead of being thrown, so the
    // caller still receives the answer for the message that was sent.
    co_return sent.finalizeError ? result.withFinalizeError(*sent.finalizeError) : result;
}

QCoro::Task<ChatMessage> ChatApiClient::editMessage(ChatMessage message, QString token, QString text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        throw AppException(kEnterMessage);
    // The address is the message's own endpoint with "edit" added as the last segment.
    const QUrl url(
        joinUrlPath(endpointWithId(QStringLiteral("chatMessage"), message.messageId()), QStringLiteral("edit")));
    QJsonObject body;
    body.insert(QStringLiteral("message"), trimmed);
    const QJsonObject envelope = co_await postJson(url, body, token);
    const QJsonValue edited = dataOf(envelope).value(QStringLiteral("message"));
    // An answer without a message object still means the edit was accepted, since a failed request
    // would have thrown. The result is then the original message with the trimmed text and the
    // edited mark.
    if (!edited.isObject()) {
        ChatMessage::Changes changes;
        changes.text = trimmed;
        changes.edited = true;
        co_return message.copyWith(changes);
    }
    const QJsonObject server = edited.toObject();
    // Three sources in order: "message_decoded" when it is not blank, then "message" when present,
    // then the text that was sent. With "message_decoded" empty and "message" set to "Hi", the
    // result is "Hi".
    QString newText = trimmed;
    if (!textForm(server.value(u"message_decoded")).trimmed().isEmpty())
        newText = textForm(server.value(u"message_decoded"));
    else if (isPresent(server.value(u"message")))
        newText = textForm(server.value(u"message"));
    const QString serverConversation = textForm(server.value(u"conversation_id"));
    // Text, conversation id and the edited mark are the fields changed; the rest comes from the
    // message passed in, whatever else the server returned.
    ChatMessage::Changes changes;
    changes.text = newText;
    changes.conversationId
        = isPresent(server.value(u"conversation_id")) ? serverConversation : message.conversationId();
    changes.edited = true;
    co_return message.copyWith(changes);
}

QCoro::Task<void> ChatApiClient::deleteMessage(QString messageId, QString token)
{
    // The relay takes the id as a JSON integer, or null for text that is not a number; the HTTP
    // road puts the id's text into the path.
    if (nativeRoadOpen()) {
        QJsonObject args;
        args.insert(QStringLiteral("message_id"), integerOrNull(messageId));
        co_await socketAction(QStringLiteral("event_client_delete_message"), args, token);
        co_return;
    }
    co_await deleteJson(QUrl(endpointWithId(QStringLiteral("chatMessage"), messageId)), token);
}

QCoro::Task<void> ChatApiClient::reactToMessage(QString action, QString messageId, QString reaction, QString token)
{
    // Read once and kept, because the form of the id in the body and the road it travels must
    // agree.
    const bool native = nativeRoadOpen();
    QJsonObject body;
    // The socket road takes an integer or null; HTTP keeps an id that is not a number as text.
    body.insert(QStringLiteral("message_id"), native ? integerOrNull(messageId) : integerOrText(messageId, messageId));
    body.insert(QStringLiteral("reaction"), reaction);
    body.insert(QStringLiteral("do"), action);
    if (native) {
        co_await socketAction(QStringLiteral("event_client_react_message"), body, token);
        co_return;
    }
    co_await postJson(QUrl(endpointUrl(QStringLiteral("chatReactionReact"))), body, token);
}

QCoro::Task<void> ChatApiClient::deleteConversation(QString conversationId, QString token)
{
    const QString id = conversationId.trimmed();
    // A blank id would leave the DELETE address without a conversation in it, so it is refused
    // here.
    if (id.isEmpty())
        throw AppException(kNoConversation);
    co_await deleteJson(QUrl(endpointWithId(QStringLiteral("chatConversation"), id)), token);
}

QCoro::Task<void> ChatApiClient::conversationAction(QString conversationId, QString action, QString token)
{
    // The action becomes the last path segment without any encoding, so it has to be a plain word;
    // the four callers below pass fixed ones. The request carries an empty JSON object as its
    // body.
    const QUrl url(joinUrlPath(endpointWithId(QStringLiteral("chatConversation"), conversationId), action));
    const QJsonObject empty;
    co_await postJson(url, empty, token);
}

QCoro::Task<void> ChatApiClient::archiveConversation(QString conversationId, QString token)
{
    co_await conversationAction(conversationId, QStringLiteral("archive"), token);
}

QCoro::Task<void> ChatApiClient::unarchiveConversation(QString conversationId, QString token)
{
    co_await conversationAction(conversationId, QStringLiteral("unarchive"), token);
}

QCoro::Task<void> ChatApiClient::pinConversation(QString conversationId, QString token)
{
    co_await conversationAction(conversationId, QStringLiteral("pin"), token);
}

QCoro::Task<void> ChatApiClient::unpinConversation(QString conversationId, QString token)
{
    co_await conversationAction(conversationId, QStringLiteral("unpin"), token);
}

// Uses the relay without a null check: call it right after nativeRoadOpen() has returned true.
QCoro::Task<void> ChatApiClient::socketAction(QString event, QJsonObject args, QString token)
{
    const QJsonObject ack = co_await realtimeRelay()->sendChatAction(event, args, token);
    // The site refuses an action in its acknowledgement, as its HTTP answers do.
    if (ack.value(u"status").toString().compare(QLatin1String("error"), Qt::CaseInsensitive) == 0) {
        const QString message = ack.value(u"message").toString().trimmed();
        // Without a text from the server, the error shows the transport profile's general message.
        // An acknowledgement with a status other than "error", or with none, counts as success.
        throw AppException(message.isEmpty() ? m_transport->profile().fallbackText : message);
    }
}

QCoro::Task<void> ChatApiClient::sendNativeAction(QString action, QJsonObject body, QString token)
{
    // Stays empty for an action without a relay event, and such an action then goes over HTTP even
    // while the relay is ready.
    QString event;
    if (action == QLatin1String("pin") || action == QLatin1String("unpin"))
        event = QStringLiteral("event_client_pin_message");
    else if (action == QLatin1String("rename"))
        event = QStringLiteral("event_client_conversation_rename");
    else if (action == QLatin1String("add"))
        event = QStringLiteral("event_client_conversation_add");
    else if (action == QLatin1String("remove"))
        event = QStringLiteral("event_client_conversation_remove");

    if (!event.isEmpty() && nativeRoadOpen()) {
        QJsonObject args = body;
        // Pin and unpin share one event, so unpin is told apart by an extra "do" key. A pin sends
        // the body unchanged.
        if (action == QLatin1String("unpin"))
            args.insert(QStringLiteral("do"), QStringLiteral("unpin"));
        co_await socketAction(event, args, token);
        co_return;
    }
    // Group actions have their own path: "rename" goes to /chat/native/group/rename, while "pin"
    // goes to /chat/native/pin. The path names the action here, so the body needs no "do" key.
    const bool groupAction
        = action == QLatin1String("rename") || action == QLatin1String("add") || action == QLatin1String("remove");
    const QString path
        = (groupAction ? QStringLiteral("/chat/native/group/") : QStringLiteral("/chat/native/")) + action;
    co_await request(path, token, body);
}

// ---- uploads ----------------------------------------------------------------

QCoro::Task<UploadResult> ChatApiClient::uploadPhoto(QString localPath, QString token, UploadProgress progress)
{
    // The four uploads differ just in their endpoint key; uploadFile() does the transfer and reads
    // the result.
    co_return co_await uploadFile(
        QUrl(endpointUrl(QStringLiteral("chatUploadPhoto"))), localPath, token, std::move(progress));
}

QCoro::Task<UploadResult> ChatApiClient::uploadVideo(QString localPath, QString token, UploadProgress progress)
{
    co_return co_await uploadFile(
        QUrl(endpointUrl(QStringLiteral("chatUploadVideo"))), localPath, token, std::move(progress));
}

QCoro::Task<UploadResult> ChatApiClient::uploadFileAttachment(QString localPath, QString token, UploadProgress progress)
{
    co_return co_await uploadFile(
        QUrl(endpointUrl(QStringLiteral("chatUploadFile"))), localPath, token, std::move(progress));
}

QCoro::Task<UploadResult> ChatApiClient::uploadVoiceNote(QString localPath, QString token, UploadProgress progress)
{
    co_return co_await uploadFile(
        QUrl(endpointUrl(QStringLiteral("chatUploadVoiceNote"))), localPath, token, std::move(progress));
}

QCoro::Task<BlockedUsersPage> ChatApiClient::fetchBlockedUsers(std::optional<qint64> offset, QString token)
{
    Query params;
    addOffset(params, offset);
    const QJsonObject envelope = co_await getJson(endpointQueryUrl(QStringLiteral("userBlocked"), params), token);
    // Covers the reading of the answer alone. A body of the wrong shape becomes the profile's
    // "invalid answer" text, while errors from the request above pass through unchanged.
    try {
        co_return BlockedUsersPage::fromJson(requiredObject(envelope, u"data"));
    } catch (const JsonTypeError &) {
        throw AppException(m_transport->profile().invalidAnswerText);
    }
}

// The last argument is the text returned when the server's answer has no message of its own;
// unblockUser() works the same way.
QCoro::Task<QString> ChatApiClient::blockUser(QString token, QString userId)
{
    co_return co_await blockAction(
        QStringLiteral("userBlock"), std::move(token), std::move(userId), QStringLiteral("User blocked successfully"));
}

QCoro::Task<QString> ChatApiClient::unblockUser(QString token, QString userId)
{
    co_return co_await blockAction(QStringLiteral("userUnblock"), std::move(token), std::move(userId),
        QStringLiteral("User unblocked successfully"));
}

// Serves both blocking and unblocking; the endpoint key decides which. Ids that are zero, negative
// or not a number are refused before any request.
QCoro::Task<QString> ChatApiClient::blockAction(
    QString endpointKey, QString token, QString userId, QString fallbackMessage)
{
    const qint64 id = positiveIdOf(userId);
    if (id == 0)
        throw AppException(QStringLiteral("Invalid user id."));
    // The same id goes out under both names, with "user_id" first:
    // {"user_id":7,"target_user_id":7}. A QJsonObject would put "target_user_id" first.
    const QJsonObject envelope = co_await m_transport->postJsonText(QUrl(endpointUrl(endpointKey)),
        orderedJson({{QStringLiteral("user_id"), id}, {QStringLiteral("target_user_id"), id}}), token);
    co_return messageOr(envelope, fallbackMessage);
}

QCoro::Task<QList<ReportCategory>> ChatApiClient::fetchReportCategories(QString token)
{
    const QJsonObject envelope = co_await getJson(QUrl(endpointUrl(QStringLiteral("userReportCategories"))), token);
    try {
        // The raw value is passed on instead of dataOf(), which would turn a value of the wrong
        // type into an empty object and hide it from the reader.
        co_return ReportCategory::listFromData(envelope.value(u"data"));
    } catch (const JsonTypeError &error) {
        // The log keeps the exact cause, since the error that replaces it carries just a general
        // text.
        qCWarning(lcChatRead).noquote() << "unreadable report categories:" << error.what();
        throw AppException(m_transport->profile().invalidAnswerText);
    }
}

QCoro::Task<QString> ChatApiClient::reportUser(qint64 categoryId, QString reason, QString token, QString userId)
{
    // Text that is not a number becomes 0 and fails the test below together with zero and negative
    // ids. The category has to be at least 1 as well.
    const qint64 id = parseId(userId).value_or(0);
    if (id < 1 || categoryId < 1)
        throw AppException(QStringLiteral("Invalid report request."));
    // Kept as an ordered list for orderedJson(). User 7, category 3 and the reason " spam " give
    // {"user_id":7,"category":3,"reason":"spam"}; a blank reason is left out.
    QList<QPair<QString, QJsonValue>> body{{QStringLiteral("user_id"), id}, {QStringLiteral("category"), categoryId}};
    const QString trimmed = reason.trimmed();
    if (!trimmed.isEmpty())
        body.append({QStringLiteral("reason"), trimmed});
    const QJsonObject envelope
        = co_await m_transport->postJsonText(QUrl(endpointUrl(QStringLiteral("userReport"))), orderedJson(body), token);
    co_return messageOr(envelope, QStringLiteral("Your report has been submitted"));
}
