/*
 * Turns raw message JSON into message values that share their data between copies, and derives
 * previews and QML views from them. The same rules run on two routes: normalizeMessageJson
 * rewrites a JSON object, while ChatMessage::fromJson applies them to a MessageFields. Both check
 * the lock first and strip a locked message before attachments or quotes are built. They share
 * lockedBy, withheld, visitMediaAttachments and replyFallback, but lockedCopy and
 * lockMessageFields each write their own fixed values, so a change to one must be repeated in the
 * other.
 */
#include "chat/model/ChatMessage.h"

#include "chat/model/JsonRead.h"
#include "chat/model/MessageFields.h"
#include "chat/model/MessageText.h"

#include <QJsonArray>

using namespace JsonRead;

using K = MessageKey;

namespace {

// What a locked message loses: every key with one of these prefixes, and
// these keys.
constexpr QLatin1StringView lockedPrefixes[] = {QLatin1StringView("file_"), QLatin1StringView("sticker_"),
    QLatin1StringView("location_"), QLatin1StringView("contact_")};
// Matched as whole names, so "file" needs its own entry beside the prefix "file_". lockedCopy also
// writes each of these as null when the message lacks it.
constexpr const char *lockedKeys[] = {"image", "video", "voice_note", "file", "file_attachment", "sticker",
    "story_action", "story", "call", "reply", "reply_to_message", "media_url", "url", "source", "thumbnail"};

// A prefix counts only at the start of the key: "file_size" is withheld, "profile_url" is not.
bool withheld(QStringView key)
{
    for (const QLatin1StringView prefix : lockedPrefixes)
        if (key.startsWith(prefix))
            return true;
    for (const char *name : lockedKeys)
        if (key == QLatin1StringView(name))
            return true;
    return false;
}

// An absent can_get_details does not lock, but a present one that reads as false does. The other
// two lock only when they read as true, so an object with none of the three keys is open.
bool lockedBy(const QJsonValue &canGetDetails, const QJsonValue &needsPayment, const QJsonValue &needsAgeVerification)
{
    return (isPresent(canGetDetails) && !parseLooseBool(canGetDetails)) || parseLooseBool(needsPayment)
        || parseLooseBool(needsAgeVerification);
}

bool isLocked(const QJsonObject &raw)
{
    return lockedBy(raw.value(u"can_get_details"), raw.value(u"needs_payment"), raw.value(u"needs_age_verification"));
}

// Takes the object by value, so the caller's JSON keeps its content.
QJsonObject lockedCopy(QJsonObject json)
{
    // The key list is a separate copy, so the inserts in the loop cannot disturb the iteration.
    const QStringList keys = json.keys();
    for (const QString &key : keys)
        if (withheld(key))
            json.insert(key, QJsonValue());
    for (const char *key : lockedKeys)
        json.insert(QLatin1StringView(key), QJsonValue());
    json.insert(QStringLiteral("can_get_details"), false);
    // From here the values are empty but of the expected kind, so a reader finds an array, an
    // object and texts instead of null.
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
void visitMediaAttachments(const QJsonValue &mediaValue, const QJsonValue &gif, Visit visit)
{
    // toObject() gives an empty object for a missing or other kind of media, so a GIF on its own
    // still gets through.
    const QJsonObject media = mediaValue.toObject();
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
        // Fills the gaps: an item with only the source "a.pdf" is visited as kind "file" with an
        // empty name and size 0.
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
    // The GIF comes last and has an undefined size, which attachmentsFromMedia takes as a sign to
    // write no "size" key, unlike the default 0 of a media item.
    if (!textForm(gif).isEmpty())
        visit(QJsonValue(QStringLiteral("photo")), gif, QJsonValue(QStringLiteral("GIF")),
            QJsonValue(QJsonValue::Undefined));
}

QJsonArray attachmentsFromMedia(const QJsonObject &raw)
{
    QJsonArray out;
    visitMediaAttachments(raw.value(u"media"), raw.value(u"gif"),
        [&out](const QJsonValue &kind, const QJsonValue &url, const QJsonValue &name, const QJsonValue &size) {
            QJsonObject entry{
                {QStringLiteral("kind"), kind}, {QStringLiteral("url"), url}, {QStringLiteral("name"), name}};
            if (!size.isUndefined())
                entry.insert(QStringLiteral("size"), size);
            out.append(entry);
        });
    return out;
}

// A "reply" object in the shape of "reply_to_message": its snippet, else its
// message, as the quoted text.
QJsonObject quotedFromReply(QJsonObject reply)
{
    QJsonValue body = reply.value(u"snippet");
    if (!isPresent(body))
        body = reply.value(u"message");
    if (!isPresent(body))
        body = QString();
    // Both texts are overwritten, so a reader that prefers "message_decoded", as messageTextOf
    // does, gets the snippet too.
    reply.insert(QStringLiteral("message"), body);
    reply.insert(QStringLiteral("message_decoded"), body);
    return reply;
}

// The "reply" fallback of a message without an object "reply_to_message".
std::optional<QJsonObject> replyFallback(const QJsonValue &replyToMessage, const QJsonValue &reply)
{
    if (replyToMessage.isObject() || !reply.isObject())
        return std::nullopt;
    return quotedFromReply(reply.toObject());
}

// Without a full name, the first and last names are joined. Blank parts are left out, so "Ann"
// with a blank last name gives "Ann" without a trailing space.
QString fullNameOf(const MessageFields &fields)
{
    if (fields.present(K::userFullname))
        return fields.text(K::userFullname);
    QStringList parts;
    for (const K key : {K::userFirstname, K::userLastname}) {
        const QString part = fields.text(key);
        if (!part.trimmed().isEmpty())
            parts.append(part);
    }
    return parts.join(QLatin1Char(' '));
}

// A native_attachments array decides alone, even when it is empty or all its entries are dropped;
// media and gif are read only when there is no such array.
QList<NativeAttachment> attachmentsOf(const MessageFields &fields)
{
    QList<NativeAttachment> out;
    const QJsonValue listed = fields.value(K::nativeAttachments);
    if (listed.isArray()) {
        const QJsonArray attachments = listed.toArray();
        out.reserve(attachments.size());
        for (const QJsonValue &entry : attachments) {
            if (!entry.isObject())
                continue;
            NativeAttachment attachment = NativeAttachment::fromJson(entry.toObject());
            if (!attachment.url().isEmpty())
                out.append(std::move(attachment));
        }
        return out;
    }
    if (!fields.anyPresent({K::media, K::gif}))
        return out;
    visitMediaAttachments(fields.value(K::media), fields.value(K::gif),
        [&out](const QJsonValue &kind, const QJsonValue &url, const QJsonValue &name, const QJsonValue &) {
            // An address that mediaUrl does not return, or returns empty, drops the attachment.
            // The size is ignored on this route.
            QString address = mediaUrl(url).value_or(QString());
            if (!address.isEmpty())
                out.append(NativeAttachment(textForm(kind), std::move(address), textForm(name)));
        });
    return out;
}

} // namespace

bool isLockedMessage(const MessageFields &fields)
{
    return lockedBy(
        fields.value(K::canGetDetails), fields.value(K::needsPayment), fields.value(K::needsAgeVerification));
}

void lockMessageFields(MessageFields &fields)
{
    // Built once, at the first locked message, by running withheld over the name of each known
    // key. A key added to MessageFields under a withheld prefix is therefore stripped without a
    // change here.
    static const QList<K> content = [] {
        QList<K> keys;
        for (std::size_t i = 0; i < MessageFields::size; ++i)
            if (withheld(QString(MessageFields::name(K(i)))))
                keys.append(K(i));
        return keys;
    }();
    for (const K key : content)
        fields.set(key, QJsonValue());
    // Also set when only payment or the age check caused the lock; otherwise fromJson would take
    // an absent value as true.
    fields.set(K::canGetDetails, false);
    // An array, even an empty one, makes attachmentsOf return before it looks at media or gif.
    // "gif" is not a withheld name, so null here would let a locked message's GIF become an
    // attachment.
    fields.set(K::nativeAttachments, QJsonArray());
    fields.set(K::media, QJsonObject());
    fields.set(K::message, QString());
    fields.set(K::messageDecoded, QString());
    // fromJson hands this type to the story and file readers, which thus see "locked" instead of
    // the type sent.
    fields.set(K::messageType, QStringLiteral("locked"));
}

// The decoded text wins unless it is empty; whichever is chosen goes through cleanMessageText.
QString messageTextOf(const MessageFields &fields)
{
    const QString decoded = fields.text(K::messageDecoded);
    return cleanMessageText(decoded.isEmpty() ? fields.text(K::message) : decoded);
}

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
        // Keys that differ only in outer spaces become one entry with the count read last, not the
        // sum.
        counts.insert(key, integerOf(it.value(), 0));
    }
    return counts;
}

