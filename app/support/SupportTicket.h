/*
 * Defines the value types for a ticket and for a reply in its thread. Objects are filled by the
 * static fromJson functions and offer no setters, so a change arrives as a whole new value that
 * replaces the old one. The ticket is also a QML value type; the reply is a plain C++ class.
 */
#pragma once

#include "support/SupportUser.h"

#include <QJsonObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

// One ticket as the list and the detail show it.
class SupportTicket
{
    // The properties are CONSTANT and have no change signals, so QML sees new data only when it is
    // given another ticket. The requester, the agent and the separate time strings have no
    // property; QML gets the time through timeText.
    Q_GADGET
    QML_VALUE_TYPE(supportTicket)
    Q_PROPERTY(int id READ id CONSTANT)
    Q_PROPERTY(QString subject READ subject CONSTANT)
    Q_PROPERTY(QString status READ status CONSTANT)
    Q_PROPERTY(QString statusLabel READ statusLabel CONSTANT)
    Q_PROPERTY(QString text READ text CONSTANT)
    Q_PROPERTY(QString timeText READ timeText CONSTANT)
    Q_PROPERTY(int repliesCount READ repliesCount CONSTANT)
    Q_PROPERTY(bool canReply READ canReply CONSTANT)
    Q_PROPERTY(bool canUpdate READ canUpdate CONSTANT)

public:
    SupportTicket() = default;

    static SupportTicket fromJson(const QJsonObject &json);

    // 0 when the server gave no usable id, so several such tickets would share it.
    int id() const { return m_id; }
    const QString &subject() const { return m_subject; }
    // Keeps the server's letter case, so compare it only after lower-casing, as supportStatusColor
    // does.
    const QString &status() const { return m_status; }
    const QString &statusLabel() const { return m_statusLabel; }
    const QString &text() const { return m_text; } // may hold HTML
    const QString &createdAt() const { return m_createdAt; }
    const QString &updatedAt() const { return m_updatedAt; }
    const QString &createdTimeAgo() const { return m_createdTimeAgo; }
    const QString &updatedTimeAgo() const { return m_updatedTimeAgo; }
    int repliesCount() const { return m_repliesCount; }
    // Test this and agent() for a value before dereferencing; either may be empty.
    const std::optional<SupportUser> &requester() const { return m_requester; }
    const std::optional<SupportUser> &agent() const { return m_agent; }
    bool canReply() const { return m_canReply; }
    bool canUpdate() const { return m_canUpdate; }

    // The first non-blank of the update and creation times ("ago" forms
    // first), trimmed.
    QString timeText() const;

    // Compares every field, so two states of one ticket differ as soon as a reply count or an
    // "ago" text does. To find the same ticket again, compare id() instead.
    bool operator==(const SupportTicket &) const = default;

private:
    // These initial values repeat the fallbacks of fromJson for a missing id, subject, status and
    // flags; change both places together.
    int m_id = 0;
    QString m_subject = QStringLiteral("Support ticket");
    QString m_status = QStringLiteral("opened");
    QString m_statusLabel = QStringLiteral("Opened");
    QString m_text;
    QString m_createdAt;
    QString m_updatedAt;
    QString m_createdTimeAgo;
    QString m_updatedTimeAgo;
    int m_repliesCount = 0;
    std::optional<SupportUser> m_requester;
    std::optional<SupportUser> m_agent;
    bool m_canReply = true;
    bool m_canUpdate = false;
};

// One reply of a ticket's thread.
class SupportTicketReply
{
public:
    // A default reply has empty texts, no author and counts as not written by an agent.
    SupportTicketReply() = default;

    static SupportTicketReply fromJson(const QJsonObject &json);

    const QString &text() const { return m_text; } // may hold HTML
    const QString &timeAgo() const { return m_timeAgo; }
    const QString &createdAt() const { return m_createdAt; }
    // Empty when no author could be read, which does not affect isAgent(), as that comes from
    // flags of its own.
    const std::optional<SupportUser> &author() const { return m_author; }
    bool isAgent() const { return m_isAgent; }

    // The "ago" time, else the creation time, trimmed.
    QString timeText() const;

    // A reply stores no id, so equality of all its fields is the only comparison offered.
    bool operator==(const SupportTicketReply &) const = default;

private:
    QString m_text;
    QString m_timeAgo;
    QString m_createdAt;
    std::optional<SupportUser> m_author;
    bool m_isAgent = false;
};
