/*
 * Turns one chat message into the ready values its bubble draws. BubbleView::of ties it together:
 * it asks the small functions in BubbleRules one after another and copies their answers into a
 * flat value, which QML gets through MessageBubbleRulesQml::view. The rules keep no state between
 * calls; only copyToClipboard acts on something outside, and translated titles depend on the
 * current language. Own media and attachments are compared by resolved address, so that a picture,
 * video or file that came both ways is not shown twice.
 */
#include "workspace/MessageBubbleRules.h"

#include "chat/model/JsonRead.h"
#include "chat/model/ReactionEmoji.h"
#include "core/ApiConfig.h"
#include "core/HtmlSanitizer.h"
#include "i18n/AppTranslations.h"
#include "workspace/MessageBodyText.h"
#include "workspace/WorkspaceRules.h"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>

namespace BubbleRules {

namespace {

// An absent value and one of white space alone count the same, so a caller may dereference after a
// false answer without a further test.
bool blank(const std::optional<QString> &text)
{
    return !text || text->trimmed().isEmpty();
}

// The text form of the first key that is present and not null.
QString firstPresent(const QJsonObject &json, std::initializer_list<QStringView> keys, const QString &fallback)
{
    // The order of the list is the order of preference; a key that holds null is passed over like
    // a missing one.
    for (const QStringView key : keys) {
        const QJsonValue value = json.value(key);
        if (JsonRead::isPresent(value))
            return JsonRead::textForm(value);
    }
    return fallback;
}

// The candidates come as pointers, none of which may be null. The winner is returned trimmed, the
// fallback exactly as given: " " and " Ann " give "Ann".
QString firstNonBlank(std::initializer_list<const QString *> texts, const QString &fallback = QString())
{
    for (const QString *text : texts)
        if (!text->trimmed().isEmpty())
            return text->trimmed();
    return fallback;
}

// An address as the bubble loads or opens it: one without a host is the
// site's; one that cannot be made an http or https address stays as it came
// (nothing loads or opens it then).
QString shownAddress(const QString &address)
{
    const QString resolved = siteAddress(address);
    return resolved.isEmpty() ? address : resolved;
}

bool sameAddress(const QString &a, const QString &b)
{
    // Comparing the resolved forms lets a path without a host match the full address of the same
    // file. The blank test comes first so that two empty addresses do not count as a match.
    return !a.trimmed().isEmpty() && shownAddress(a) == shownAddress(b);
}

} // namespace

bool hasTextBody(const ChatMessage &message)
{
    // Text is tested before the media, so a picture with a caption shows both the picture and the
    // body.
    if (!message.text().trimmed().isEmpty())
        return true;
    if (message.hasImage() || message.hasVideo() || message.hasVoiceNote() || message.hasSticker())
        return false;
    // Only messages with neither text nor media get here. A file speaks through its card; a call,
    // a story reaction or an empty message falls back to the preview text.
    return !message.file().has_value();
}

bool canEdit(const ChatMessage &message, bool mine)
{
    // This tests the text itself, not the preview text, since a preview made up for a message
    // without text is nothing to edit.
    return mine && !message.text().trimmed().isEmpty();
}

QString senderName(const ChatMessage &message)
{
    return message.userFullname().trimmed().isEmpty() ? message.userName() : message.userFullname();
}

int maxBubbleWidth(const ChatMessage &message)
{
    return message.hasVideo() ? 440 : 390;
}

QString copyText(const ChatMessage &message)
{
    // The trim here matters for text that is not HTML, which messageBodyPlainText returns
    // untouched. It also turns blank text into the empty string that copyToClipboard tests for.
    return messageBodyPlainText(message.previewText()).trimmed();
}

QColor otherBubbleFill(bool dark)
{
    return dark ? QColor(0x22, 0x22, 0x22) : QColor(0xF4, 0xF4, 0xF5);
}

QColor menuFill(bool dark)
{
    return dark ? QColor(0x22, 0x22, 0x22) : QColor(Qt::white);
}

QColor deleteColor()
{
    return QColor(0xE0, 0x54, 0x54);
}

bool copyToClipboard(const ChatMessage &message)
{
    const QString text = copyText(message);
    // Leaving before the clipboard is touched keeps whatever the user had copied earlier.
    if (text.isEmpty())
        return false;
    QGuiApplication::clipboard()->setText(text);
    return true;
}

bool repeatsAttachment(const ChatMessage &message, const QString &url)
{
    if (url.isEmpty())
        return false;
    const QList<NativeAttachment> &attachments = message.nativeAttachments();
    return std::any_of(attachments.cbegin(), attachments.cend(),
        [&url](const NativeAttachment &attachment) { return sameAddress(url, attachment.url()); });
}

bool showsPhotoTile(const ChatMessage &message)
{
    // hasImage() must be tested first, as the address is dereferenced right after it; showsVideo
    // keeps the same order.
    return message.hasImage() && !repeatsAttachment(message, *message.image());
}

bool showsVideo(const ChatMessage &message)
{
    return message.hasVideo() && !repeatsAttachment(message, *message.video());
}

bool showsFileCard(const ChatMessage &message)
{
    // A file has two addresses, and an attachment that carries either one is enough to hide the
    // card.
    return message.file() && !repeatsAttachment(message, message.file()->url())
        && !repeatsAttachment(message, message.file()->downloadUrl());
}

// With keepAll false this is the mirror of showsPhotoTile, showsVideo and showsFileCard: here the
// attachment gives way, there the message's own media does. Use one side only; with both, a
// repeated picture would vanish from the bubble altogether.
QList<NativeAttachment> shownAttachments(const ChatMessage &message, bool keepAll)
{
    if (keepAll)
        return message.nativeAttachments();
    QList<NativeAttachment> shown;
    for (const NativeAttachment &attachment : message.nativeAttachments()) {
        const QString &url = attachment.url();
        const bool repeats = sameAddress(url, message.imageText()) || sameAddress(url, message.videoText())
            || (message.file()
                && (sameAddress(url, message.file()->url()) || sameAddress(url, message.file()->downloadUrl())));
        if (!repeats)
            shown.append(attachment);
    }
    return shown;
}

CallRow callRow(const QJsonObject &call)
{
    CallRow row;
    // Comparing with a boolean QJsonValue is strict: the number 1 or the string "true" leaves the
    // call an audio one, as does a missing key.
    row.video = call.value(QLatin1String("is_video_call")) == QJsonValue(true)
        || call.value(QLatin1String("is_video")) == QJsonValue(true);
    row.title = firstPresent(call, {u"label", u"status"}, translate(QStringLiteral("desktop_call")));
    row.subtitle = firstPresent(call, {u"duration_formatted", u"duration"}, QString());
    return row;
}

FileCard fileCard(const MessageFile &file)
{
    FileCard card;
    card.title = file.name().isEmpty() ? QStringLiteral("File attachment") : file.name();
    card.subtitle = file.extension().isEmpty() ? QStringLiteral("Tap to open file") : file.extension().toUpper();
    card.url = shownAddress(file.downloadUrl().isEmpty() ? file.url() : file.downloadUrl());
    return card;
}

QString attachmentTitle(const NativeAttachment &attachment)
{
    return attachment.name().isEmpty() ? translate(QStringLiteral("desktop_file")) : attachment.name();
}

StoryCard storyCard(const ChatMessage &message, bool mine)
{
    StoryCard card;
    // The action is dereferenced below, so a message without one leaves here with the default
    // card.
    if (!message.storyAction())
        return card;
    const StoryMessageAction &action = *message.storyAction();
    card.reaction = action.isStoryReaction();
    if (card.reaction)
        card.heading = mine ? QStringLiteral("You reacted to story") : QStringLiteral("Reacted to your story");
    else
        card.heading = mine ? QStringLiteral("You replied to story") : QStringLiteral("Replied to your story");
    // value_or falls through only when the action holds no reaction at all; one that is present is
    // used whatever its text.
    card.reactionKey = action.reaction().value_or(message.storyReaction().value_or(QString()));
    card.thumbnailUrl = storyThumbnailUrl(action.story().media());
    card.author = storyAuthorName(action.story().author());
    card.video = isStoryVideo(action.story().media());
    card.text = action.story().text().trimmed();
    return card;
}

QString storyThumbnailUrl(const StoryReferenceMedia &media)
{
    // The preference runs previewUrl, preview, url, then src. The address is trimmed before it is
    // resolved.
    return shownAddress(firstNonBlank({&media.previewUrl(), &media.preview(), &media.url()}, media.src().trimmed()));
}

QString storyAuthorName(const StoryReferenceAuthor &author)
{
    return firstNonBlank({&author.displayName(), &author.userFullname(), &author.userName()}, QStringLiteral("Story"));
}

bool isStoryVideo(const StoryReferenceMedia &media)
{
    // Either sign is enough, in any case: the type "Video" or the MIME type "VIDEO/mp4".
    return media.type().toLower() == QLatin1String("video")
        || media.mimeType().toLower().startsWith(QLatin1String("video/"));
}

QString stickerUrl(const ChatMessage &message)
{
    // A preview that is present but blank counts as none, so the sticker's own address is used
    // then.
    return shownAddress(blank(message.stickerPreview()) ? message.stickerText() : *message.stickerPreview());
}

QString stickerTitle(const ChatMessage &message)
{
    return message.stickerTitleText();
}

bool showsPill(const ChatMessage &message)
{
    return message.reactionsTotalCount() > 0;
}

QStringList pillKeys(const ChatMessage &message, const QList<ReactionType> &types)
{
    QList<std::pair<QString, qint64>> entries;
    for (auto it = message.reactions().cbegin(); it != message.reactions().cend(); ++it)
        if (it.value() > 0)
            entries.append({it.key(), it.value()});
    // The sort must be stable, so that equal counts keep the map's order. Entries haha 1, like 2,
    // love 5, wow 2, met in that order, give love, like, wow.
    std::stable_sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    QStringList keys;
    for (const auto &entry : std::as_const(entries)) {
        // Blank keys are skipped before the count to three, so they take no place in the pill.
        if (entry.first.trimmed().isEmpty())
            continue;
        keys.append(entry.first);
        if (keys.size() == 3)
            break;
    }
    // The total can be above 0 while no key has a usable count. The list is therefore never
    // returned empty, and the pill has something to draw.
    if (keys.isEmpty()) {
        const std::optional<ReactionType> own = reactionTypeFor(message.iReaction().value_or(QString()), types);
        keys.append(own ? own->key() : QStringLiteral("like"));
    }
    return keys;
}

QString pillCountText(const ChatMessage &message)
{
    const QString formatted = message.reactionsTotalCountFormatted().trimmed();
    return formatted.isEmpty() ? QString::number(message.reactionsTotalCount()) : formatted;
}

QStringList stackKeys(const QStringList &keys)
{
    // Order and repeats are kept, and blank keys use up no place: "", like, like, wow, sad gives
    // like, like, wow.
    QStringList out;
    for (const QString &key : keys) {
        if (key.trimmed().isEmpty())
            continue;
        out.append(key);
        if (out.size() == 3)
            break;
    }
    return out;
}

std::optional<ReactionType> reactionTypeFor(const QString &key, const QList<ReactionType> &types)
{
    for (const ReactionType &type : types)
        if (type.key() == key)
            return type;
    return std::nullopt;
}

double menuHeightEstimate(bool hasReactionTypes, bool replyOrPin)
{
    // With reaction types and the reply or pin rows this gives 150 + 64 = 214, with neither 88.
    return (hasReactionTypes ? 150 : 88) + (replyOrPin ? 64 : 0);
}

QPointF menuPosition(const QRectF &anchor, const QSizeF &window, double topInset, double height)
{
    constexpr double margin = 12;
    constexpr double gap = 10;
    const double maxLeft = window.width() - menuWidth - margin;
    // std::clamp needs a lower bound that is not above the upper one, and in a window narrower
    // than 360 + 2 * 12 = 384 maxLeft would drop below the margin. In a window 1000 wide, an
    // anchor centred at 100 gives -80, raised to 12; one centred at 900 gives 720, cut to 628.
    const double left = window.width() < menuWidth + 2 * margin
        ? margin
        : std::clamp(anchor.center().x() - menuWidth / 2, margin, maxLeft);
    // For a height of 214 and no inset, the panel fits above from an anchor top of 224 on; an
    // anchor at 300 puts it at 76.
    if (anchor.top() >= height + gap + topInset)
        return QPointF(left, anchor.top() - height - gap);
    const double low = topInset + gap;
    const double high = window.height() - height - gap;
    // A window too short for the panel would again turn the bounds round, so the panel then starts
    // at low and may run past the bottom. With height 214, window height 700 and an anchor bottom
    // of 150, the bounds are 10 and 476 and the top is 160.
    const double top = high < low ? low : std::clamp(anchor.bottom() + gap, low, high);
    return QPointF(left, top);
}

} // namespace BubbleRules