QJsonObject normalizeMessageJson(const QJsonObject &raw)
{
    if (isLocked(raw))
        return lockedCopy(raw);
    QJsonObject json = raw;
    // An existing array is kept as it is, even when empty. Without one, a lone "gif" of "g.gif"
    // gives a single entry of kind "photo" named "GIF".
    if (!raw.value(u"native_attachments").isArray())
        json.insert(QStringLiteral("native_attachments"), attachmentsFromMedia(raw));
    if (const auto reply = replyFallback(raw.value(u"reply_to_message"), raw.value(u"reply")))
        json.insert(QStringLiteral("reply_to_message"), *reply);
    return json;
}

ChatMessage::ChatMessage()
    : d([] {
          // Default messages share this one block, so creating many allocates nothing more; a
          // later write detaches its own copy first.
          static const QSharedDataPointer<Data> empty(new Data);
          return empty;
      }())
{ }

ChatMessage ChatMessage::fromJson(const QJsonObject &raw)
{
    TextPool pool;
    return fromJson(raw, pool);
}

QList<ChatMessage> ChatMessage::listFromJson(const QJsonObject &json, QStringView key)
{
    TextPool pool;
    return readEntries<ChatMessage>(json, key, [&pool](const QJsonObject &raw) { return fromJson(raw, pool); });
}

