/*
 * Loads the offered reaction types and changes the user's own reaction, as a local copy of the
 * message and on the server. applyLocally works out the new counts without a request, while
 * setReaction sends one or two requests and returns no message. Both treat a key equal to the own
 * reaction as taking it back.
 */
#include "chat/api/ReactionService.h"

#include "chat/api/ChatApiClient.h"
#include "core/AppException.h"

#include <algorithm>

namespace {

// Called before each request, because the QPointer turns null once the client is destroyed, which
// can happen while a coroutine is suspended.
ChatApiClient *requireClient(const QPointer<ChatApiClient> &client)
{
    if (!client)
        throw StateError(QStringLiteral("The chat client is gone."));
    return client.data();
}

} // namespace

QCoro::Task<QList<ReactionType>> ReactionService::loadTypes(QString token)
{
    co_return co_await requireClient(m_client)->fetchReactionTypes(token);
}

ChatMessage ReactionService::applyLocally(const ChatMessage &message, const QString &key)
{
    ReactionCounts counts = message.reactions();
    qint64 total = message.reactionsTotalCount();
    const QString current = message.iReaction().value_or(QString()).trimmed();
    // With {a: 1, b: 2}, total 3 and own a, choosing b removes a and gives {b: 3}, total 3;
    // choosing a gives {b: 2}, total 2.
    if (!current.isEmpty()) {
        const qint64 count = counts.value(current, 0);
        if (count <= 1)
            counts.remove(current);
        else
            counts.insert(current, count - 1);
        total = std::max<qint64>(0, total - 1);
    }
    if (current != key) {
        counts.insert(key, counts.value(key, 0) + 1);
        total += 1;
    }
    ChatMessage::Changes changes;
    // An empty string, not an absent value, clears the reaction: copyWith keeps a field whose
    // change is absent.
    changes.iReaction = current == key ? QString() : key;
    changes.iReact = current != key;
    changes.reactionsTotalCountFormatted = QString::number(total);
    changes.reactionsTotalCount = total;
    changes.reactions = counts;
    return message.copyWith(changes);
}

QCoro::Task<void> ReactionService::setReaction(ChatMessage message, ReactionType type, QString token)
{
    const QString own = message.iReaction().value_or(QString());
    // If this request throws, the new reaction is not sent.
    if (message.iReact() && !own.trimmed().isEmpty() && own != type.key())
        co_await requireClient(m_client)->reactToMessage(QStringLiteral("unreact"), message.messageId(), own, token);
    const QString action
        = message.iReaction() && own == type.key() ? QStringLiteral("unreact") : QStringLiteral("react");
    co_await requireClient(m_client)->reactToMessage(action, message.messageId(), type.key(), token);
}
