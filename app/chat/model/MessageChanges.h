#pragma once

#include "chat/model/ChatMessage.h"

#include <QJsonObject>
#include <QList>
#include <QStringList>

// One answer of a conversation's change feed.
class MessageChanges
{
public:
    MessageChanges() = default;

    // The whole answer; its keys are read from "data". A malformed message is
    // skipped; a list key of another kind, or a "data" that is not an
    // object, raises JsonTypeError.
    static MessageChanges fromJson(const QJsonObject &answer);

    qint64 nextCursor() const { return m_nextCursor; }
    bool hasMore() const { return m_hasMore; }
    const QList<ChatMessage> &newMessages() const { return m_newMessages; }
    const QList<ChatMessage> &updatedMessages() const { return m_updatedMessages; }
    const QStringList &deletedMessageIds() const { return m_deletedMessageIds; }

private:
    qint64 m_nextCursor = 0;
    bool m_hasMore = false;
    QList<ChatMessage> m_newMessages;
    QList<ChatMessage> m_updatedMessages;
    QStringList m_deletedMessageIds;
};
