/*
 * Turns the server's JSON answers about who viewed or reacted to a story item into value objects.
 * A page reads its list, each entry reads its time text and then its user, and every step returns
 * a finished value with no shared state. An error raised inside an entry drops that entry from the
 * page.
 */
#include "stories/StoryActivity.h"

#include "chat/model/JsonRead.h"
#include "stories/StoryReaders.h"

using namespace JsonRead;

StoryActivityUser StoryActivityUser::fromJson(const QJsonObject &json)
{
    StoryActivityUser user;
    user.m_userName = JsonRead::text(json, u"user_name");
    user.m_userFullname = JsonRead::text(json, u"user_fullname");
    // An address that is refused or missing becomes "", so readers never meet an optional here.
    user.m_photo = mediaUrl(json.value(u"photo")).value_or(QString());
    user.m_displayName = JsonRead::text(json, u"display_name");
    return user;
}

StoryReactionEntry StoryReactionEntry::fromJson(const QJsonObject &json)
{
    StoryReactionEntry entry;
    entry.m_reaction = JsonRead::text(json, u"reaction");
    entry.m_timeAgo = textForm(readEither(json, u"time_ago", u"created_at_ago"));
    // The wrong kind of "user" raises out of this method, which is how readEntries comes to skip
    // the entry.
    entry.m_user = StoryActivityUser::fromJson(requiredObject(json, u"user"));
    return entry;
}

StoryViewEntry StoryViewEntry::fromJson(const QJsonObject &json)
{
    StoryViewEntry entry;
    entry.m_timeAgo = textForm(readEither(json, u"time_ago", u"viewed_at_ago"));
    entry.m_user = StoryActivityUser::fromJson(requiredObject(json, u"user"));
    return entry;
}

StoryReactionsPage StoryReactionsPage::fromJson(const QJsonObject &json)
{
    StoryReactionsPage page;
    page.m_items = readEntries<StoryReactionEntry>(json, u"items", &StoryReactionEntry::fromJson);
    return page;
}

StoryViewersPage StoryViewersPage::fromJson(const QJsonObject &json)
{
    StoryViewersPage page;
    page.m_items = readEntries<StoryViewEntry>(json, u"items", &StoryViewEntry::fromJson);
    return page;
}
