// New-message notifications: which messages are announced (each once, only
// in the background, never with do-not-disturb or for a muted conversation)
// and the tracking that keeps what was already there from being announced.
#include "chat/model/MessageText.h"
#include "chat/state/HomeShellState.h"

// Fills both records. With conversation 7 ending in message 90, the map holds 7 to 90 and the set
// holds 90, so a later list ending in 90 announces nothing, while 91 can be announced.
void HomeShellState::seedNotificationTracking(const QList<ConversationSummary> &conversations)
{
    for (const ConversationSummary &conversation : conversations) {
        const QString id = conversation.conversationId().trimmed();
        const QString last = conversation.lastMessage() ? conversation.lastMessage()->messageId().trimmed() : QString();
        if (id.isEmpty() || last.isEmpty())
            continue;
        m_lastMessageIds.insert(id, last);
        m_notifiedMessageIds.insert(last);
    }
}

// Gives at most one note per conversation, for its last message: if 91 and 92 arrive between two
// refreshes, only 92 is announced.
QList<MessageNotification> HomeShellState::collectConversationNotifications(
    const QList<ConversationSummary> &conversations)
{
    QList<MessageNotification> notes;
    for (const ConversationSummary &conversation : conversations) {
        const QString id = conversation.conversationId().trimmed();
        const QString last = conversation.lastMessage() ? conversation.lastMessage()->messageId().trimmed() : QString();
        if (id.isEmpty() || last.isEmpty())
            continue;
        // The earlier id is copied out here, because the insert below overwrites the entry the
        // iterator points to.
        const auto found = m_lastMessageIds.constFind(id);
        const std::optional<QString> previous
            = found == m_lastMessageIds.constEnd() ? std::nullopt : std::optional(*found);
        // Followed always, so what arrives in the foreground is never announced later.
        m_lastMessageIds.insert(id, last);
        // A conversation met for the first time is only recorded. Without this, rows new to the
        // list would be announced as new messages.
        if (!previous || *previous == last)
            continue;
        // A message held back here is not added to the announced set. The updated m_lastMessageIds
        // is what keeps the next list pass quiet about it.
        if (m_notifiedMessageIds.contains(last) || m_appInForeground || m_doNotDisturb || conversation.isMuted()
            || conversation.seen() || !conversation.lastMessage()) {
            continue;
        }
        m_notifiedMessageIds.insert(last);
        notes.append({id, last, conversation.name(), stripHtml(conversation.lastMessage()->previewText())});
    }
    return notes;
}

// Unlike the list pass, this one can announce several messages of one thread.
QList<MessageNotification> HomeShellState::collectThreadNotifications(
    const QList<ChatMessage> &messages, const ConversationThread &thread)
{
    QList<MessageNotification> notes;
    const QString me = currentUserId().trimmed();
    for (const ChatMessage &message : messages) {
        QString conversationId = message.conversationId().trimmed();
        if (conversationId.isEmpty())
            conversationId = thread.conversationId().trimmed();
        const QString messageId = message.messageId().trimmed();
        if (conversationId.isEmpty() || messageId.isEmpty())
            continue;
        // Recorded before the checks, so the list pass finds the same last id and does not
        // announce it too. The last message handled wins, so the messages must run from oldest to
        // newest.
        m_lastMessageIds.insert(conversationId, messageId);
        if (m_notifiedMessageIds.contains(messageId))
            continue;
        const QString sender = message.userId().trimmed();
        if (m_appInForeground || m_doNotDisturb || thread.isMuted() || sender.isEmpty())
            continue;
        // The member's own messages, for example those sent from another device, are not
        // announced.
        if (sender == me)
            continue;
        m_notifiedMessageIds.insert(messageId);
        notes.append({conversationId, messageId, notificationTitle(message, thread), stripHtml(message.previewText())});
    }
    return notes;
}

QString HomeShellState::notificationTitle(const ChatMessage &message, const ConversationThread &thread)
{
    // The first name that is more than spaces wins: full name, then user name, then the thread's
    // name.
    for (const QString &candidate : {message.userFullname(), message.userName(), thread.name()}) {
        const QString trimmed = candidate.trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return QStringLiteral("New message");
}

void HomeShellState::showNotifications(const QList<MessageNotification> &notifications)
{
    // The conversation id goes along because the callback given to the sink opens a conversation
    // by its id.
    for (const MessageNotification &note : notifications)
        m_notifications->showNewMessage(note.title, note.body, note.conversationId, note.messageId);
}
