#pragma once

// The keys the message readers read, gathered in one pass over a message
// object (also over a quoted message and a conversation's last message).
// For the message readers of this folder only.
#include "chat/model/JsonRead.h"
#include "chat/model/MessageFile.h"
#include "chat/model/StoryMessageAction.h"

enum class MessageKey {
    // Sender and identity.
    pageId,
    messageId,
    conversationId,
    userId,
    userName,
    userFullname,
    userFirstname,
    userLastname,
    userPicture,
    // Body and media.
    message,
    messageDecoded,
    messageType,
    image,
    video,
    voiceNote,
    sticker,
    stickerPreview,
    stickerTitle,
    gif,
    media,
    nativeAttachments,
    call,
    // Times and reactions.
    time,
    timeAgo,
    reactions,
    reactionsTotalCount,
    reactionsTotalCountFormatted,
    iReact,
    iReaction,
    edited,
    isEdited,
    // Replies.
    replyToMessage,
    reply,
    // Locking.
    canGetDetails,
    needsPayment,
    needsAgeVerification,
    // The attached file.
    file,
    fileAttachment,
    fileSource,
    fileUrl,
    downloadUrl,
    fileName,
    fileMimeType,
    mimeType,
    fileExtension,
    fileSize,
    mediaUrl,
    url,
    source,
    // Stories.
    storyAction,
    story,
    storyItem,
    storyPayload,
    actionType,
    storyActionType,
    storyMessageType,
    storyId,
    storyIdCamel,
    storyMediaId,
    storyMediaIdCamel,
    mediaId,
    storyReaction,
    reaction,
    reactionType,
    actionReaction,
    storyMediaType,
    mediaType,
    storyVideo,
    storyMediaUrl,
    storyUrl,
    storyImage,
    storyThumbnail,
    storyPreview,
    thumbnail,
    storyMimeType,
    storyOwnerUserId,
    ownerUserId,
    ownerId,
    storyText,
    storyMessage,
    storyCaption,
    storyTime,
    storyTimeAgo,
    count
};

template<>
struct JsonRead::FieldNames<MessageKey>
{
    static constexpr const char *names[] = {
        "page_id",
        "message_id",
        "conversation_id",
        "user_id",
        "user_name",
        "user_fullname",
        "user_firstname",
        "user_lastname",
        "user_picture",
        "message",
        "message_decoded",
        "message_type",
        "image",
        "video",
        "voice_note",
        "sticker",
        "sticker_preview",
        "sticker_title",
        "gif",
        "media",
        "native_attachments",
        "call",
        "time",
        "time_ago",
        "reactions",
        "reactions_total_count",
        "reactions_total_count_formatted",
        "i_react",
        "i_reaction",
        "edited",
        "is_edited",
        "reply_to_message",
        "reply",
        "can_get_details",
        "needs_payment",
        "needs_age_verification",
        "file",
        "file_attachment",
        "file_source",
        "file_url",
        "download_url",
        "file_name",
        "file_mime_type",
        "mime_type",
        "file_extension",
        "file_size",
        "media_url",
        "url",
        "source",
        "story_action",
        "story",
        "story_item",
        "story_payload",
        "action_type",
        "story_action_type",
        "story_message_type",
        "story_id",
        "storyId",
        "story_media_id",
        "storyMediaId",
        "media_id",
        "story_reaction",
        "reaction",
        "reaction_type",
        "action_reaction",
        "story_media_type",
        "media_type",
        "story_video",
        "story_media_url",
        "story_url",
        "story_image",
        "story_thumbnail",
        "story_preview",
        "thumbnail",
        "story_mime_type",
        "story_owner_user_id",
        "owner_user_id",
        "owner_id",
        "story_text",
        "story_message",
        "story_caption",
        "story_time",
        "story_time_ago",
    };
    static_assert(std::size(names) == std::size_t(MessageKey::count));
};

using MessageFields = JsonRead::FieldTable<MessageKey>;

// Whether the message's content is withheld from the viewer (details not
// allowed, payment or age verification needed).
bool isLockedMessage(const MessageFields &fields);
// The fields of a locked message: its content keys emptied and it marked
// "locked", as normalizeMessageJson does to the object.
void lockMessageFields(MessageFields &fields);

// The message text: "message_decoded" when not empty, else "message", cleaned.
QString messageTextOf(const MessageFields &fields);

// The readers of a message's parts over its fields, given the message's
// "message_type" text and its text (messageTextOf), which the message reader
// has read already.
std::optional<MessageFile> fileOfMessage(const MessageFields &message, const QString &messageType);
std::optional<StoryMessageAction> storyActionOfMessage(
    const MessageFields &message, const QString &messageType, const QString &text);
// The story reaction: the first non-blank of "story_reaction", "reaction",
// "reaction_type", "action_reaction".
std::optional<QString> storyReactionOf(const MessageFields &fields);
// Whether a message names a story (by story id or story media id).
bool referencesStory(const MessageFields &message);
// "story_reaction", "story_reply" or empty.
QString storyActionTypeOf(const MessageFields &message, const QString &messageType, const QString &text);
// The story a message points at: its "story", "story_item" or
// "story_payload" object, else one built from its flat story keys.
StoryReference storyReferenceOf(const MessageFields &message);
