#pragma once

#include "chat/model/ChatMessage.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// What a message send returns: the conversation it landed in and the message.
class SendMessageResult
{
public:
    SendMessageResult() = default;
    // The send answer's "data": "conversation_id" as text (empty when
    // absent), the message read from "last_message" when that is an object.
    static SendMessageResult fromJson(const QJsonObject &data);

    const QString &conversationId() const { return m_conversationId; }
    const std::optional<ChatMessage> &message() const { return m_message; }

private:
    QString m_conversationId;
    std::optional<ChatMessage> m_message;
};
