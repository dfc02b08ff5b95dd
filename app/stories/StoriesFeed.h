#pragma once

#include "stories/Story.h"

#include <QJsonObject>
#include <QList>

// The stories of the strip, as the feed and a publish answer give them.
class StoriesFeed
{
public:
    StoriesFeed() = default;
    // "items", else "stories" (read only when "items" is absent or null), in
    // the server's order; a story without items is dropped, a malformed one
    // skipped. JsonTypeError when the list read is present and not a list.
    static StoriesFeed fromJson(const QJsonObject &json);

    const QList<Story> &stories() const { return m_stories; }
    bool hasMyStory() const { return m_hasMyStory; }

    bool operator==(const StoriesFeed &) const = default;

private:
    QList<Story> m_stories;
    bool m_hasMyStory = false;
};
