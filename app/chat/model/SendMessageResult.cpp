/*
 * Reads the answer to a message send, and can make a copy that also carries the reason why
 * delivery was not confirmed. Reading an answer leaves that reason unset.
 */
#include "chat/model/SendMessageResult.h"

#include "chat/model/JsonRead.h"

using namespace JsonRead;

SendMessageResult SendMessageResult::fromJson(const QJsonObject &data)
{
    SendMessageResult result;
    result.m_conversationId = text(data, u"conversation_id");
    if (const auto last = optionalObject(data, u"last_message"))
        result.m_message = ChatMessage::fromJson(*last);
    return result;
}

SendMessageResult SendMessageResult::withFinalizeError(const QString &text) const
{
    SendMessageResult result = *this;
    result.m_finalizeError = text;
    return result;
}
