/*
 * Turns the call history answer into rows: readCallHistory runs fromJson on the entries of
 * "items", and fromJson reads the flags and times itself and leaves the nested "counterparty"
 * object to ChatCallUser.
 */
#include "chat/model/ChatCallHistoryEntry.h"

#include "chat/model/JsonRead.h"

using namespace JsonRead;

ChatCallHistoryEntry ChatCallHistoryEntry::fromJson(const QJsonObject &json)
{
    ChatCallHistoryEntry entry;
    entry.m_isVideoCall = looseBool(json, u"is_video_call");
    entry.m_isMissedCall = looseBool(json, u"is_missed_call");
    entry.m_isIngoing = looseBool(json, u"is_ingoing");
    entry.m_answered = looseBool(json, u"answered");
    entry.m_declined = looseBool(json, u"declined");
    entry.m_time = text(json, u"time");
    entry.m_timeAgo = text(json, u"time_ago");
    entry.m_counterparty = ChatCallUser::fromJson(requiredObject(json, u"counterparty"));
    return entry;
}

QList<ChatCallHistoryEntry> readCallHistory(const QJsonObject &data)
{
    return readEntries<ChatCallHistoryEntry>(data, u"items", &ChatCallHistoryEntry::fromJson);
}
