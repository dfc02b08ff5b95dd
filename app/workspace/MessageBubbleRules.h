#pragma once

#include "chat/model/ChatMessage.h"
#include "chat/model/ReactionType.h"

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QQmlEngine;
class QJSEngine;

// What a message bubble shows, each rule a function of the message. Texts
// that come from the translation lookup answer in the current language.
namespace BubbleRules {

// ---- the bubble ----------------------------------------------------------------

// Whether the bubble shows a body text: a message with text does; one with
// only a picture, video, voice note or sticker does not; any other shows its
// preview text unless it carries a file ("Attachment" for an empty message).
bool hasTextBody(const ChatMessage &message);
// Only own messages with a text that is not blank can be edited.
bool canEdit(const ChatMessage &message, bool mine);
inline bool canDelete(bool mine)
{
    return mine;
}
// The name above another member's bubble: the full name, else the user name.
QString senderName(const ChatMessage &message);
// A bubble with a video may be wider.
int maxBubbleWidth(const ChatMessage &message);
// The text "Copy" puts on the clipboard: the plain form of the preview text,
// trimmed (empty: nothing is copied).
QString copyText(const ChatMessage &message);
// Puts the copy text on the clipboard as plain text; false (and nothing
// copied) when it is empty.
bool copyToClipboard(const ChatMessage &message);

// The fill of other members' bubbles (own bubbles take the readable brand).
QColor otherBubbleFill(bool dark);
// The message menu's panel and its "Delete" row.
QColor menuFill(bool dark);
QColor deleteColor();

// ---- content by kind ---------------------------------------------------------------

// Whether one of the message's attachments has this address (a blank
// address never matches).
bool repeatsAttachment(const ChatMessage &message, const QString &url);
// The picture, video and file of the message itself, unless an attachment
// repeats them (the attachment shows them then).
bool showsPhotoTile(const ChatMessage &message);
bool showsVideo(const ChatMessage &message);
bool showsFileCard(const ChatMessage &message);
// The attachments a content view shows: all of them, or without those that
// repeat the message's own picture, video or file.
QList<NativeAttachment> shownAttachments(const ChatMessage &message, bool keepAll);

// The call record of a message's call map.
struct CallRow
{
    bool video = false; // only the boolean true of "is_video_call" or "is_video"
    QString title; // "label", else "status", else "Call" (translated)
    QString subtitle; // "duration_formatted", else "duration"
    bool operator==(const CallRow &) const = default;
};
CallRow callRow(const QJsonObject &call);

// The card of a message's own file.
struct FileCard
{
    QString title; // the name, else "File attachment"
    QString subtitle; // the extension in capitals, else "Tap to open file"
    QString url; // the download address, else the address
    bool operator==(const FileCard &) const = default;
};
FileCard fileCard(const MessageFile &file);

// The card of an attachment shown as a file: its name, else "File"
// (translated).
QString attachmentTitle(const NativeAttachment &attachment);

// The card of a story reaction or reply.
struct StoryCard
{
    bool reaction = false; // a reaction (else a reply)
    QString heading;
    QString reactionKey; // the action's reaction, else the message's story reaction
    QString thumbnailUrl;
    QString author;
    bool video = false;
    QString text; // the story's own text, trimmed
    bool operator==(const StoryCard &) const = default;
};
StoryCard storyCard(const ChatMessage &message, bool mine);
QString storyThumbnailUrl(const StoryReferenceMedia &media);
QString storyAuthorName(const StoryReferenceAuthor &author);
bool isStoryVideo(const StoryReferenceMedia &media);

// The sticker's picture (its preview when there is one) and title.
QString stickerUrl(const ChatMessage &message);
QString stickerTitle(const ChatMessage &message);

// ---- reactions ---------------------------------------------------------------

// The pill under a bubble shows only while the total is above 0.
bool showsPill(const ChatMessage &message);
// Up to three keys, most given first (equal counts in the map's order);
// without any, the viewer's own reaction when a type has that key, else
// "like".
QStringList pillKeys(const ChatMessage &message, const QList<ReactionType> &types);
// The server's formatted total, else the total.
QString pillCountText(const ChatMessage &message);
// Of the given keys, the first three that are not blank.
QStringList stackKeys(const QStringList &keys);
// The first type with exactly this key.
std::optional<ReactionType> reactionTypeFor(const QString &key, const QList<ReactionType> &types);

// ---- the message menu -----------------------------------------------------------------

inline constexpr double menuWidth = 360;
// The menu's height as its placement assumes it.
double menuHeightEstimate(bool hasReactionTypes, bool replyOrPin);
// The panel's top-left corner in window coordinates: centred on the anchor
// and inside the window's sides; above the anchor when it fits there, else
// below it.
QPointF menuPosition(const QRectF &anchor, const QSizeF &window, double topInset, double height);

} // namespace BubbleRules