BubbleView BubbleView::of(const ChatMessage &message, bool mine, const QList<ReactionType> &types)
{
    BubbleView view;
    view.senderName = mine ? QString() : BubbleRules::senderName(message);
    view.maxWidth = BubbleRules::maxBubbleWidth(message);
    view.canEdit = BubbleRules::canEdit(message, mine);
    view.canDelete = BubbleRules::canDelete(mine);
    view.metaTime = WorkspaceText::shownTime(message.timeAgo().isEmpty() ? message.time() : message.timeAgo());
    view.hasPill = BubbleRules::showsPill(message);
    // The keys are asked for only behind this test, because pillKeys answers "like" even for a
    // message without reactions.
    if (view.hasPill) {
        view.pillKeys = BubbleRules::pillKeys(message, types);
        view.pillCountText = BubbleRules::pillCountText(message);
    }
    // Locking holds back the quote, the call and the attachments only. The fields further down are
    // filled all the same, so a reader of the view has to look at locked first.
    view.locked = !message.canGetDetails();
    if (!view.locked) {
        if (message.replyTo())
            view.replyText = message.replyTo()->previewText();
        if (message.call()) {
            const BubbleRules::CallRow call = BubbleRules::callRow(*message.call());
            view.hasCall = true;
            view.callVideo = call.video;
            view.callTitle = call.title;
            view.callSubtitle = call.subtitle;
        }
        // All attachments are kept here because the photo, video and file rules below already drop
        // the message's own copy.
        for (const NativeAttachment &attachment : BubbleRules::shownAttachments(message, true)) {
            const QString &kind = attachment.kind();
            const bool media
                = kind == QLatin1String("photo") || kind == QLatin1String("video") || kind == QLatin1String("audio");
            view.attachments.append(QVariantMap{{QStringLiteral("kind"), media ? kind : QStringLiteral("file")},
                {QStringLiteral("url"), attachment.url()},
                {QStringLiteral("title"), media ? attachment.name() : BubbleRules::attachmentTitle(attachment)}});
        }
    }
    if (message.storyAction()) {
        const BubbleRules::StoryCard story = BubbleRules::storyCard(message, mine);
        view.hasStory = true;
        view.storyReaction = story.reaction;
        view.storyHeading = story.heading;
        view.storyReactionKey = story.reactionKey;
        view.storyThumbnail = story.thumbnailUrl;
        view.storyAuthor = story.author;
        view.storyVideo = story.video;
        view.storyText = story.text;
    }
    if (message.hasSticker()) {
        view.stickerUrl = BubbleRules::stickerUrl(message);
        view.stickerTitle = BubbleRules::stickerTitle(message).trimmed();
    }
    if (BubbleRules::showsPhotoTile(message))
        view.photoUrl = BubbleRules::shownAddress(*message.image());
    if (BubbleRules::showsVideo(message))
        view.videoUrl = BubbleRules::shownAddress(*message.video());
    if (message.hasVoiceNote())
        view.voiceNoteUrl = BubbleRules::shownAddress(*message.voiceNote());
    if (BubbleRules::showsFileCard(message)) {
        const BubbleRules::FileCard file = BubbleRules::fileCard(*message.file());
        view.hasFileCard = true;
        view.fileTitle = file.title;
        view.fileSubtitle = file.subtitle;
        view.fileUrl = file.url;
    }
    view.hasBody = BubbleRules::hasTextBody(message);
    // The body must come from messageBodyRichText, which sanitises; messageBodyHtml alone would
    // pass the sender's markup through.
    if (view.hasBody)
        view.bodyHtml = messageBodyRichText(message.previewText());
    return view;
}

BubbleView MessageBubbleRulesQml::view(const ChatMessage &message, bool mine, const QVariantList &reactionTypes) const
{
    return BubbleView::of(message, mine, typesOf(reactionTypes));
}

QString MessageBubbleRulesQml::reactionEmoji(const QString &key) const
{
    // The leading :: picks the global function; without it the name would mean this method, which
    // would call itself without end.
    return ::reactionEmoji(key);
}

ReactionType MessageBubbleRulesQml::reactionTypeFor(const QString &key, const QVariantList &reactionTypes) const
{
    // QML gets a default ReactionType in place of an empty optional, so the caller has to check
    // for an empty one.
    return BubbleRules::reactionTypeFor(key, typesOf(reactionTypes)).value_or(ReactionType());
}

QList<ReactionType> MessageBubbleRulesQml::typesOf(const QVariantList &list)
{
    QList<ReactionType> types;
    types.reserve(list.size());
    for (const QVariant &value : list)
        if (value.canConvert<ReactionType>())
            types.append(value.value<ReactionType>());
    return types;
}

QString MessageBubbleRulesQml::linkStyled(const QString &html, const QColor &link) const
{
    return withLinkColour(html, link);
}
