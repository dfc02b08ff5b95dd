/*
 * Holds one conversation list row as an immutable value that C++ and QML can both read. A row is
 * filled from JSON, or copied with a new pin or archive state; there are no setters, so a change
 * means replacing the row in its list. The free functions supply the flag lookup used while
 * parsing and the ordering applied to finished rows.
 */
#pragma once

#include "chat/model/MessageSummary.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

// A conversation flag that may also sit in the "preferences" object:
// "is_pinned", "is_muted", or "is_archived" (else "archived").
bool conversationPreference(const QJsonObject &json, QStringView key);

// One row of the conversation list.
class ConversationSummary
{
    // The properties are CONSTANT and a gadget has no signals, so QML sees a change only when it
    // is handed a new row value.
    Q_GADGET
    QML_VALUE_TYPE(conversationSummary)
    Q_PROPERTY(QString conversationId READ conversationId CONSTANT)
    Q_PROPERTY(QString userId READ userId CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString picture READ picture CONSTANT)
    Q_PROPERTY(bool multipleRecipients READ multipleRecipients CONSTANT)
    Q_PROPERTY(bool isChatbox READ isChatbox CONSTANT)
    Q_PROPERTY(bool seen READ seen CONSTANT)
    Q_PROPERTY(QString time READ time CONSTANT)
    Q_PROPERTY(QString timeAgo READ timeAgo CONSTANT)
    Q_PROPERTY(bool userIsOnline READ userIsOnline CONSTANT)
    Q_PROPERTY(QString userLastSeenAgo READ userLastSeenAgo CONSTANT)
    Q_PROPERTY(bool isPinned READ isPinned CONSTANT)
    Q_PROPERTY(bool isMuted READ isMuted CONSTANT)
    Q_PROPERTY(bool isArchived READ isArchived CONSTANT)
    Q_PROPERTY(bool hasLastMessage READ hasLastMessage CONSTANT)
    Q_PROPERTY(MessageSummary lastMessage READ lastMessageValue CONSTANT)

public:
    // Gives an empty row with all flags false, which the factory then fills.
    ConversationSummary() = default;

    // JsonTypeError when the last message is malformed.
    static ConversationSummary fromJson(const QJsonObject &json);
    // The optimistic pin and archive changes.
    ConversationSummary copyWith(std::optional<bool> isPinned, std::optional<bool> isArchived) const;

    // The text getters return references into the row, valid only while that row lives and is not
    // assigned to.
    const QString &conversationId() const { return m_conversationId; }
    const QString &userId() const { return m_userId; }
    const QString &name() const { return m_name; }
    const QString &picture() const { return m_picture; }
    bool multipleRecipients() const { return m_multipleRecipients; }
    bool isChatbox() const { return m_isChatbox; }
    bool seen() const { return m_seen; }
    const QString &time() const { return m_time; }
    const QString &timeAgo() const { return m_timeAgo; }
    bool userIsOnline() const { return m_userIsOnline; }
    const QString &userLastSeenAgo() const { return m_userLastSeenAgo; }
    bool isPinned() const { return m_isPinned; }
    bool isMuted() const { return m_isMuted; }
    bool isArchived() const { return m_isArchived; }
    // For C++ callers, which can tell a missing message from an empty one; sorting relies on that.
    const std::optional<MessageSummary> &lastMessage() const { return m_lastMessage; }

    bool hasLastMessage() const { return m_lastMessage.has_value(); }
    // QML gets a plain value here, so a default message replaces a missing one. Check
    // hasLastMessage first to tell them apart.
    MessageSummary lastMessageValue() const { return m_lastMessage.value_or(MessageSummary()); }

    // Compares every field, so rows that differ only in the "time ago" text are unequal. A field
    // added later joins in by itself, but its type must be comparable.
    bool operator==(const ConversationSummary &) const = default;

private:
    QString m_conversationId;
    QString m_userId;
    QString m_name;
    QString m_picture;
    bool m_multipleRecipients = false;
    bool m_isChatbox = false;
    bool m_seen = false;
    QString m_time;
    QString m_timeAgo;
    bool m_userIsOnline = false;
    QString m_userLastSeenAgo;
    bool m_isPinned = false;
    bool m_isMuted = false;
    bool m_isArchived = false;
    std::optional<MessageSummary> m_lastMessage;
};

// The conversation list order: pinned first, then the larger last message id
// (0 without a last message or a numeric id). Equal rows keep their order.
QList<ConversationSummary> sortConversations(const QList<ConversationSummary> &conversations);
