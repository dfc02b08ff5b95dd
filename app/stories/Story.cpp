/*
 * Reads stories, their authors and their items from JSON, and derives what the views show from the
 * raw fields. Reading mostly stores fields as they came; the accessors later choose among
 * overlapping ones, passing over blank candidates in a fixed order of preference. Story builds on
 * the other two types, asking its author for a name, photo and owner id, and its items for their
 * viewed state. Changes are made on copies through copyWith, so the original value stays as it
 * was.
 */
#include "stories/Story.h"

#include "chat/model/JsonRead.h"
#include "stories/StoryReaders.h"

#include <QVariant>

using namespace JsonRead;

namespace {

// Folds an address that yields no value into an empty string, so the accessors need just one test
// for a missing one.
QString mediaText(const QJsonObject &json, QStringView key)
{
    return mediaUrl(json.value(key)).value_or(QString());
}

bool blank(const QString &text)
{
    return text.trimmed().isEmpty();
}

} // namespace

// ---- StoryAuthor ----------------------------------------------------------------

StoryAuthor StoryAuthor::fromJson(const QJsonObject &json)
{
    StoryAuthor author;
    author.m_userId = JsonRead::text(json, u"user_id");
    author.m_userName = JsonRead::text(json, u"user_name");
    author.m_userFullname = JsonRead::text(json, u"user_fullname");
    author.m_name = JsonRead::text(json, u"name");
    author.m_photo = mediaText(json, u"photo");
    author.m_displayName = JsonRead::text(json, u"display_name");
    return author;
}

// The user name is the last resort and is returned untrimmed, possibly blank, which is why
// Story::displayName trims and tests the result again.
QString StoryAuthor::displayName() const
{
    for (const QString *candidate : {&m_displayName, &m_userFullname, &m_name}) {
        if (!blank(*candidate))
            return candidate->trimmed();
    }
    return m_userName;
}

// ---- StoryItem ------------------------------------------------------------------

StoryItem StoryItem::fromJson(const QJsonObject &json)
{
    StoryItem item;
    item.m_id = JsonRead::text(json, u"id");
    item.m_storyId = readStoryInt(json.value(u"story_id"));
    item.m_storyMediaId = readStoryInt(json.value(u"story_media_id"));
    item.m_ownerUserId = JsonRead::text(json, u"owner_user_id");
    item.m_type = JsonRead::text(json, u"type");
    item.m_mediaType = JsonRead::text(json, u"media_type");
    item.m_mimeType = JsonRead::text(json, u"mime_type");
    item.m_src = mediaText(json, u"src");
    item.m_url = mediaText(json, u"url");
    item.m_preview = mediaText(json, u"preview");
    item.m_previewUrl = mediaText(json, u"preview_url");
    item.m_text = textForm(readEither(json, u"text", u"linkText"));
    item.m_time = JsonRead::text(json, u"time");
    item.m_timeAgo = textForm(readEither(json, u"time_ago", u"timeAgo"));
    item.m_length = JsonRead::text(json, u"length");
    item.m_viewsCount = readStoryInt(json.value(u"views_count"));
    item.m_reactionsCount = readStoryInt(json.value(u"reactions_count"));
    item.m_viewerHasViewed = readStoryFlag(readEither(json, u"viewer_has_viewed", u"current_user_viewed"));
    item.m_currentUserReaction = optionalText(json, u"current_user_reaction");
    item.m_nativeStory = optionalObject(json, u"native_story");
    return item;
}

// Each test asks whether a change is set, not what it holds, so a count of 0 or a false flag still
// replaces the old value. An unset change keeps it, which means an existing reaction can be
// replaced here but not returned to unset.
StoryItem StoryItem::copyWith(const Changes &changes) const
{
    StoryItem copy = *this;
    if (changes.reactionsCount)
        copy.m_reactionsCount = *changes.reactionsCount;
    if (changes.viewerHasViewed)
        copy.m_viewerHasViewed = *changes.viewerHasViewed;
    if (changes.currentUserReaction)
        copy.m_currentUserReaction = changes.currentUserReaction;
    if (changes.viewsCount)
        copy.m_viewsCount = *changes.viewsCount;
    return copy;
}

QVariantMap StoryItem::nativeStoryMap() const
{
    return m_nativeStory ? m_nativeStory->toVariantMap() : QVariantMap();
}

