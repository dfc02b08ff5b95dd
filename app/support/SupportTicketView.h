#pragma once

#include "support/SupportTicketPage.h"

#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// One reply as its bubble shows it.
class SupportReplyView
{
    Q_GADGET
    QML_VALUE_TYPE(supportReplyView)
    // The author's display name; empty without an author (the bubble then
    // says "Support agent" or "Requester").
    Q_PROPERTY(QString authorName READ authorName CONSTANT)
    Q_PROPERTY(QString authorFallbackKey READ authorFallbackKey CONSTANT)
    Q_PROPERTY(bool isAgent READ isAgent CONSTANT)
    Q_PROPERTY(QString timeText READ timeText CONSTANT)
    // Sanitised rich text; empty when the reply has no text.
    Q_PROPERTY(QString html READ html CONSTANT)

public:
    SupportReplyView() = default;
    static SupportReplyView from(const SupportTicketReply &reply);

    const QString &authorName() const { return m_authorName; }
    QString authorFallbackKey() const;
    bool isAgent() const { return m_isAgent; }
    const QString &timeText() const { return m_timeText; }
    const QString &html() const { return m_html; }

private:
    QString m_authorName;
    bool m_isAgent = false;
    QString m_timeText;
    QString m_html;
};

// The open ticket as the detail pane shows it, made once per loaded detail:
// the bodies are sanitised here, so a view built from it does no parsing.
class SupportTicketView
{
    Q_GADGET
    QML_VALUE_TYPE(supportTicketView)
    Q_PROPERTY(int ticketId READ ticketId CONSTANT)
    Q_PROPERTY(QString subject READ subject CONSTANT)
    Q_PROPERTY(QString status READ status CONSTANT)
    Q_PROPERTY(QString statusLabel READ statusLabel CONSTANT)
    Q_PROPERTY(QString agentName READ agentName CONSTANT)
    Q_PROPERTY(QString timeText READ timeText CONSTANT)
    Q_PROPERTY(QString html READ html CONSTANT)
    // The requester's display name; empty without a requester.
    Q_PROPERTY(QString requesterName READ requesterName CONSTANT)
    Q_PROPERTY(QVariantList replies READ replies CONSTANT)
    Q_PROPERTY(int replyCount READ replyCount CONSTANT)
    Q_PROPERTY(bool canReply READ canReply CONSTANT)
    // The status dropdown shows for managers and tickets the member may update.
    Q_PROPERTY(bool canChangeStatus READ canChangeStatus CONSTANT)
    Q_PROPERTY(QVariantList statusChoices READ statusChoices CONSTANT)

public:
    SupportTicketView() = default;
    static SupportTicketView from(const SupportTicketDetail &detail);

    int ticketId() const { return m_ticketId; }
    const QString &subject() const { return m_subject; }
    const QString &status() const { return m_status; }
    const QString &statusLabel() const { return m_statusLabel; }
    const QString &agentName() const { return m_agentName; }
    const QString &timeText() const { return m_timeText; }
    const QString &html() const { return m_html; }
    const QString &requesterName() const { return m_requesterName; }
    const QVariantList &replies() const { return m_replies; }
    int replyCount() const { return int(m_replies.size()); }
    bool canReply() const { return m_canReply; }
    bool canChangeStatus() const { return m_canChangeStatus; }
    const QVariantList &statusChoices() const { return m_statusChoices; }

private:
    int m_ticketId = 0;
    QString m_subject;
    QString m_status;
    QString m_statusLabel;
    QString m_agentName;
    QString m_timeText;
    QString m_html;
    QString m_requesterName;
    QVariantList m_replies;
    bool m_canReply = false;
    bool m_canChangeStatus = false;
    QVariantList m_statusChoices;
};
