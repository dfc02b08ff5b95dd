#pragma once

#include "chat/model/ChatCallHistoryEntry.h"
#include "chat/model/ChatContact.h"
#include "chat/model/ChatPages.h"
#include "chat/model/ConversationSummary.h"
#include "chat/model/ConversationThread.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <optional>

class ChatApiClient;

// A conversation opened by id or by user: its thread (none when the server
// has none and no contact is known) and where its message paging stands.
struct OpenedConversation
{
    std::optional<ConversationThread> thread;
    std::optional<QString> conversationId;
    std::optional<QString> userId;
    std::optional<qint64> nextOffset; // the number of messages in the thread
    bool hasMore = false;
};

// The workspace's list load: the first conversation page, the contacts, the
// call history and the selection to open.
struct ConversationListLoad
{
    QList<ConversationSummary> conversations;
    std::optional<qint64> nextOffset;
    bool hasMore = false;
    ContactPage contacts;
    QList<ChatCallHistoryEntry> callHistory;
    std::optional<QString> conversationId;
    std::optional<QString> userId;
};

// The conversation loads the workspace state runs through the chat client.
class ConversationRepository
{
public:
    explicit ConversationRepository(ChatApiClient *client) : m_client(client) { }

    // Conversations, contacts and call history, one request after the other;
    // any failure fails the whole load. Without keepSelection the open ids are
    // dropped; with no selection left the first conversation is selected.
    QCoro::Task<ConversationListLoad> loadHome(std::optional<QString> openConversationId,
        std::optional<QString> openUserId, bool keepSelection, QString searchQuery, QString token);
    // The conversation's detail, else a not-yet-started thread with a known contact.
    QCoro::Task<OpenedConversation> open(
        QList<ChatContact> contacts, QString conversationId, QString token, QString userId);

private:
    QPointer<ChatApiClient> m_client;
};