ChatMessage ChatMessage::fromJson(const QJsonObject &raw, TextPool &pool)
{
    // The same as reading normalizeMessageJson(raw), in one pass over the
    // message's keys and without copying it.
    MessageFields f(raw);
    // Must come before the reads below, which do not check the lock again.
    if (isLockedMessage(f))
        lockMessageFields(f);

    QSharedDataPointer<Data> data(new Data);
    Data &m = *data;
    m.messageId = f.text(K::messageId);
    m.messageNumber = parseDecimalInteger(m.messageId);
    // Each pooled field passes its own number, 0 to 7. The message id, text and time are not
    // pooled.
    m.conversationId = pool.shared(0, f.text(K::conversationId));
    m.userId = pool.shared(1, f.text(K::userId));
    m.userName = pool.shared(2, f.text(K::userName));
    m.userFullname = pool.shared(3, fullNameOf(f));
    m.userPicture = pool.shared(4, safeAddressText(f.text(K::userPicture)));
    m.text = messageTextOf(f);
    m.messageType = pool.shared(5, f.text(K::messageType));
    m.time = f.text(K::time);
    m.timeAgo = pool.shared(6, f.text(K::timeAgo));
    m.reactions = parseReactionCounts(f.value(K::reactions));
    m.reactionsTotalCount = f.integer(K::reactionsTotalCount, 0);
    m.reactionsTotalCountFormatted = pool.shared(7, f.text(K::reactionsTotalCountFormatted));
    m.iReact = f.looseBool(K::iReact);
    // Either key marks the message as edited.
    m.edited = f.looseBool(K::edited) || f.looseBool(K::isEdited);
    // An absent key means the details may be fetched; a locked message already has false here.
    m.canGetDetails = f.present(K::canGetDetails) ? f.looseBool(K::canGetDetails) : true;
    m.nativeAttachments = attachmentsOf(f);

    Extras extras;
    extras.pageId = f.optionalInteger(K::pageId);
    extras.image = safeAddress(f.optionalText(K::image));
    extras.video = safeAddress(f.optionalText(K::video));
    extras.voiceNote = safeAddress(f.optionalText(K::voiceNote));
    extras.sticker = mediaUrl(f.value(K::sticker));
    extras.stickerPreview = mediaUrl(f.value(K::stickerPreview));
    extras.stickerTitle = f.optionalText(K::stickerTitle);
    extras.storyId = f.optionalInteger(K::storyId);
    extras.storyMediaId = f.optionalInteger(K::storyMediaId);
    extras.storyReaction = f.optionalText(K::storyReaction);
    // The block is allocated only when a key is set. Without it, extras() returns a shared empty
    // value, so the getters work the same for plain messages.
    if (extras.any())
        m.extras = Part<Extras>(std::move(extras));
    m.iReaction = f.optionalText(K::iReaction);

    // Needs the message type and text, so it has to stay after their assignment above.
    m.storyAction = Part<StoryMessageAction>(storyActionOfMessage(f, m.messageType, m.text));
    m.file = Part<MessageFile>(fileOfMessage(f, m.messageType));
    m.call = Part<QJsonObject>(f.optionalObject(K::call));
    // An object in reply_to_message wins; "reply" is reshaped only when there is none.
    if (const auto quoted = f.optionalObject(K::replyToMessage))
        m.replyTo = Part<MessageSummary>(MessageSummary::fromJson(*quoted));
    else if (const auto fallback
        = f.present(K::reply) ? replyFallback(f.value(K::replyToMessage), f.value(K::reply)) : std::nullopt)
        m.replyTo = Part<MessageSummary>(MessageSummary::fromJson(*fallback));
    return ChatMessage(std::move(data));
}

