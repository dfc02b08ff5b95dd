/*
 * Turns answer envelopes into typed pages of conversations, contacts or messages. Each factory
 * unwraps the payload first, then reads its list through the shared JSON readers and works out
 * whether another page exists. A type error raised while reading the list passes through to the
 * caller.
 */
#include "chat/model/ChatPages.h"

#include "chat/model/JsonRead.h"

using namespace JsonRead;

namespace {
QJsonObject payloadOf(const QJsonObject &answer)
{
    return answer.value(u"data").toObject();
}
} // namespace

ConversationPage ConversationPage::fromAnswer(const QJsonObject &answer)
{
    const QJsonObject data = payloadOf(answer);
    ConversationPage page;
    page.m_items = readEntries<ConversationSummary>(data, u"items", &ConversationSummary::fromJson);
    page.m_nextOffset = optionalInteger(data, u"next_offset");
    // The offset must be read before this line. With "has_more" false but "next_offset" 40, the
    // page still reports more.
    page.m_hasMore = looseBool(data, u"has_more") || page.m_nextOffset.has_value();
    return page;
}

ContactPage ContactPage::fromAnswer(const QJsonObject &answer)
{
    const QJsonObject data = payloadOf(answer);
    ContactPage page;
    page.m_items = readEntries<ChatContact>(data, u"items", &ChatContact::fromJson);
    page.m_nextOffset = optionalInteger(data, u"next_offset");
    page.m_hasMore = data.value(u"has_more").toBool(false) || page.m_nextOffset.has_value();
    return page;
}

MessagePage MessagePage::fromAnswer(const QJsonObject &answer)
{
    const QJsonObject data = payloadOf(answer);
    MessagePage page;
    page.m_messages = ChatMessage::listFromJson(data, u"messages");
    page.m_nextOffset = optionalInteger(data, u"next_offset");
    // Unlike the online flag below, a "has_more" of 1 or "true" does not count here.
    page.m_hasMore = data.value(u"has_more").toBool(false) || page.m_nextOffset.has_value();
    page.m_userIsOnline = looseBool(data, u"user_is_online");
    page.m_userLastSeen = text(data, u"user_last_seen");
    page.m_userLastSeenAgo = text(data, u"user_last_seen_ago");
    return page;
}
