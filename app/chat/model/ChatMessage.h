#pragma once

#include "chat/model/JsonRead.h"
#include "chat/model/MessageFile.h"
#include "chat/model/MessageSummary.h"
#include "chat/model/StoryMessageAction.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSharedData>
#include <QSharedDataPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>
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
    // An empty message (no id, no content).
    ChatMessage();

    // Normalises, then reads. Never fails on missing keys; raises
    // JsonTypeError where a list or object of the wrong kind is found.
    static ChatMessage fromJson(const QJsonObject &raw);
    // The same, sharing the texts that repeat over the messages of one answer.
    static ChatMessage fromJson(const QJsonObject &raw, JsonRead::TextPool &pool);
    // The messages of the list under the key, read with one pool.
    static QList<ChatMessage> listFromJson(const QJsonObject &json, QStringView key);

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

    const std::optional<qint64> &pageId() const { return extras().pageId; }
    const QString &messageId() const { return d->messageId; }
    // The message id as a decimal integer, none when it is not one.
    const std::optional<qint64> &messageNumber() const { return d->messageNumber; }
    const QString &conversationId() const { return d->conversationId; }
    const QString &userId() const { return d->userId; }
    const QString &userName() const { return d->userName; }
    const QString &userFullname() const { return d->userFullname; }
    const QString &userPicture() const { return d->userPicture; }
    const QString &text() const { return d->text; }
    const std::optional<QString> &image() const { return extras().image; }
    const std::optional<QString> &video() const { return extras().video; }
    const std::optional<QString> &voiceNote() const { return extras().voiceNote; }
    const std::optional<QString> &sticker() const { return extras().sticker; }
    const std::optional<QString> &stickerPreview() const { return extras().stickerPreview; }
    const std::optional<QString> &stickerTitle() const { return extras().stickerTitle; }
    const QString &messageType() const { return d->messageType; }
    const std::optional<StoryMessageAction> &storyAction() const { return d->storyAction.get(); }
    const std::optional<qint64> &storyId() const { return extras().storyId; }
    const std::optional<qint64> &storyMediaId() const { return extras().storyMediaId; }
    const std::optional<QString> &storyReaction() const { return extras().storyReaction; }
    const std::optional<MessageFile> &file() const { return d->file.get(); }
    const QString &time() const { return d->time; }
    const QString &timeAgo() const { return d->timeAgo; }
    const ReactionCounts &reactions() const { return d->reactions; }
    qint64 reactionsTotalCount() const { return d->reactionsTotalCount; }
    const QString &reactionsTotalCountFormatted() const { return d->reactionsTotalCountFormatted; }
    bool iReact() const { return d->iReact; }
    const std::optional<QString> &iReaction() const { return d->iReaction; }
    bool edited() const { return d->edited; }
    const QList<NativeAttachment> &nativeAttachments() const { return d->nativeAttachments; }
    const std::optional<MessageSummary> &replyTo() const { return d->replyTo.get(); }
    const std::optional<QJsonObject> &call() const { return d->call.get(); }
    bool canGetDetails() const { return d->canGetDetails; }

    bool hasImage() const { return image() && !image()->isEmpty(); }
    bool hasVideo() const { return video() && !video()->isEmpty(); }
    bool hasVoiceNote() const { return voiceNote() && !voiceNote()->isEmpty(); }
    bool hasSticker() const { return sticker() && !sticker()->isEmpty(); }
    // Media, a file or a web link in the text.
    bool hasSharedContent() const;
    // The one-line preview of lists and notifications.
    QString previewText() const;

    // For views.
    QString imageText() const { return image().value_or(QString()); }
    QString videoText() const { return video().value_or(QString()); }
    QString voiceNoteText() const { return voiceNote().value_or(QString()); }
    QString stickerText() const { return sticker().value_or(QString()); }
    QString stickerPreviewText() const { return stickerPreview().value_or(QString()); }
    QString stickerTitleText() const { return stickerTitle().value_or(QString()); }
    bool hasStoryAction() const { return storyAction().has_value(); }
    StoryMessageAction storyActionValue() const { return storyAction().value_or(StoryMessageAction()); }
    QString storyReactionText() const { return storyReaction().value_or(QString()); }
    bool hasFile() const { return file().has_value(); }
    MessageFile fileValue() const { return file().value_or(MessageFile()); }
    QVariantMap reactionsMap() const;
    QString iReactionText() const { return iReaction().value_or(QString()); }
    QVariantList nativeAttachmentList() const;
    bool hasReplyTo() const { return replyTo().has_value(); }
    MessageSummary replyToValue() const { return replyTo().value_or(MessageSummary()); }
    bool hasCall() const { return call().has_value(); }
    QVariantMap callMap() const { return call() ? call()->toVariantMap() : QVariantMap(); }

    // Equal fields; copies of one message compare without reading them.
    bool operator==(const ChatMessage &other) const
    {
        return d == other.d || static_cast<const Fields &>(*d) == static_cast<const Fields &>(*other.d);
    }
    // The same message data (a copy, not a re-read or changed message).
    bool sharesDataWith(const ChatMessage &other) const { return d == other.d; }

