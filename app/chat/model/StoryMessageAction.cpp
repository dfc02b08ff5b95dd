#include "chat/model/StoryMessageAction.h"

#include "chat/model/JsonRead.h"
#include "chat/model/MessageText.h"
#include "chat/model/ReactionEmoji.h"

using namespace JsonRead;

namespace {

QJsonValue firstPresent(const QJsonObject &json, std::initializer_list<QStringView> keys)
{
    for (const QStringView key : keys) {
        const QJsonValue value = json.value(key);
        if (isPresent(value))
            return value;
    }
    return QJsonValue(QJsonValue::Undefined);
}

QString messageTextOf(const QJsonObject &message)
{
    const QString decoded = text(message, u"message_decoded");
    return cleanMessageText(decoded.isEmpty() ? text(message, u"message") : decoded);
}

} // namespace

StoryReferenceAuthor StoryReferenceAuthor::fromJson(const QJsonObject &json)
{
    StoryReferenceAuthor author;
    author.m_userName = text(json, u"user_name");
    author.m_userFullname = text(json, u"user_fullname");
    author.m_displayName = text(json, u"display_name");
    return author;
}

StoryReferenceMedia StoryReferenceMedia::fromJson(const QJsonObject &json)
{
    StoryReferenceMedia media;
    media.m_type = text(json, u"type");
    media.m_src = safeAddressText(text(json, u"src"));
    media.m_url = safeAddressText(text(json, u"url"));
    media.m_preview = safeAddressText(text(json, u"preview"));
    media.m_previewUrl = safeAddressText(text(json, u"preview_url"));
    media.m_mimeType = text(json, u"mime_type");
    return media;
}

StoryReference StoryReference::fromJson(const QJsonObject &json)
{
    StoryReference story;
    story.m_author = StoryReferenceAuthor::fromJson(requiredObject(json, u"author"));
    story.m_media = StoryReferenceMedia::fromJson(requiredObject(json, u"media"));
    story.m_text = JsonRead::text(json, u"text");
    return story;
}

StoryMessageAction::StoryMessageAction(QString actionType, std::optional<QString> reaction, StoryReference story)
    : m_actionType(std::move(actionType)), m_reaction(std::move(reaction)), m_story(std::move(story))
{ }

StoryMessageAction StoryMessageAction::fromJson(const QJsonObject &json)
{
    return StoryMessageAction(lowerTrimmedText(json, u"action_type"), storyReactionOf(json),
        StoryReference::fromJson(object(json, u"story")));
}

std::optional<StoryMessageAction> StoryMessageAction::fromMessageJson(const QJsonObject &message)
{
    if (auto action = optionalObject(message, u"story_action")) {
        if (!isPresent(action->value(u"reaction"))) {
            const std::optional<QString> reaction = storyReactionOf(message);
            action->insert(QStringLiteral("reaction"), reaction ? QJsonValue(*reaction) : QJsonValue());
        }
        if (!action->value(u"story").isObject())
            action->insert(QStringLiteral("story"), storyPayloadOf(message));
        StoryMessageAction read = fromJson(*action);
        if (!read.m_actionType.trimmed().isEmpty())
            return read;
    }
    const QString type = storyActionTypeOf(message);
    if (type.isEmpty())
        return std::nullopt;
    return StoryMessageAction(type, storyReactionOf(message), StoryReference::fromJson(storyPayloadOf(message)));
}

bool StoryMessageAction::isStoryReaction() const
{
    return m_actionType.trimmed().toLower() == QLatin1String("story_reaction");
}

std::optional<QString> storyReactionOf(const QJsonObject &json)
{
    return optionalFirstNonBlank(json, {u"story_reaction", u"reaction", u"reaction_type", u"action_reaction"});
}

bool referencesStory(const QJsonObject &message)
{
    const QJsonObject story = object(message, u"story");
    QJsonValue storyId = firstPresent(message, {u"story_id", u"storyId"});
    if (!isPresent(storyId))
        storyId = story.value(u"story_id");
    if (integerOf(storyId, 0) >= 1)
        return true;
    QJsonValue mediaId = firstPresent(message, {u"story_media_id", u"storyMediaId", u"media_id"});
    if (!isPresent(mediaId))
        mediaId = firstPresent(story, {u"story_media_id", u"media_id"});
    return integerOf(mediaId, 0) >= 1;
}

QString storyActionTypeOf(const QJsonObject &message)
{
    static const QString reactionType = QStringLiteral("story_reaction");
    static const QString replyType = QStringLiteral("story_reply");
    for (const QStringView key : {u"message_type", u"action_type", u"story_action_type", u"story_message_type"}) {
        const QString type = lowerTrimmedText(message, key);
        if (type == reactionType || type == replyType)
            return type;
    }
    if (!referencesStory(message))
        return {};
    if (storyReactionOf(message))
        return reactionType;
    if (!messageTextOf(message).isEmpty())
        return replyType;
    return {};
}

QJsonObject storyPayloadOf(const QJsonObject &message)
{
    for (const QStringView key : {u"story", u"story_item", u"story_payload"}) {
        const QJsonValue value = message.value(key);
        if (value.isObject() && !value.toObject().isEmpty())
            return value.toObject();
    }
    QString mediaType = firstNonBlank(message, {u"story_media_type", u"media_type"});
    if (mediaType.isEmpty() && !trimmedText(message, u"story_video").isEmpty())
        mediaType = QStringLiteral("video");
    const QString source
        = firstNonBlank(message, {u"story_media_url", u"story_url", u"story_image", u"story_video", u"media_url"});
    const QString preview = firstNonBlank(message, {u"story_thumbnail", u"story_preview", u"thumbnail"});
    const QJsonObject media{
        {QStringLiteral("type"), mediaType},
        {QStringLiteral("src"), source},
        {QStringLiteral("url"), source},
        {QStringLiteral("preview"), preview},
        {QStringLiteral("preview_url"), preview},
        {QStringLiteral("mime_type"), text(message, u"story_mime_type")},
    };
    return QJsonObject{
        {QStringLiteral("story_id"), integerOf(firstPresent(message, {u"story_id", u"storyId"}), 0)},
        {QStringLiteral("story_media_id"),
            integerOf(firstPresent(message, {u"story_media_id", u"storyMediaId", u"media_id"}), 0)},
        {QStringLiteral("owner_user_id"),
            textForm(firstPresent(message, {u"story_owner_user_id", u"owner_user_id", u"owner_id"}))},
        {QStringLiteral("author"), QJsonObject()},
        {QStringLiteral("media"), media},
        {QStringLiteral("text"), firstNonBlank(message, {u"story_text", u"story_message", u"story_caption"})},
        {QStringLiteral("time"), text(message, u"story_time")},
        {QStringLiteral("time_ago"), text(message, u"story_time_ago")},
    };
}

QString storyActionLabel(const StoryMessageAction &action, const QString &text)
{
    if (action.isStoryReaction())
        return QStringLiteral("Reacted %1 to a story").arg(storyReactionEmoji(action));
    const QString trimmed = text.trimmed();
    if (!trimmed.isEmpty())
        return QStringLiteral("Replied to a story: ") + trimmed;
    return QStringLiteral("Replied to a story");
}

QString storyReactionEmoji(const StoryMessageAction &action)
{
    return reactionEmoji(action.reaction().value_or(QString()));
}
