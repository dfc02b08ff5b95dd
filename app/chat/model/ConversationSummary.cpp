/*
 * Builds conversation rows from JSON, derives changed copies of them and puts a list in display
 * order. The flag lookup is a free function because the thread model reads the same flags, so both
 * resolve the fallbacks identically. Neither copying nor sorting touches its input.
 */
#include "chat/model/ConversationSummary.h"

#include "chat/model/JsonRead.h"

#include <algorithm>

using namespace JsonRead;

bool conversationPreference(const QJsonObject &json, QStringView key)
{
    QJsonValue value = json.value(key);
    // The top-level "archived" is tried before "preferences", so it wins over an "is_archived"
    // nested there.
    if (!isPresent(value) && key == u"is_archived")
        value = json.value(u"archived");
    if (!isPresent(value)) {
        const QJsonValue preferences = json.value(u"preferences");
        if (preferences.isObject())
            value = preferences.toObject().value(key);
    }
    return parseLooseBool(value);
}

ConversationSummary ConversationSummary::fromJson(const QJsonObject &json)
{
    ConversationSummary row;
    row.m_conversationId = idText(json, u"conversation_id");
    row.m_userId = idText(json, u"user_id");
    row.m_name = text(json, u"name");
    row.m_picture = safeAddressText(text(json, u"picture"));
    row.m_multipleRecipients = looseBool(json, u"multiple_recipients");
    row.m_isChatbox = looseBool(json, u"is_chatbox");
    row.m_seen = looseBool(json, u"seen");
    row.m_time = text(json, u"time");
    row.m_timeAgo = text(json, u"time_ago");
    row.m_userIsOnline = looseBool(json, u"user_is_online");
    row.m_userLastSeenAgo = text(json, u"user_last_seen_ago");
    row.m_isPinned = conversationPreference(json, u"is_pinned");
    row.m_isMuted = conversationPreference(json, u"is_muted");
    row.m_isArchived = conversationPreference(json, u"is_archived");
    if (const auto last = optionalObject(json, u"last_message"))
        row.m_lastMessage = MessageSummary::fromJson(*last);
    return row;
}

ConversationSummary ConversationSummary::copyWith(std::optional<bool> isPinned, std::optional<bool> isArchived) const
{
    ConversationSummary copy = *this;
    // The test is for a given value, not for true: passing false unpins, while nullopt keeps the
    // flag.
    if (isPinned)
        copy.m_isPinned = *isPinned;
    if (isArchived)
        copy.m_isArchived = *isArchived;
    return copy;
}

QList<ConversationSummary> sortConversations(const QList<ConversationSummary> &conversations)
{
    // Pairs of message id and source index, so each id is parsed once rather than in every
    // comparison, and whole rows are not moved while sorting.
    QList<std::pair<qint64, qsizetype>> keys;
    keys.reserve(conversations.size());
    for (qsizetype i = 0; i < conversations.size(); ++i) {
        const auto &last = conversations[i].lastMessage();
        keys.append({last ? parseDecimalInteger(last->messageId()).value_or(0) : 0, i});
    }
    // Ids 5, 9 and a pinned 2 come out as 2, 9, 5. The strict comparison makes equal keys compare
    // false both ways, which the stable sort needs to keep their order.
    std::stable_sort(keys.begin(), keys.end(), [&conversations](const auto &a, const auto &b) {
        const bool pinnedA = conversations[a.second].isPinned();
        const bool pinnedB = conversations[b.second].isPinned();
        if (pinnedA != pinnedB)
            return pinnedA;
        return a.first > b.first;
    });
    QList<ConversationSummary> sorted;
    sorted.reserve(conversations.size());
    for (const auto &key : keys)
        sorted.append(conversations[key.second]);
    return sorted;
}
