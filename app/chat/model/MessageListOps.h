#pragma once

#include "chat/model/ChatMessage.h"

#include <QList>
#include <QString>
#include <QStringList>

// Stateless operations on the open conversation's messages. Each returns a
// new list and leaves its arguments unchanged.
class MessageListOps
{
public:
    // Older then newer by message id (a newer message replaces an older one
    // with the same id), sorted ascending by the numeric id. Ids that are not
    // decimal integers sort after all numeric ids, in the order first seen.
    static QList<ChatMessage> mergeById(const QList<ChatMessage> &older, const QList<ChatMessage> &newer);
    // The messages whose id is not among the trimmed ids, in order.
    static QList<ChatMessage> removeIds(const QList<ChatMessage> &messages, const QStringList &ids);
    // The messages whose id differs from the id (exact text), in order.
    static QList<ChatMessage> removeById(const QList<ChatMessage> &messages, const QString &messageId);
    // Every message with the given message's id replaced by it; order kept.
    static QList<ChatMessage> replaceById(const QList<ChatMessage> &messages, const ChatMessage &message);
};