private:
    // A message is a handle to its fields: copies share them, so the state,
    // the list model and the views hold one copy of each message.
    // A part few messages carry (the media and story keys, a story action, a
    // file, a quoted message, a call), held apart and shared between copies,
    // so a plain message stays small: its fields take one block of about
    // 450 bytes, written once per message read. Each part has its own block: one block for all of them would be
    // over a kilobyte, a size the allocator serves by first merging every
    // small block freed since, which made reading a long page slow down.
    template<typename T>
    struct Part
    {
        std::shared_ptr<const std::optional<T>> held;

        Part() = default;
        explicit Part(std::optional<T> value)
        {
            if (value)
                held = std::make_shared<const std::optional<T>>(std::move(value));
        }
        const std::optional<T> &get() const
        {
            static const std::optional<T> none;
            return held ? *held : none;
        }
        // The value, or a default one when there is none.
        const T &valueOrEmpty() const
        {
            static const T empty{};
            return held ? **held : empty;
        }
        // Compared by what it holds.
        bool operator==(const Part &other) const { return held == other.held || get() == other.get(); }
    };

    // The media and story keys a plain text message does not carry.
    struct Extras
    {
        std::optional<qint64> pageId;
        std::optional<QString> image;
        std::optional<QString> video;
        std::optional<QString> voiceNote;
        std::optional<QString> sticker;
        std::optional<QString> stickerPreview;
        std::optional<QString> stickerTitle;
        std::optional<qint64> storyId;
        std::optional<qint64> storyMediaId;
        std::optional<QString> storyReaction;

        bool any() const
        {
            return pageId || image || video || voiceNote || sticker || stickerPreview || stickerTitle || storyId
                || storyMediaId || storyReaction;
        }
        bool operator==(const Extras &) const = default;
    };

    struct Fields
    {
        QString messageId;
        std::optional<qint64> messageNumber;
        QString conversationId;
        QString userId;
        QString userName;
        QString userFullname;
        QString userPicture;
        QString text;
        std::optional<QString> iReaction;
        QString messageType;
        QString time;
        QString timeAgo;
        ReactionCounts reactions;
        qint64 reactionsTotalCount = 0;
        QString reactionsTotalCountFormatted;
        bool iReact = false;
        bool edited = false;
        bool canGetDetails = true;
        QList<NativeAttachment> nativeAttachments;
        Part<Extras> extras;
        Part<StoryMessageAction> storyAction;
        Part<MessageFile> file;
        Part<MessageSummary> replyTo;
        Part<QJsonObject> call;

        bool operator==(const Fields &) const = default;
    };
    struct Data : QSharedData, Fields
    { };
    explicit ChatMessage(QSharedDataPointer<Data> data) : d(std::move(data)) { }
    const Extras &extras() const { return d->extras.valueOrEmpty(); }

    QSharedDataPointer<Data> d;
};

Q_DECLARE_TYPEINFO(ChatMessage, Q_RELOCATABLE_TYPE);
