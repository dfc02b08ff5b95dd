/*
 * Builds the open conversation either from a detail answer or from a contact with whom no
 * conversation exists yet, and derives changed copies of it. Parsing takes the pin, mute and
 * archive flags through the same lookup as the list rows, so both views agree on them. The contact
 * search ends in the contact factory, giving a thread that has no conversation id and no messages.
 */
#include "chat/model/ConversationThread.h"

#include "chat/model/ConversationSummary.h"
#include "chat/model/JsonRead.h"

using namespace JsonRead;

ConversationThread ConversationThread::fromJson(const QJsonObject &json)
{
    ConversationThread t;
    t.m_conversationId = idText(json, u"conversation_id");
    t.m_name = text(json, u"name");
    t.m_picture = safeAddressText(text(json, u"picture"));
    t.m_multipleRecipients = looseBool(json, u"multiple_recipients");
    t.m_userId = idText(json, u"user_id");
    t.m_userName = text(json, u"user_name");
    t.m_profileUrl = safeAddressText(text(json, u"profile_url"));
    // An empty "about" stays empty: only a missing one falls back.
    t.m_about = isPresent(json.value(u"about")) ? text(json, u"about") : text(json, u"user_biography");
    t.m_socialLinks = parseSocialLinks(json.value(u"social_links"));
    t.m_time = text(json, u"time");
    t.m_timeAgo = text(json, u"time_ago");
    // Taken from the answer, not counted from the parsed list, so it may differ from the number of
    // messages held here.
    t.m_messagesCount = integer(json, u"messages_count", 0);
    t.m_hasMore = looseBool(json, u"has_more");
    t.m_isPinned = conversationPreference(json, u"is_pinned");
    t.m_isMuted = conversationPreference(json, u"is_muted");
    t.m_isArchived = conversationPreference(json, u"is_archived");
    // Must be read before the permission to send, which falls back on it: with "is_blocked" true
    // and no "can_send_messages", sending is off.
    t.m_isBlocked = looseBool(json, u"is_blocked");
    t.m_blockedByMe = looseBool(json, u"blocked_by_me");
    t.m_blockedMe = looseBool(json, u"blocked_me");
    // Present, even as null, the key decides; missing, the block flag does.
    t.m_canSendMessages
        = json.contains(QLatin1String("can_send_messages")) ? looseBool(json, u"can_send_messages") : !t.m_isBlocked;
    t.m_userIsOnline = looseBool(json, u"user_is_online");
    t.m_userLastSeen = text(json, u"user_last_seen");
    t.m_userLastSeenAgo = text(json, u"user_last_seen_ago");
    t.m_messages = ChatMessage::listFromJson(json, u"messages");
    // Without a pinned message the optional stays empty. A parse error here abandons the whole
    // thread, not just the pin.
    if (const auto pinned = optionalObject(json, u"pinned_message"))
        t.m_pinnedMessage = ChatMessage::fromJson(*pinned);
    t.m_typingNameList = idText(json, u"typing_name_list");
    t.m_seenNameList = idText(json, u"seen_name_list");
    return t;
}

// The conversation id, times, message count and list flags keep their defaults, so an empty id
// marks a thread that has not started.
ConversationThread ConversationThread::fromContact(const ChatContact &contact)
{
    ConversationThread t;
    t.m_name = contact.displayName();
    t.m_picture = contact.userPicture();
    t.m_userId = contact.userId();
    t.m_userName = contact.userName();
    t.m_profileUrl = contact.profileUrl();
    t.m_about = contact.about();
    t.m_socialLinks = contact.socialLinks();
    // A contact carries only the permission to send, so both block flags are derived from it:
    // false gives blocked and blocked by me, while blockedMe stays false.
    t.m_isBlocked = !contact.canSendMessages();
    t.m_blockedByMe = !contact.canSendMessages();
    t.m_canSendMessages = contact.canSendMessages();
    t.m_userIsOnline = contact.userIsOnline();
    t.m_userLastSeenAgo = contact.userLastSeenAgo();
    return t;
}

// Nothing is derived again here. A caller that changes isBlocked must also pass canSendMessages,
// or the copy keeps the old permission.
ConversationThread ConversationThread::copyWith(const Changes &c) const
{
    ConversationThread t = *this;
    if (c.canSendMessages)
        t.m_canSendMessages = *c.canSendMessages;
    if (c.time)
        t.m_time = *c.time;
    if (c.timeAgo)
        t.m_timeAgo = *c.timeAgo;
    if (c.messagesCount)
        t.m_messagesCount = *c.messagesCount;
    if (c.isBlocked)
        t.m_isBlocked = *c.isBlocked;
    if (c.blockedByMe)
        t.m_blockedByMe = *c.blockedByMe;
    if (c.blockedMe)
        t.m_blockedMe = *c.blockedMe;
    if (c.userLastSeen)
        t.m_userLastSeen = *c.userLastSeen;
    if (c.typingNameList)
        t.m_typingNameList = *c.typingNameList;
    if (c.seenNameList)
        t.m_seenNameList = *c.seenNameList;
    // Replaces the whole list without merging; the message count is a separate change.
    if (c.messages)
        t.m_messages = *c.messages;
    if (c.userIsOnline)
        t.m_userIsOnline = *c.userIsOnline;
    if (c.userLastSeenAgo)
        t.m_userLastSeenAgo = *c.userLastSeenAgo;
    if (c.isPinned)
        t.m_isPinned = *c.isPinned;
    if (c.isArchived)
        t.m_isArchived = *c.isArchived;
    return t;
}

std::optional<ConversationThread> threadForContact(const QList<ChatContact> &contacts, const QString &userId)
{
    // Trimming serves only this blank test; the search compares the id as given, so " 7" does not
    // find "7". The early return also keeps an empty id from matching a contact without one.
    if (userId.trimmed().isEmpty())
        return std::nullopt;
    for (const ChatContact &contact : contacts) {
        if (contact.userId() == userId)
            return ConversationThread::fromContact(contact);
    }
    return std::nullopt;
}
