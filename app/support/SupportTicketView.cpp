/*
 * Flattens a loaded ticket detail into the ready-to-show values of the detail pane.
 * SupportTicketView::from copies the ticket's texts, turns the message into HTML and builds one
 * SupportReplyView per reply, in the detail's order. Permissions and status choices are settled in
 * the same pass.
 */
#include "support/SupportTicketView.h"

#include "support/SupportRules.h"

SupportReplyView SupportReplyView::from(const SupportTicketReply &reply)
{
    SupportReplyView view;
    view.m_authorName = reply.author() ? reply.author()->displayName() : QString();
    view.m_isAgent = reply.isAgent();
    view.m_timeText = reply.timeText();
    view.m_html = supportMessageHtml(reply.text());
    return view;
}

QString SupportReplyView::authorFallbackKey() const
{
    return m_isAgent ? QStringLiteral("support_agent") : QStringLiteral("requester");
}

SupportTicketView SupportTicketView::from(const SupportTicketDetail &detail)
{
    const SupportTicket &ticket = detail.ticket();
    SupportTicketView view;
    view.m_ticketId = ticket.id();
    view.m_subject = ticket.subject();
    view.m_status = ticket.status();
    view.m_statusLabel = ticket.statusLabel();
    view.m_agentName = ticket.agent() ? ticket.agent()->displayName() : QString();
    view.m_timeText = ticket.timeText();
    view.m_html = supportMessageHtml(ticket.text());
    view.m_requesterName = ticket.requester() ? ticket.requester()->displayName() : QString();
    view.m_replies.reserve(detail.replies().size());
    // Each reply is wrapped in a QVariant because the property hands QML a QVariantList.
    for (const SupportTicketReply &reply : detail.replies())
        view.m_replies.append(QVariant::fromValue(SupportReplyView::from(reply)));
    view.m_canReply = ticket.canReply();
    // Either right is enough: a viewer who cannot manage still gets the choice when the ticket
    // itself allows updates.
    view.m_canChangeStatus = detail.viewer().canManage() || ticket.canUpdate();
    // A detail that brought no options falls back to the default ones.
    const QList<SupportTicketStatusOption> &options
        = detail.statusOptions().isEmpty() ? defaultSupportStatusOptions() : detail.statusOptions();
    for (const SupportTicketStatusOption &option : options)
        view.m_statusChoices.append(QVariant::fromValue(option));
    return view;
}
