/*
 * Reads one change-feed answer from its "data" object, letting a JsonTypeError reach the caller
 * instead of returning a partial result.
 */
#include "chat/model/MessageChanges.h"

#include "chat/model/JsonRead.h"

using namespace JsonRead;

MessageChanges MessageChanges::fromJson(const QJsonObject &answer)
{
    const QJsonObject data = requiredObject(answer, u"data");
    MessageChanges changes;
    changes.m_nextCursor = integer(data, u"next_cursor", 0);
    changes.m_hasMore = looseBool(data, u"has_more");
    changes.m_newMessages = ChatMessage::listFromJson(data, u"new_messages");
    changes.m_updatedMessages = ChatMessage::listFromJson(data, u"updated_messages");
    for (const QJsonValue &entry : listValue(data, u"deleted_message_ids")) {
        // A numeric id 12 is kept as "12"; null and blank entries are dropped.
        const QString id = textForm(entry).trimmed();
        if (!id.isEmpty())
            changes.m_deletedMessageIds.append(id);
    }
    return changes;
}
