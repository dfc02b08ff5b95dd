#pragma once

#include "chat/model/ChatContact.h"
#include "chat/model/ChatMessage.h"
#include "chat/model/ConversationSummary.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The pages of the conversation list, the contacts and a conversation's
// messages. Each reads a whole answer: its "data" object (anything else reads
// as empty). A malformed entry is skipped; a list key of another kind than a
// list raises JsonTypeError. "next_offset" is a decimal integer or none;
// a page has more when "has_more" says so or a next offset is given.

class ConversationPage
{
public:
    ConversationPage() = default;
    // "has_more" is read as a loose boolean.
    static ConversationPage fromAnswer(const QJsonObject &answer);

    const QList<ConversationSummary> &items() const { return m_items; }
    const std::optional<qint64> &nextOffset() const { return m_nextOffset; }
    bool hasMore() const { return m_hasMore; }

private:
    QList<ConversationSummary> m_items;
    std::optional<qint64> m_nextOffset;
    bool m_hasMore = false;
};

class ContactPage
{
public:
    ContactPage() = default;
    // Only the JSON boolean true of "has_more" counts.
    static ContactPage fromAnswer(const QJsonObject &answer);

    const QList<ChatContact> &items() const { return m_items; }
    const std::optional<qint64> &nextOffset() const { return m_nextOffset; }
    bool hasMore() const { return m_hasMore; }

private:
    QList<ChatContact> m_items;
    std::optional<qint64> m_nextOffset;
    bool m_hasMore = false;
};

class MessagePage
{
public:
    MessagePage() = default;
    // Only the JSON boolean true of "has_more" counts.
    static MessagePage fromAnswer(const QJsonObject &answer);

    const QList<ChatMessage> &messages() const { return m_messages; }
    const std::optional<qint64> &nextOffset() const { return m_nextOffset; }
    bool hasMore() const { return m_hasMore; }
    bool userIsOnline() const { return m_userIsOnline; }
    const QString &userLastSeen() const { return m_userLastSeen; }
    const QString &userLastSeenAgo() const { return m_userLastSeenAgo; }

private:
    QList<ChatMessage> m_messages;
    std::optional<qint64> m_nextOffset;
    bool m_hasMore = false;
    bool m_userIsOnline = false;
    QString m_userLastSeen;
    QString m_userLastSeenAgo;
};
