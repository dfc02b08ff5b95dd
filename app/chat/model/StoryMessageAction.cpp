/*
 * Works out whether a message is a reaction or a reply to a story, and which story it points at.
 * storyActionOfMessage leads: it prefers the message's own action object and otherwise has
 * storyActionTypeOf derive the type from flat keys, while storyReactionOf and storyReferenceOf
 * supply the other two parts. MessageFields gives them access to the message by key. The label
 * functions then turn a finished action into display text.
 */
#include "chat/model/StoryMessageAction.h"

#include "chat/model/JsonRead.h"
#include "chat/model/MessageFields.h"
#include "chat/model/MessageText.h"
#include "chat/model/ReactionEmoji.h"

using namespace JsonRead;

using K = MessageKey;

StoryReferenceAuthor StoryReferenceAuthor::fromJson(const QJsonObject &json)
{
    StoryReferenceAuthor author;
    author.m_userName = text(json, u"user_name");
    author.m_userFullname = text(json, u"user_fullname");
    author.m_displayName = text(json, u"display_name");
    return author;
}

StoryReferenceMedia::StoryReferenceMedia(QString type, const QString &src, const QString &url, const QString &preview,
    const QString &previewUrl, QString mimeType)
    : m_type(std::move(type)),
      m_src(safeAddressText(src)),
      m_url(safeAddressText(url)),
      m_preview(safeAddressText(preview)),
      m_previewUrl(safeAddressText(previewUrl)),
      m_mimeType(std::move(mimeType))
{ }

StoryReferenceMedia StoryReferenceMedia::fromJson(const QJsonObject &json)
{
    return StoryReferenceMedia(text(json, u"type"), text(json, u"src"), text(json, u"url"), text(json, u"preview"),
        text(json, u"preview_url"), text(json, u"mime_type"));
}

StoryReference StoryReference::fromJson(const QJsonObject &json)
{
    StoryReference story;
    story.m_author = StoryReferenceAuthor::fromJson(requiredObject(json, u"author"));
    story.m_media = StoryReferenceMedia::fromJson(requiredObject(json, u"media"));
    // Qualified because inside this class the plain name text finds the member getter, which hides
    // the function from JsonRead.
    story.m_text = JsonRead::text(json, u"text");
    return story;
}

StoryMessageAction::StoryMessageAction(QString actionType, std::optional<QString> reaction, StoryReference story)
    : m_actionType(std::move(actionType)), m_reaction(std::move(reaction)), m_story(std::move(story))
{ }

StoryMessageAction StoryMessageAction::fromJson(const QJsonObject &json)
{
    // Reads the action object alone: nothing is borrowed from a surrounding message, and an empty
    // action type is kept.
    return StoryMessageAction(lowerTrimmedText(json, u"action_type"), storyReactionOf(json),
        StoryReference::fromJson(object(json, u"story")));
}

std::optional<StoryMessageAction> StoryMessageAction::fromMessageJson(const QJsonObject &message)
{
    const MessageFields fields(message);
    return storyActionOfMessage(fields, fields.text(MessageKey::messageType), messageTextOf(fields));
}

bool StoryMessageAction::isStoryReaction() const
{
    // Normalised again here because the public constructor stores its type as given, so "
    // Story_Reaction " still counts.
    return m_actionType.trimmed().toLower() == QLatin1String("story_reaction");
}

std::optional<StoryMessageAction> storyActionOfMessage(
    const MessageFields &message, const QString &messageType, const QString &text)
{
    if (const auto action = message.optionalObject(K::storyAction)) {
        // The action's own keys, the message's reaction and story standing
        // in for a missing "reaction" and a "story" that is not an object.
        MessageFields own(*action);
        // Only a missing reaction is filled in. One that is present but blank stays, and the
        // message's reaction is then not used.
        if (!own.present(K::reaction)) {
            const std::optional<QString> reaction = storyReactionOf(message);
            own.set(K::reaction, reaction ? QJsonValue(*reaction) : QJsonValue());
        }
        const QJsonValue story = action->value(u"story");
        StoryReference reference
            = story.isObject() ? StoryReference::fromJson(story.toObject()) : storyReferenceOf(message);
        QString type = own.lowerTrimmedText(K::actionType);
        // Any non-empty type is accepted here, not just the two known ones. With an empty type the
        // action object is dropped and the flat keys below decide.
        if (!type.isEmpty())
            return StoryMessageAction(std::move(type), storyReactionOf(own), std::move(reference));
    }
    const QString type = storyActionTypeOf(message, messageType, text);
    if (type.isEmpty())
        return std::nullopt;
    return StoryMessageAction(type, storyReactionOf(message), storyReferenceOf(message));
}