// The preview fields come last, so an item with no full media address still shows something. The
// final fallback is returned as stored, without trimming.
QString StoryItem::mediaUrl() const
{
    for (const QString *candidate : {&m_url, &m_src, &m_previewUrl}) {
        if (!blank(*candidate))
            return candidate->trimmed();
    }
    return m_preview;
}

QString StoryItem::posterUrl() const
{
    // A video's own address is never a picture: a video without a preview
    // has no poster (its view shows the video placeholder instead).
    const QString media = mediaUrl();
    const bool video = isVideo();
    // For a video with url and preview_url both "v.mp4" and preview "p.jpg", the first candidate
    // equals the media address and is passed over, giving "p.jpg". A photo skips that comparison
    // and can fall back to its own media address.
    for (const QString *candidate : {&m_previewUrl, &m_preview}) {
        if (!blank(*candidate) && !(video && candidate->trimmed() == media))
            return candidate->trimmed();
    }
    return video ? QString() : media;
}

// Any one of the three fields is enough, whatever its letter case: a mime type of "VIDEO/MP4"
// makes the item a video even when both type fields are empty.
bool StoryItem::isVideo() const
{
    return m_type.toLower() == QLatin1String("video") || m_mediaType.toLower() == QLatin1String("video")
        || m_mimeType.toLower().startsWith(QLatin1String("video/"));
}

// Parts without content are left out along with their separator: "5m" with 12 views gives "5m  12
// views", and with 0 views just "5m".
QString StoryItem::subtitle() const
{
    QStringList parts;
    if (!blank(m_timeAgo))
        parts.append(m_timeAgo.trimmed());
    if (m_viewsCount > 0)
        parts.append(QString::number(m_viewsCount) + QStringLiteral(" views"));
    return parts.join(QStringLiteral("  "));
}

// ---- Story ----------------------------------------------------------------------

Story Story::fromJson(const QJsonObject &json)
{
    Story story;
    story.m_id = JsonRead::text(json, u"id");
    story.m_storyId = readStoryInt(json.value(u"story_id"));
    story.m_userId = JsonRead::text(json, u"user_id");
    story.m_ownerUserId = JsonRead::text(json, u"owner_user_id");
    story.m_name = JsonRead::text(json, u"name");
    story.m_photo = mediaText(json, u"photo");
    story.m_author = StoryAuthor::fromJson(requiredObject(json, u"author"));
    story.m_items = readEntries<StoryItem>(json, u"items", &StoryItem::fromJson);
    story.m_viewsCount = readStoryInt(json.value(u"views_count"));
    story.m_lastUpdated = readStoryInt(readEither(json, u"lastUpdated", u"last_updated"));
    return story;
}

// The items are replaced even by an empty list, while the view count changes only when one is
// given; it is not recomputed from the items.
Story Story::copyWith(QList<StoryItem> items, std::optional<qint64> viewsCount) const
{
    Story copy = *this;
    copy.m_items = std::move(items);
    if (viewsCount)
        copy.m_viewsCount = *viewsCount;
    return copy;
}

QVariantList Story::itemList() const
{
    QVariantList out;
    out.reserve(m_items.size());
    for (const StoryItem &item : m_items)
        out.append(QVariant::fromValue(item));
    return out;
}

QString Story::ownerId() const
{
    if (!blank(m_ownerUserId))
        return m_ownerUserId;
    if (!blank(m_userId))
        return m_userId;
    return m_author.userId();
}

// The empty test matters: without it, an empty user id would match a story whose owner id is empty
// as well.
bool Story::isOwnedBy(const QString &userId) const
{
    const QString wanted = userId.trimmed();
    return !wanted.isEmpty() && ownerId() == wanted;
}

bool Story::hasUnviewedFor(const QString &userId) const
{
    if (isOwnedBy(userId))
        return false;
    // One unviewed item is enough, and a story without items gives false.
    return std::any_of(m_items.cbegin(), m_items.cend(), [](const StoryItem &item) { return !item.viewerHasViewed(); });
}

QString Story::avatarUrl() const
{
    if (!blank(m_author.photo()))
        return m_author.photo().trimmed();
    return m_photo;
}

// The fixed last word means the result is not empty even when the author and the story both lack a
// name.
QString Story::displayName() const
{
    const QString author = m_author.displayName().trimmed();
    if (!author.isEmpty())
        return author;
    if (!blank(m_name))
        return m_name;
    return QStringLiteral("Story");
}