// Everything one bubble shows, worked out once per message for its delegate.
class BubbleView
{
    Q_GADGET
    QML_VALUE_TYPE(bubbleView)
    Q_PROPERTY(QString senderName MEMBER senderName CONSTANT)
    Q_PROPERTY(int maxWidth MEMBER maxWidth CONSTANT)
    Q_PROPERTY(bool locked MEMBER locked CONSTANT)
    Q_PROPERTY(bool hasBody MEMBER hasBody CONSTANT)
    Q_PROPERTY(QString bodyHtml MEMBER bodyHtml CONSTANT)
    Q_PROPERTY(bool canEdit MEMBER canEdit CONSTANT)
    Q_PROPERTY(bool canDelete MEMBER canDelete CONSTANT)
    Q_PROPERTY(QString replyText MEMBER replyText CONSTANT)
    Q_PROPERTY(bool hasCall MEMBER hasCall CONSTANT)
    Q_PROPERTY(bool callVideo MEMBER callVideo CONSTANT)
    Q_PROPERTY(QString callTitle MEMBER callTitle CONSTANT)
    Q_PROPERTY(QString callSubtitle MEMBER callSubtitle CONSTANT)
    Q_PROPERTY(QVariantList attachments MEMBER attachments CONSTANT)
    Q_PROPERTY(bool hasStory MEMBER hasStory CONSTANT)
    Q_PROPERTY(bool storyReaction MEMBER storyReaction CONSTANT)
    Q_PROPERTY(QString storyHeading MEMBER storyHeading CONSTANT)
    Q_PROPERTY(QString storyReactionKey MEMBER storyReactionKey CONSTANT)
    Q_PROPERTY(QString storyThumbnail MEMBER storyThumbnail CONSTANT)
    Q_PROPERTY(QString storyAuthor MEMBER storyAuthor CONSTANT)
    Q_PROPERTY(bool storyVideo MEMBER storyVideo CONSTANT)
    Q_PROPERTY(QString storyText MEMBER storyText CONSTANT)
    Q_PROPERTY(QString stickerUrl MEMBER stickerUrl CONSTANT)
    Q_PROPERTY(QString stickerTitle MEMBER stickerTitle CONSTANT)
    Q_PROPERTY(QString photoUrl MEMBER photoUrl CONSTANT)
    Q_PROPERTY(QString videoUrl MEMBER videoUrl CONSTANT)
    Q_PROPERTY(QString voiceNoteUrl MEMBER voiceNoteUrl CONSTANT)
    Q_PROPERTY(bool hasFileCard MEMBER hasFileCard CONSTANT)
    Q_PROPERTY(QString fileTitle MEMBER fileTitle CONSTANT)
    Q_PROPERTY(QString fileSubtitle MEMBER fileSubtitle CONSTANT)
    Q_PROPERTY(QString fileUrl MEMBER fileUrl CONSTANT)
    Q_PROPERTY(bool hasPill MEMBER hasPill CONSTANT)
    Q_PROPERTY(QStringList pillKeys MEMBER pillKeys CONSTANT)
    Q_PROPERTY(QString pillCountText MEMBER pillCountText CONSTANT)
    Q_PROPERTY(QString metaTime MEMBER metaTime CONSTANT)

public:
    static BubbleView of(const ChatMessage &message, bool mine, const QList<ReactionType> &types);

    QString senderName; // empty on own messages
    int maxWidth = 390;
    bool locked = false; // only the locked row shows
    bool hasBody = false;
    QString bodyHtml; // safe rich text
    bool canEdit = false;
    bool canDelete = false;
    QString replyText; // the quoted message's preview (empty: no quote)
    bool hasCall = false;
    bool callVideo = false;
    QString callTitle;
    QString callSubtitle;
    // Each a map: kind ("photo", "video", "audio", "file"), url, title.
    QVariantList attachments;
    bool hasStory = false;
    bool storyReaction = false;
    QString storyHeading;
    QString storyReactionKey;
    QString storyThumbnail;
    QString storyAuthor;
    bool storyVideo = false;
    QString storyText;
    QString stickerUrl; // empty: no sticker
    QString stickerTitle;
    QString photoUrl; // empty: no photo tile
    QString videoUrl; // empty: no video
    QString voiceNoteUrl; // empty: no voice note
    bool hasFileCard = false;
    QString fileTitle;
    QString fileSubtitle;
    QString fileUrl;
    bool hasPill = false;
    QStringList pillKeys;
    QString pillCountText;
    QString metaTime; // the relative time, else the clock time
};

// QML entry (singleton BubbleRules). Bindings that show a translated text
// also read I18n.languageCode, so that they follow a language switch.
class MessageBubbleRulesQml : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(BubbleRules)
    QML_SINGLETON
    Q_PROPERTY(double menuWidth READ menuWidth CONSTANT)

public:
    static MessageBubbleRulesQml *create(QQmlEngine *, QJSEngine *) { return new MessageBubbleRulesQml; }

    // reactionTypes: a list of reactionType values.
    Q_INVOKABLE BubbleView view(const ChatMessage &message, bool mine, const QVariantList &reactionTypes) const;
    Q_INVOKABLE QString reactionEmoji(const QString &key) const;
    // A bubble's body with its links in the colour.
    Q_INVOKABLE QString linkStyled(const QString &html, const QColor &link) const;
    double menuWidth() const { return BubbleRules::menuWidth; }
    // The fill of other members' bubbles and of the message menu.
    Q_INVOKABLE QColor otherBubbleFill(bool dark) const { return BubbleRules::otherBubbleFill(dark); }
    Q_INVOKABLE QColor menuFill(bool dark) const { return BubbleRules::menuFill(dark); }
    Q_INVOKABLE QColor deleteColor() const { return BubbleRules::deleteColor(); }
    Q_INVOKABLE QStringList stackKeys(const QStringList &keys) const { return BubbleRules::stackKeys(keys); }
    // The reaction type with that key (an empty one when none has it).
    Q_INVOKABLE ReactionType reactionTypeFor(const QString &key, const QVariantList &reactionTypes) const;
    Q_INVOKABLE double menuHeight(bool hasReactionTypes, bool replyOrPin) const
    {
        return BubbleRules::menuHeightEstimate(hasReactionTypes, replyOrPin);
    }
    Q_INVOKABLE QPointF menuPosition(const QRectF &anchor, double windowWidth, double windowHeight, double height) const
    {
        return BubbleRules::menuPosition(anchor, QSizeF(windowWidth, windowHeight), 0, height);
    }
    static QList<ReactionType> typesOf(const QVariantList &list);
};