std::optional<QString> storyReactionOf(const QJsonObject &json)
{
    return storyReactionOf(MessageFields(json));
}

std::optional<QString> storyReactionOf(const MessageFields &fields)
{
    return fields.optionalFirstNonBlank({K::storyReaction, K::reaction, K::reactionType, K::actionReaction});
}

bool referencesStory(const MessageFields &message)
{
    // A quick way out for messages with no story key at all.
    if (!message.anyPresent({K::story, K::storyId, K::storyIdCamel, K::storyMediaId, K::storyMediaIdCamel, K::mediaId}))
        return false;
    const QJsonObject story = message.object(K::story);
    QJsonValue storyId = message.firstPresent({K::storyId, K::storyIdCamel});
    if (!isPresent(storyId))
        storyId = story.value(u"story_id");
    // Ids count from 1, so 0, a negative number or an unreadable value is no reference, and the
    // media ids are tried next.
    if (integerOf(storyId, 0) >= 1)
        return true;
    // The flat keys go before the nested ones. A present but invalid flat id is not replaced by a
    // nested one.
    QJsonValue mediaId = message.firstPresent({K::storyMediaId, K::storyMediaIdCamel, K::mediaId});
    if (!isPresent(mediaId))
        mediaId = story.value(u"story_media_id");
    if (!isPresent(mediaId))
        mediaId = story.value(u"media_id");
    return integerOf(mediaId, 0) >= 1;
}

QString storyActionTypeOf(const MessageFields &message, const QString &messageType, const QString &text)
{
    static const QString reactionType = QStringLiteral("story_reaction");
    static const QString replyType = QStringLiteral("story_reply");
    // Gives the normalised type when it is one of the two known ones, else an empty text, so an
    // ordinary message type falls through to the next source.
    const auto storyType = [&](const QString &given) {
        const QString type = given.trimmed().toLower();
        return type == reactionType || type == replyType ? type : QString();
    };
    if (QString type = storyType(messageType); !type.isEmpty())
        return type;
    for (const K key : {K::actionType, K::storyActionType, K::storyMessageType}) {
        if (!message.present(key))
            continue;
        if (QString type = storyType(message.text(key)); !type.isEmpty())
            return type;
    }
    // No explicit type was found, so it is guessed from content, but only for a message that
    // points at a story; otherwise every plain text would become a reply.
    if (!referencesStory(message))
        return {};
    // The reaction is asked first: a story message with both a heart and the text "hi" is a
    // reaction.
    if (storyReactionOf(message))
        return reactionType;
    if (!text.isEmpty())
        return replyType;
    return {};
}

StoryReference storyReferenceOf(const MessageFields &message)
{
    for (const K key : {K::story, K::storyItem, K::storyPayload}) {
        const QJsonValue value = message.value(key);
        // An empty object is passed over, so it does not hide a filled one under a later key or
        // the flat keys.
        if (value.isObject() && !value.toObject().isEmpty())
            return StoryReference::fromJson(value.toObject());
    }
    // Built from the flat story keys; the story has no author then.
    QString mediaType = message.firstNonBlank({K::storyMediaType, K::mediaType});
    // An address under the video key is enough to tell the type when none is named.
    if (mediaType.isEmpty() && !message.trimmedText(K::storyVideo).isEmpty())
        mediaType = QStringLiteral("video");
    const QString source
        = message.firstNonBlank({K::storyMediaUrl, K::storyUrl, K::storyImage, K::storyVideo, K::mediaUrl});
    const QString preview = message.firstNonBlank({K::storyThumbnail, K::storyPreview, K::thumbnail});
    // The flat keys give one address and one preview, so each fills both of its fields.
    return StoryReference(StoryReferenceAuthor(),
        StoryReferenceMedia(std::move(mediaType), source, source, preview, preview, message.text(K::storyMimeType)),
        message.firstNonBlank({K::storyText, K::storyMessage, K::storyCaption}));
}

QString storyActionLabel(const StoryMessageAction &action, const QString &text)
{
    if (action.isStoryReaction())
        return QStringLiteral("Reacted %1 to a story").arg(storyReactionEmoji(action));
    // A reply of blanks only gets the short label without a colon.
    const QString trimmed = text.trimmed();
    if (!trimmed.isEmpty())
        return QStringLiteral("Replied to a story: ") + trimmed;
    return QStringLiteral("Replied to a story");
}

QString storyReactionEmoji(const StoryMessageAction &action)
{
    return reactionEmoji(action.reaction().value_or(QString()));
}