ChatMessage ChatMessage::copyWith(const Changes &changes) const
{
    // This copy shares its data with the original, and the first non-const access through d
    // detaches it, so the original never changes. With no change given, the result still shares
    // its data with this message.
    ChatMessage copy = *this;
    // Each change writes to the copy's own fields (shared until the first).
    if (changes.conversationId)
        copy.d->conversationId = *changes.conversationId;
    if (changes.text)
        copy.d->text = *changes.text;
    if (changes.reactions)
        copy.d->reactions = *changes.reactions;
    if (changes.reactionsTotalCount)
        copy.d->reactionsTotalCount = *changes.reactionsTotalCount;
    if (changes.reactionsTotalCountFormatted)
        copy.d->reactionsTotalCountFormatted = *changes.reactionsTotalCountFormatted;
    if (changes.iReact)
        copy.d->iReact = *changes.iReact;
    if (changes.iReaction)
        copy.d->iReaction = *changes.iReaction;
    if (changes.edited)
        copy.d->edited = *changes.edited;
    return copy;
}

// A sticker alone does not count, and the text is searched for a link only when there is no media
// or file.
bool ChatMessage::hasSharedContent() const
{
    if (hasImage() || hasVideo() || hasVoiceNote() || file())
        return true;
    return containsWebLink(d->text);
}

// The first match wins, so a photo with a caption previews as the caption, and a sticker with a
// blank title as "Sticker".
QString ChatMessage::previewText() const
{
    const Data &m = *d;
    const std::optional<StoryMessageAction> &story = storyAction();
    // Tested before the text, which goes into the label; further down, a story reaction with text
    // would preview as that bare text.
    if (story && story->isStoryReaction())
        return storyActionLabel(*story, m.text);
    if (!m.text.trimmed().isEmpty())
        return m.text;
    if (hasImage())
        return QStringLiteral("Photo");
    if (hasVideo())
        return QStringLiteral("Video");
    if (hasVoiceNote())
        return QStringLiteral("Voice note");
    if (hasSticker()) {
        const QString title = stickerTitleText().trimmed();
        return title.isEmpty() ? QStringLiteral("Sticker") : title;
    }
    const std::optional<MessageFile> &attached = file();
    // The last resort when nothing above matched: a default-constructed message previews as
    // "Attachment" too.
    if (!attached)
        return QStringLiteral("Attachment");
    return attached->name().isEmpty() ? QStringLiteral("File") : attached->name();
}

// Copies the counts into variants for QML; both maps are sorted by key, so the order stays the
// same.
QVariantMap ChatMessage::reactionsMap() const
{
    QVariantMap out;
    for (auto it = d->reactions.constBegin(); it != d->reactions.constEnd(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

// Wraps the attachments anew at each read of the property, in their stored order.
QVariantList ChatMessage::nativeAttachmentList() const
{
    QVariantList out;
    out.reserve(d->nativeAttachments.size());
    for (const NativeAttachment &attachment : d->nativeAttachments)
        out.append(QVariant::fromValue(attachment));
    return out;
}
