#pragma once

#include "chat/model/MessageFile.h"
#include "chat/model/MessageSummary.h"
#include "chat/model/StoryMessageAction.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

// Reaction key to count.
using ReactionCounts = QMap<QString, qint64>;

// Anything but an object gives an empty map; each entry's trimmed key (empty
// keys skipped) maps to its value's integer (default 0).
ReactionCounts parseReactionCounts(const QJsonValue &value);

// Every raw message passes this before it is read: a locked message loses its
// content, the newer media layout and a GIF become "native_attachments", a
// "reply" object becomes "reply_to_message". Works on a copy. Raises
// JsonTypeError when the media object's "items" or "files" is not a list.
QJsonObject normalizeMessageJson(const QJsonObject &raw);

// One chat message.
class ChatMessage
{
    Q_GADGET
    QML_VALUE_TYPE(chatMessage)
    Q_PROPERTY(QString messageId READ messageId CONSTANT)
    Q_PROPERTY(QString conversationId READ conversationId CONSTANT)
    Q_PROPERTY(QString userId READ userId CONSTANT)
    Q_PROPERTY(QString userName READ userName CONSTANT)
    Q_PROPERTY(QString userFullname READ userFullname CONSTANT)
    Q_PROPERTY(QString userPicture READ userPicture CONSTANT)
    Q_PROPERTY(QString text READ text CONSTANT)
    Q_PROPERTY(QString image READ imageText CONSTANT)
    Q_PROPERTY(QString video READ videoText CONSTANT)
    Q_PROPERTY(QString voiceNote READ voiceNoteText CONSTANT)
    Q_PROPERTY(QString sticker READ stickerText CONSTANT)
    Q_PROPERTY(QString stickerPreview READ stickerPreviewText CONSTANT)
    Q_PROPERTY(QString stickerTitle READ stickerTitleText CONSTANT)
    Q_PROPERTY(QString messageType READ messageType CONSTANT)
    Q_PROPERTY(bool hasStoryAction READ hasStoryAction CONSTANT)
    Q_PROPERTY(StoryMessageAction storyAction READ storyActionValue CONSTANT)
    Q_PROPERTY(QString storyReaction READ storyReactionText CONSTANT)
    Q_PROPERTY(bool hasFile READ hasFile CONSTANT)
    Q_PROPERTY(MessageFile file READ fileValue CONSTANT)
    Q_PROPERTY(QString time READ time CONSTANT)
    Q_PROPERTY(QString timeAgo READ timeAgo CONSTANT)
    Q_PROPERTY(QVariantMap reactions READ reactionsMap CONSTANT)
    Q_PROPERTY(qint64 reactionsTotalCount READ reactionsTotalCount CONSTANT)
    Q_PROPERTY(QString reactionsTotalCountFormatted READ reactionsTotalCountFormatted CONSTANT)
    Q_PROPERTY(bool iReact READ iReact CONSTANT)
    Q_PROPERTY(QString iReaction READ iReactionText CONSTANT)
    Q_PROPERTY(bool edited READ edited CONSTANT)
    Q_PROPERTY(QVariantList nativeAttachments READ nativeAttachmentList CONSTANT)
    Q_PROPERTY(bool hasReplyTo READ hasReplyTo CONSTANT)
    Q_PROPERTY(MessageSummary replyTo READ replyToValue CONSTANT)
    Q_PROPERTY(bool hasCall READ hasCall CONSTANT)
    Q_PROPERTY(QVariantMap call READ callMap CONSTANT)
    Q_PROPERTY(bool canGetDetails READ canGetDetails CONSTANT)
    Q_PROPERTY(QString previewText READ previewText CONSTANT)

public:
    ChatMessage() = default;

    // Normalises, then reads. Never fails on missing keys; raises
    // JsonTypeError where a list or object of the wrong kind is found.
    static ChatMessage fromJson(const QJsonObject &raw);

    // The fields a copy may change; each one not given is kept.
    struct Changes
    {
        std::optional<QString> conversationId{};
        std::optional<QString> text{};
        std::optional<ReactionCounts> reactions{};
        std::optional<qint64> reactionsTotalCount{};
        std::optional<QString> reactionsTotalCountFormatted{};
        std::optional<bool> iReact{};
        std::optional<QString> iReaction{};
        std::optional<bool> edited{};
    };
    ChatMessage copyWith(const Changes &changes) const;

