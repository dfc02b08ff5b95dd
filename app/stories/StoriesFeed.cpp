/*
 * Builds the feed from a payload, taking its stories from one of two keys and keeping those with
 * items.
 */
#include "stories/StoriesFeed.h"

#include "chat/model/JsonRead.h"
#include "stories/StoryReaders.h"

using namespace JsonRead;

StoriesFeed StoriesFeed::fromJson(const QJsonObject &json)
{
    StoriesFeed feed;
    // An empty "items" list still counts as present, so "stories" is not read then.
    const QStringView key = isPresent(json.value(u"items")) ? u"items" : u"stories";
    const QList<Story> stories = readEntries<Story>(json, key, &Story::fromJson);
    for (const Story &story : stories) {
        if (!story.items().isEmpty())
            feed.m_stories.append(story);
    }
    feed.m_hasMyStory = readStoryFlag(json.value(u"has_my_story"));
    return feed;
}
