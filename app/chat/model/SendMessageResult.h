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
    // The same result for a message that was delivered but whose delivery
    // the server could not confirm (the text says why).
    SendMessageResult withFinalizeError(const QString &text) const;

    const QString &conversationId() const { return m_conversationId; }
    const std::optional<ChatMessage> &message() const { return m_message; }
    const std::optional<QString> &finalizeError() const { return m_finalizeError; }

private:
    QString m_conversationId;
    std::optional<ChatMessage> m_message;
    std::optional<QString> m_finalizeError;
};
