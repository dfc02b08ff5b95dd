/*
 * Loads the chat home list and opens single conversations, gathering ChatApiClient answers into
 * one result for the caller. Both coroutines hold the client weakly and check it before each
 * request, since it can be destroyed while they are suspended; a StateError then ends the load.
 * Home requests are awaited in turn, so a failure in any of them yields no partial list.
 */
#include "chat/api/ConversationRepository.h"

#include "chat/api/ChatApiClient.h"
#include "core/AppException.h"

namespace {

ChatApiClient *requireClient(const QPointer<ChatApiClient> &client)
{
    if (!client)
        throw StateError(QStringLiteral("The chat client is gone."));
    return client.data();
}

bool isBlank(const std::optional<QString> &text)
{
    return !text || text->trimmed().isEmpty();
}

} // namespace

QCoro::Task<ConversationListLoad> ConversationRepository::loadHome(std::optional<QString> openConversationId,
    std::optional<QString> openUserId, bool keepSelection, QString searchQuery, QString token)
{
    const ConversationPage page = co_await requireClient(m_client)->fetchConversations(searchQuery, token);
    const ContactPage contacts = co_await requireClient(m_client)->fetchContacts(token, std::nullopt, searchQuery);
    const QList<ChatCallHistoryEntry> calls = co_await requireClient(m_client)->fetchCallHistory(token);

    if (!keepSelection) {
        openConversationId.reset();
        openUserId.reset();
    }
    // One non-blank id is enough to keep the selection. Otherwise the first listed conversation
    // supplies both ids, so they belong together; an empty page leaves them as they were.
    if (isBlank(openConversationId) && isBlank(openUserId) && !page.items().isEmpty()) {
        const ConversationSummary &first = page.items().first();
        openConversationId = first.conversationId();
        openUserId = first.userId();
    }

    ConversationListLoad load;
    load.conversations = page.items();
    load.nextOffset = page.nextOffset();
    load.hasMore = page.hasMore();
    load.contacts = contacts;
    load.callHistory = calls;
    load.conversationId = openConversationId;
    load.userId = openUserId;
    co_return load;
}

QCoro::Task<OpenedConversation> ConversationRepository::open(
    QList<ChatContact> contacts, QString conversationId, QString token, QString userId)
{
    std::optional<ConversationThread> thread
        = co_await requireClient(m_client)->fetchConversation(conversationId, token, userId);
    // The contacts are consulted only when the client returned no thread for these ids.
    if (!thread)
        thread = threadForContact(contacts, userId);

    OpenedConversation opened;
    opened.thread = thread;
    if (thread) {
        // A not-yet-started thread has no conversation id.
        if (!thread->conversationId().isEmpty())
            opened.conversationId = thread->conversationId();
        opened.userId = thread->userId();
        // Paging continues after the messages already held: a thread with 20 gives offset 20.
        opened.nextOffset = thread->messages().size();
        opened.hasMore = thread->hasMore();
    } else {
        // With no thread at all, only the requested user id is carried over.
        opened.userId = userId;
    }
    co_return opened;
}
