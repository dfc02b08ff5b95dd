#pragma once

#include "chat/model/ChatMessage.h"
#include "chat/model/ReactionType.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <QCoroTask>

class ChatApiClient;

// Reactions: the offered types, the optimistic local copy and the server change.
class ReactionService
{
public:
    explicit ReactionService(ChatApiClient *client) : m_client(client) { }

    QCoro::Task<QList<ReactionType>> loadTypes(QString token);
    // The message as it looks after the user chose the key: a second choice
    // of the own reaction takes it back, another key replaces it.
    static ChatMessage applyLocally(const ChatMessage &message, const QString &key);
    // Takes back another own reaction first, then reacts or unreacts the key.
    QCoro::Task<void> setReaction(ChatMessage message, ReactionType type, QString token);

private:
    QPointer<ChatApiClient> m_client;
};