    const std::optional<qint64> &pageId() const { return m_pageId; }
    const QString &messageId() const { return m_messageId; }
    const QString &conversationId() const { return m_conversationId; }
    const QString &userId() const { return m_userId; }
    const QString &userName() const { return m_userName; }
    const QString &userFullname() const { return m_userFullname; }
    const QString &userPicture() const { return m_userPicture; }
    const QString &text() const { return m_text; }
    const std::optional<QString> &image() const { return m_image; }
    const std::optional<QString> &video() const { return m_video; }
    const std::optional<QString> &voiceNote() const { return m_voiceNote; }
    const std::optional<QString> &sticker() const { return m_sticker; }
    const std::optional<QString> &stickerPreview() const { return m_stickerPreview; }
    const std::optional<QString> &stickerTitle() const { return m_stickerTitle; }
    const QString &messageType() const { return m_messageType; }
    const std::optional<StoryMessageAction> &storyAction() const { return m_storyAction; }
    const std::optional<qint64> &storyId() const { return m_storyId; }
    const std::optional<qint64> &storyMediaId() const { return m_storyMediaId; }
    const std::optional<QString> &storyReaction() const { return m_storyReaction; }
    const std::optional<MessageFile> &file() const { return m_file; }
    const QString &time() const { return m_time; }
    const QString &timeAgo() const { return m_timeAgo; }
    const ReactionCounts &reactions() const { return m_reactions; }
    qint64 reactionsTotalCount() const { return m_reactionsTotalCount; }
    const QString &reactionsTotalCountFormatted() const { return m_reactionsTotalCountFormatted; }
    bool iReact() const { return m_iReact; }
    const std::optional<QString> &iReaction() const { return m_iReaction; }
    bool edited() const { return m_edited; }
    const QList<NativeAttachment> &nativeAttachments() const { return m_nativeAttachments; }
    const std::optional<MessageSummary> &replyTo() const { return m_replyTo; }
    const std::optional<QJsonObject> &call() const { return m_call; }
    bool canGetDetails() const { return m_canGetDetails; }

    bool hasImage() const { return m_image && !m_image->isEmpty(); }
    bool hasVideo() const { return m_video && !m_video->isEmpty(); }
    bool hasVoiceNote() const { return m_voiceNote && !m_voiceNote->isEmpty(); }
    bool hasSticker() const { return m_sticker && !m_sticker->isEmpty(); }
    // Media, a file or a web link in the text.
    bool hasSharedContent() const;
    // The one-line preview of lists and notifications.
    QString previewText() const;

    // For views.
    QString imageText() const { return m_image.value_or(QString()); }
    QString videoText() const { return m_video.value_or(QString()); }
    QString voiceNoteText() const { return m_voiceNote.value_or(QString()); }
    QString stickerText() const { return m_sticker.value_or(QString()); }
    QString stickerPreviewText() const { return m_stickerPreview.value_or(QString()); }
    QString stickerTitleText() const { return m_stickerTitle.value_or(QString()); }
    bool hasStoryAction() const { return m_storyAction.has_value(); }
    StoryMessageAction storyActionValue() const { return m_storyAction.value_or(StoryMessageAction()); }
    QString storyReactionText() const { return m_storyReaction.value_or(QString()); }
    bool hasFile() const { return m_file.has_value(); }
    MessageFile fileValue() const { return m_file.value_or(MessageFile()); }
    QVariantMap reactionsMap() const;
    QString iReactionText() const { return m_iReaction.value_or(QString()); }
    QVariantList nativeAttachmentList() const;
    bool hasReplyTo() const { return m_replyTo.has_value(); }
    MessageSummary replyToValue() const { return m_replyTo.value_or(MessageSummary()); }
    bool hasCall() const { return m_call.has_value(); }
    QVariantMap callMap() const { return m_call ? m_call->toVariantMap() : QVariantMap(); }

    bool operator==(const ChatMessage &) const = default;

private:
    static ChatMessage readFields(const QJsonObject &json);

    std::optional<qint64> m_pageId;
    QString m_messageId;
    QString m_conversationId;
    QString m_userId;
    QString m_userName;
    QString m_userFullname;
    QString m_userPicture;
    QString m_text;
    std::optional<QString> m_image;
    std::optional<QString> m_video;
    std::optional<QString> m_voiceNote;
    std::optional<QString> m_sticker;
    std::optional<QString> m_stickerPreview;
    std::optional<QString> m_stickerTitle;
    QString m_messageType;
    std::optional<StoryMessageAction> m_storyAction;
    std::optional<qint64> m_storyId;
    std::optional<qint64> m_storyMediaId;
    std::optional<QString> m_storyReaction;
    std::optional<MessageFile> m_file;
    QString m_time;
    QString m_timeAgo;
    ReactionCounts m_reactions;
    qint64 m_reactionsTotalCount = 0;
    QString m_reactionsTotalCountFormatted;
    bool m_iReact = false;
    std::optional<QString> m_iReaction;
    bool m_edited = false;
    QList<NativeAttachment> m_nativeAttachments;
    std::optional<MessageSummary> m_replyTo;
    std::optional<QJsonObject> m_call;
    bool m_canGetDetails = true;
};
