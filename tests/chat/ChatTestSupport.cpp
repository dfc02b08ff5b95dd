/*
 * Flattens chat model objects into JSON objects, so that a test table can state the expected
 * fields and compare them key by key. The message and summary overloads share the story-action and
 * file helpers, so both render those fields alike. Absent optionals passed through opt or these
 * helpers become JSON null, which stays distinct from an empty string.
 */
#include "chat/ChatTestSupport.h"

namespace ChatTest {

QJsonObject describe(const std::optional<MessageFile> &file)
{
    // An absent file gives an empty object here, whereas fileValue gives null for the same input.
    if (!file)
        return {};
    return QJsonObject{{"source", file->source()}, {"url", file->url()}, {"downloadUrl", file->downloadUrl()},
        {"name", file->name()}, {"mimeType", file->mimeType()}, {"extension", file->extension()},
        {"size", file->size()}};
}

namespace {
QJsonValue describeAction(const std::optional<StoryMessageAction> &action)
{
    if (!action)
        return QJsonValue();
    // A type "a" with reaction "love" prints as "a|love", and without a reaction as "a|-".
    return QStringLiteral("%1|%2").arg(action->actionType(), action->reaction().value_or(QStringLiteral("-")));
}
QJsonValue fileValue(const std::optional<MessageFile> &file)
{
    return file ? QJsonValue(describe(file)) : QJsonValue();
}
} // namespace

QJsonObject describe(const ChatMessage &m)
{
    QJsonObject reactions;
    for (auto it = m.reactions().constBegin(); it != m.reactions().constEnd(); ++it)
        reactions.insert(it.key(), it.value());
    QJsonArray attachments;
    // The three-argument arg() substitutes in one pass, so a percent sequence inside a URL is not
    // taken for a placeholder. List order is kept, so expected arrays must match it.
    for (const NativeAttachment &a : m.nativeAttachments())
        attachments.append(QStringLiteral("%1 %2 %3").arg(a.kind(), a.url(), a.name()));
    // Unlike the other optional parts, storyText is an empty string when there is no story action.
    // replyTo keeps only the quoted message's text.
    return QJsonObject{
        {"pageId", opt(m.pageId())},
        {"messageId", m.messageId()},
        {"conversationId", m.conversationId()},
        {"userId", m.userId()},
        {"userName", m.userName()},
        {"userFullname", m.userFullname()},
        {"userPicture", m.userPicture()},
        {"text", m.text()},
        {"image", opt(m.image())},
        {"video", opt(m.video())},
        {"voiceNote", opt(m.voiceNote())},
        {"sticker", opt(m.sticker())},
        {"stickerPreview", opt(m.stickerPreview())},
        {"stickerTitle", opt(m.stickerTitle())},
        {"messageType", m.messageType()},
        {"storyAction", describeAction(m.storyAction())},
        {"storyText", m.storyAction() ? m.storyAction()->story().text() : QString()},
        {"storyId", opt(m.storyId())},
        {"file", fileValue(m.file())},
        {"time", m.time()},
        {"reactions", reactions},
        {"reactionsTotalCount", m.reactionsTotalCount()},
        {"iReact", m.iReact()},
        {"iReaction", opt(m.iReaction())},
        {"edited", m.edited()},
        {"attachments", attachments},
        {"replyTo", m.replyTo() ? QJsonValue(m.replyTo()->text()) : QJsonValue()},
        {"call", m.call() ? QJsonValue(*m.call()) : QJsonValue()},
        {"canGetDetails", m.canGetDetails()},
        {"previewText", m.previewText()},
        {"hasSharedContent", m.hasSharedContent()},
    };
}

QJsonObject describe(const MessageSummary &s)
{
    return QJsonObject{
        {"messageId", s.messageId()},
        {"text", s.text()},
        {"image", opt(s.image())},
        {"sticker", opt(s.sticker())},
        {"messageType", s.messageType()},
        {"storyAction", describeAction(s.storyAction())},
        {"file", fileValue(s.file())},
        {"previewText", s.previewText()},
    };
}

} // namespace ChatTest
