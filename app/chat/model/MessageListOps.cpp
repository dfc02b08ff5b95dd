/*
 * Merges, filters and patches message lists, with the message id as the only identity. Merging
 * removes duplicates through a hash of positions and then sorts by the number in the id, while the
 * other operations are single passes that keep the order they find. Nothing is held between calls.
 */
#include "chat/model/MessageListOps.h"

#include "chat/model/JsonRead.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <limits>

QList<ChatMessage> MessageListOps::mergeById(const QList<ChatMessage> &older, const QList<ChatMessage> &newer)
{
    QList<ChatMessage> merged;
    merged.reserve(older.size() + newer.size());
    // Maps a message id to its index in merged. Entries are only appended or overwritten there,
    // never moved, so a stored index stays valid.
    QHash<QString, qsizetype> slot;
    slot.reserve(older.size() + newer.size());
    // The older list must come first: a later message overwrites an earlier one with the same id,
    // which is how the newer copy wins.
    for (const QList<ChatMessage> *list : {&older, &newer}) {
        for (const ChatMessage &message : *list) {
            const auto found = slot.constFind(message.messageId());
            if (found != slot.constEnd()) {
                merged[found.value()] = message;
            } else {
                slot.insert(message.messageId(), merged.size());
                merged.append(message);
            }
        }
    }
    // A stable sort on the numeric id; non-numeric ids last, as first seen.
    constexpr qint64 last = std::numeric_limits<qint64>::max();
    // Pairs of sort key and index, so that the sort moves small pairs instead of whole messages.
    // Ids "12", "x", "3" give (12,0), (max,1), (3,2) and come out as "3", "12", "x".
    QList<std::pair<qint64, qsizetype>> order;
    order.reserve(merged.size());
    for (qsizetype i = 0; i < merged.size(); ++i)
        order.append({JsonRead::parseDecimalInteger(merged[i].messageId()).value_or(last), i});
    std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<ChatMessage> sorted;
    sorted.reserve(merged.size());
    for (const auto &entry : order)
        sorted.append(merged[entry.second]);
    return sorted;
}

QList<ChatMessage> MessageListOps::removeIds(const QList<ChatMessage> &messages, const QStringList &ids)
{
    // Only the ids to drop are trimmed; a message's own id is compared as it stands.
    QSet<QString> drop;
    for (const QString &id : ids)
        drop.insert(id.trimmed());
    QList<ChatMessage> out;
    out.reserve(messages.size());
    for (const ChatMessage &message : messages) {
        if (!drop.contains(message.messageId()))
            out.append(message);
    }
    return out;
}

QList<ChatMessage> MessageListOps::removeById(const QList<ChatMessage> &messages, const QString &messageId)
{
    QList<ChatMessage> out;
    out.reserve(messages.size());
    for (const ChatMessage &message : messages) {
        if (message.messageId() != messageId)
            out.append(message);
    }
    return out;
}

QList<ChatMessage> MessageListOps::replaceById(const QList<ChatMessage> &messages, const ChatMessage &message)
{
    // Works on a copy, so the caller's list stays as it was. Without a matching id the copy is
    // returned unchanged; the message is not added.
    QList<ChatMessage> out = messages;
    for (ChatMessage &entry : out) {
        if (entry.messageId() == message.messageId())
            entry = message;
    }
    return out;
}
