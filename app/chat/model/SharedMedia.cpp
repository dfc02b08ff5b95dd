/*
 * Reads one page of a conversation's shared media from JSON: a flat item list, further lists of
 * the same item type grouped by kind, counts and paging values. SharedMediaPage::fromJson() drives
 * the reading and hands entries and counts to the other two types. A page can also be made without
 * JSON, from a conversation id alone or from ready parts. The lists, counts and paging values are
 * taken as given and not checked against each other.
 */
#include "chat/model/SharedMedia.h"

#include "chat/model/JsonRead.h"
#include "chat/model/MessageText.h"

using namespace JsonRead;

SharedMediaItem SharedMediaItem::fromJson(const QJsonObject &json)
{
    SharedMediaItem item;
    item.m_id = idText(json, u"id");
    item.m_messageId = idText(json, u"message_id");
    item.m_type = lowerTrimmedText(json, u"type");
    // Cleaned like other message text, so a message made up only of blanks and zero-width
    // characters becomes empty.
    item.m_message = cleanMessageText(text(json, u"message"));
    // The five addresses are stored side by side and none is preferred here; choosing one is left
    // to whoever uses the item.
    item.m_source = safeAddressText(text(json, u"source"));
    item.m_url = safeAddressText(text(json, u"url"));
    item.m_file = safeAddressText(text(json, u"file"));
    item.m_thumbnail = safeAddressText(text(json, u"thumbnail"));
    item.m_mediaUrl = safeAddressText(text(json, u"media_url"));
    item.m_createdAt = text(json, u"created_at");
    item.m_timeAgo = text(json, u"time_ago");
    // These three are taken over as whole objects; no key inside them is read here.
    item.m_fileMeta = requiredObject(json, u"file_meta");
    item.m_location = requiredObject(json, u"location");
    item.m_contact = requiredObject(json, u"contact");
    return item;
}

SharedMediaCounts SharedMediaCounts::fromJson(const QJsonObject &json)
{
    SharedMediaCounts counts;
    counts.m_images = integer(json, u"images", 0);
    counts.m_videos = integer(json, u"videos", 0);
    counts.m_files = integer(json, u"files", 0);
    counts.m_links = integer(json, u"links", 0);
    counts.m_audio = integer(json, u"audio", 0);
    counts.m_locations = integer(json, u"locations", 0);
    counts.m_contacts = integer(json, u"contacts", 0);
    return counts;
}

// All seven parameters have the same type, so swapped arguments compile without a warning; the
// order is that of the assignments below.
SharedMediaCounts SharedMediaCounts::of(
    qint64 images, qint64 videos, qint64 files, qint64 links, qint64 audio, qint64 locations, qint64 contacts)
{
    SharedMediaCounts counts;
    counts.m_images = images;
    counts.m_videos = videos;
    counts.m_files = files;
    counts.m_links = links;
    counts.m_audio = audio;
    counts.m_locations = locations;
    counts.m_contacts = contacts;
    return counts;
}

SharedMediaPage SharedMediaPage::fromJson(const QJsonObject &data)
{
    SharedMediaPage page;
    page.m_conversationId = idText(data, u"conversation_id");
    page.m_category = lowerTrimmedText(data, u"category");
    page.m_items = readEntries<SharedMediaItem>(data, u"items", &SharedMediaItem::fromJson);
    // The grouped lists are read on their own and not derived from "items", so an entry the answer
    // holds in both places becomes two separate items.
    const QJsonObject grouped = requiredObject(data, u"grouped");
    page.m_images = readEntries<SharedMediaItem>(grouped, u"images", &SharedMediaItem::fromJson);
    page.m_videos = readEntries<SharedMediaItem>(grouped, u"videos", &SharedMediaItem::fromJson);
    page.m_files = readEntries<SharedMediaItem>(grouped, u"files", &SharedMediaItem::fromJson);
    page.m_links = readEntries<SharedMediaItem>(grouped, u"links", &SharedMediaItem::fromJson);
    page.m_audio = readEntries<SharedMediaItem>(grouped, u"audio", &SharedMediaItem::fromJson);
    page.m_locations = readEntries<SharedMediaItem>(grouped, u"locations", &SharedMediaItem::fromJson);
    page.m_contacts = readEntries<SharedMediaItem>(grouped, u"contacts", &SharedMediaItem::fromJson);
    page.m_counts = SharedMediaCounts::fromJson(requiredObject(data, u"counts"));
    // "count" is consulted only when "total_count" is not present: 40 and 20 give 40, a lone
    // "count" of 20 gives 20.
    const QJsonValue total = data.value(u"total_count");
    page.m_totalCount = integerOf(isPresent(total) ? total : data.value(u"count"), 0);
    page.m_offset = integer(data, u"offset", 0);
    page.m_limit = integer(data, u"limit", 0);
    page.m_nextOffset = optionalInteger(data, u"next_offset");
    // Read by itself, unlike in BlockedUsersPage: a next offset does not turn this flag on.
    page.m_hasMore = looseBool(data, u"has_more");
    return page;
}

SharedMediaPage SharedMediaPage::empty(const QString &conversationId)
{
    // Everything but the conversation id keeps its default value.
    SharedMediaPage page;
    page.m_conversationId = conversationId;
    return page;
}

// Takes the parts by value and moves the texts and lists out of them, so a caller that passes its
// parts with std::move avoids copying the items.
SharedMediaPage SharedMediaPage::fromParts(Parts parts)
{
    SharedMediaPage page;
    page.m_conversationId = std::move(parts.conversationId);
    page.m_category = std::move(parts.category);
    page.m_items = std::move(parts.items);
    page.m_images = std::move(parts.images);
    page.m_videos = std::move(parts.videos);
    page.m_files = std::move(parts.files);
    page.m_links = std::move(parts.links);
    page.m_audio = std::move(parts.audio);
    page.m_locations = std::move(parts.locations);
    page.m_contacts = std::move(parts.contacts);
    // Counts and total are copied as passed, not recounted from the lists, so the caller must keep
    // them in step with the items.
    page.m_counts = parts.counts;
    page.m_totalCount = parts.totalCount;
    page.m_offset = parts.offset;
    page.m_limit = parts.limit;
    page.m_nextOffset = parts.nextOffset;
    page.m_hasMore = parts.hasMore;
    return page;
}
