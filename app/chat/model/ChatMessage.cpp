#include "chat/model/ChatMessage.h"

#include "chat/model/JsonRead.h"
#include "chat/model/MessageText.h"

#include <QJsonArray>

using namespace JsonRead;

namespace {

bool nonEmpty(const std::optional<QString> &value)
{
    return value && !value->isEmpty();
}

bool isLocked(const QJsonObject &raw)
{
    const QJsonValue details = raw.value(u"can_get_details");
    return (isPresent(details) && !parseLooseBool(details)) || looseBool(raw, u"needs_payment")
        || looseBool(raw, u"needs_age_verification");
}

QJsonObject lockedCopy(QJsonObject json)
{
    static const QLatin1String prefixes[]
        = {QLatin1String("file_"), QLatin1String("sticker_"), QLatin1String("location_"), QLatin1String("contact_")};
    const QStringList keys = json.keys();
    for (const QString &key : keys) {
        for (const QLatin1String &prefix : prefixes) {
            if (key.startsWith(prefix)) {
                json.insert(key, QJsonValue());
                break;
            }
        }
    }
    for (const char *key : {"image", "video", "voice_note", "file", "file_attachment", "sticker", "story_action",
             "story", "call", "reply", "reply_to_message", "media_url", "url", "source", "thumbnail"})
        json.insert(QLatin1String(key), QJsonValue());
    json.insert(QStringLiteral("can_get_details"), false);
    json.insert(QStringLiteral("native_attachments"), QJsonArray());
    json.insert(QStringLiteral("media"), QJsonObject());
    json.insert(QStringLiteral("message"), QString());
    json.insert(QStringLiteral("message_decoded"), QString());
    json.insert(QStringLiteral("message_type"), QStringLiteral("locked"));
    return json;
}

// The entries of the newer media layout ("media" items, files and audio)
// and a GIF, in the order they become attachments. Raises JsonTypeError for
// "items"/"files" of another kind.
template<typename Visit>
void visitMediaAttachments(const QJsonObject &raw, Visit visit)
{
    const QJsonObject media = object(raw, u"media");
    const QJsonArray items = listValue(media, u"items");
    const QJsonArray files = listValue(media, u"files");
    auto add = [&visit](const QJsonValue &entry) {
        if (!entry.isObject())
            return;
        const QJsonObject item = entry.toObject();
        const QJsonValue source = item.value(u"source");
        if (textForm(source).isEmpty())
            return;
        const QJsonValue kind = item.value(u"media_type");
        const QJsonValue name = item.value(u"name");
        const QJsonValue size = item.value(u"size");
        visit(isPresent(kind) ? kind : QJsonValue(QStringLiteral("file")), source,
            isPresent(name) ? name : QJsonValue(QString()), isPresent(size) ? size : QJsonValue(0));
    };
    for (const QJsonValue &entry : items)
        add(entry);
    for (const QJsonValue &entry : files)
        add(entry);
    const QJsonValue audio = media.value(u"audio");
    if (audio.isObject())
        add(audio);
    const QJsonValue gif = raw.value(u"gif");
    if (!textForm(gif).isEmpty())
        visit(QJsonValue(QStringLiteral("photo")), gif, QJsonValue(QStringLiteral("GIF")),
            QJsonValue(QJsonValue::Undefined));
}

QJsonArray attachmentsFromMedia(const QJsonObject &raw)
{
    QJsonArray out;
    visitMediaAttachments(
        raw, [&out](const QJsonValue &kind, const QJsonValue &url, const QJsonValue &name, const QJsonValue &size) {
            QJsonObject entry{
                {QStringLiteral("kind"), kind}, {QStringLiteral("url"), url}, {QStringLiteral("name"), name}};
            if (!size.isUndefined())
                entry.insert(QStringLiteral("size"), size);
            out.append(entry);
        });
    return out;
}

// A "reply" object in the shape of "reply_to_message", or nothing.
std::optional<QJsonObject> replyFallback(const QJsonObject &raw)
{
    if (raw.value(u"reply_to_message").isObject())
        return std::nullopt;
    std::optional<QJsonObject> reply = optionalObject(raw, u"reply");
    if (!reply)
        return std::nullopt;
    QJsonValue body = reply->value(u"snippet");
    if (!isPresent(body))
        body = reply->value(u"message");
    if (!isPresent(body))
        body = QString();
    reply->insert(QStringLiteral("message"), body);
    reply->insert(QStringLiteral("message_decoded"), body);
    return reply;
}

QString messageText(const QJsonObject &json)
{
    const QString decoded = text(json, u"message_decoded");
    return cleanMessageText(decoded.isEmpty() ? text(json, u"message") : decoded);
}

QString fullNameOf(const QJsonObject &json)
{
    const QJsonValue fullname = json.value(u"user_fullname");
    if (isPresent(fullname))
        return textForm(fullname);
    QStringList parts;
    for (const QStringView key : {u"user_firstname", u"user_lastname"}) {
        const QString part = text(json, key);
        if (!part.trimmed().isEmpty())
            parts.append(part);
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace

ReactionCounts parseReactionCounts(const QJsonValue &value)
{
    ReactionCounts counts;
    if (!value.isObject())
        return counts;
    const QJsonObject json = value.toObject();
    for (auto it = json.constBegin(); it != json.constEnd(); ++it) {
        const QString key = it.key().trimmed();
        if (key.isEmpty())
            continue;
        counts.insert(key, integerOf(it.value(), 0));
    }
    return counts;
}

QJsonObject normalizeMessageJson(const QJsonObject &raw)
{
    if (isLocked(raw))
        return lockedCopy(raw);
    QJsonObject json = raw;
    if (!raw.value(u"native_attachments").isArray())
        json.insert(QStringLiteral("native_attachments"), attachmentsFromMedia(raw));
    if (const auto reply = replyFallback(raw))
        json.insert(QStringLiteral("reply_to_message"), *reply);
    return json;
}

ChatMessage ChatMessage::fromJson(const QJsonObject &raw)
{
    // The same as reading normalizeMessageJson(raw), without copying the
    // message when it is not locked.
    if (isLocked(raw))
        return readFields(lockedCopy(raw));
    ChatMessage m = readFields(raw);
    const QJsonValue listed = raw.value(u"native_attachments");
    if (listed.isArray()) {
        const QJsonArray attachments = listed.toArray();
        m.m_nativeAttachments.reserve(attachments.size());
        for (const QJsonValue &entry : attachments) {
            if (!entry.isObject())
                continue;
            NativeAttachment attachment = NativeAttachment::fromJson(entry.toObject());
            if (!attachment.url().isEmpty())
                m.m_nativeAttachments.append(std::move(attachment));
        }
    } else {
        visitMediaAttachments(
            raw, [&m](const QJsonValue &kind, const QJsonValue &url, const QJsonValue &name, const QJsonValue &) {
                QString address = mediaUrl(url).value_or(QString());
                if (!address.isEmpty())
                    m.m_nativeAttachments.append(NativeAttachment(textForm(kind), std::move(address), textForm(name)));
            });
    }
    if (const auto reply = optionalObject(raw, u"reply_to_message"))
        m.m_replyTo = MessageSummary::fromJson(*reply);
    else if (const auto fallback = replyFallback(raw))
        m.m_replyTo = MessageSummary::fromJson(*fallback);
    return m;
}

// Every field but the attachments and the quoted message.
ChatMessage ChatMessage::readFields(const QJsonObject &json)
{
    ChatMessage m;
    m.m_pageId = optionalInteger(json, u"page_id");
    m.m_messageId = idText(json, u"message_id");
    m.m_conversationId = idText(json, u"conversation_id");
    m.m_userId = idText(json, u"user_id");
    m.m_userName = JsonRead::text(json, u"user_name");
    m.m_userFullname = fullNameOf(json);
    m.m_userPicture = safeAddressText(JsonRead::text(json, u"user_picture"));
    m.m_text = messageText(json);
    m.m_image = safeAddress(optionalText(json, u"image"));
    m.m_video = safeAddress(optionalText(json, u"video"));
    m.m_voiceNote = safeAddress(optionalText(json, u"voice_note"));
    m.m_sticker = mediaUrl(json.value(u"sticker"));
    m.m_stickerPreview = mediaUrl(json.value(u"sticker_preview"));
    m.m_stickerTitle = optionalText(json, u"sticker_title");
    m.m_messageType = JsonRead::text(json, u"message_type");
    m.m_storyAction = StoryMessageAction::fromMessageJson(json);
    m.m_storyId = optionalInteger(json, u"story_id");
    m.m_storyMediaId = optionalInteger(json, u"story_media_id");
    m.m_storyReaction = optionalText(json, u"story_reaction");
    m.m_file = MessageFile::fromMessageJson(json);
    m.m_time = JsonRead::text(json, u"time");
    m.m_timeAgo = JsonRead::text(json, u"time_ago");
    m.m_reactions = parseReactionCounts(json.value(u"reactions"));
    m.m_reactionsTotalCount = integer(json, u"reactions_total_count", 0);
    m.m_reactionsTotalCountFormatted = JsonRead::text(json, u"reactions_total_count_formatted");
    m.m_iReact = looseBool(json, u"i_react");
    m.m_iReaction = optionalText(json, u"i_reaction");
    m.m_edited = looseBool(json, u"edited") || looseBool(json, u"is_edited");
    m.m_call = optionalObject(json, u"call");
    const QJsonValue details = json.value(u"can_get_details");
    m.m_canGetDetails = isPresent(details) ? parseLooseBool(details) : true;
    return m;
}

ChatMessage ChatMessage::copyWith(const Changes &changes) const
{
    ChatMessage copy = *this;
    if (changes.conversationId)
        copy.m_conversationId = *changes.conversationId;
    if (changes.text)
        copy.m_text = *changes.text;
    if (changes.reactions)
        copy.m_reactions = *changes.reactions;
    if (changes.reactionsTotalCount)
        copy.m_reactionsTotalCount = *changes.reactionsTotalCount;
    if (changes.reactionsTotalCountFormatted)
        copy.m_reactionsTotalCountFormatted = *changes.reactionsTotalCountFormatted;
    if (changes.iReact)
        copy.m_iReact = *changes.iReact;
    if (changes.iReaction)
        copy.m_iReaction = *changes.iReaction;
    if (changes.edited)
        copy.m_edited = *changes.edited;
    return copy;
}

bool ChatMessage::hasSharedContent() const
{
    if (hasImage() || hasVideo() || hasVoiceNote() || m_file)
        return true;
    return containsWebLink(m_text);
}

QString ChatMessage::previewText() const
{
    if (m_storyAction && m_storyAction->isStoryReaction())
        return storyActionLabel(*m_storyAction, m_text);
    if (!m_text.trimmed().isEmpty())
        return m_text;
    if (hasImage())
        return QStringLiteral("Photo");
    if (hasVideo())
        return QStringLiteral("Video");
    if (hasVoiceNote())
        return QStringLiteral("Voice note");
    if (nonEmpty(m_sticker)) {
        const QString title = m_stickerTitle.value_or(QString()).trimmed();
        return title.isEmpty() ? QStringLiteral("Sticker") : title;
    }
    if (!m_file)
        return QStringLiteral("Attachment");
    return m_file->name().isEmpty() ? QStringLiteral("File") : m_file->name();
}

QVariantMap ChatMessage::reactionsMap() const
{
    QVariantMap out;
    for (auto it = m_reactions.constBegin(); it != m_reactions.constEnd(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

QVariantList ChatMessage::nativeAttachmentList() const
{
    QVariantList out;
    out.reserve(m_nativeAttachments.size());
    for (const NativeAttachment &attachment : m_nativeAttachments)
        out.append(QVariant::fromValue(attachment));
    return out;
}
