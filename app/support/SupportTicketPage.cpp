/*
 * Turns the support centre's JSON answers into value objects. The list page and the opened ticket
 * each take the answer's "data" map, pass its "stats" and "viewer" parts to the two small readers
 * at the top and collect the status options through a common helper. Single values go through the
 * SupportJson readers instead of being taken straight from QJsonValue.
 */
#include "support/SupportTicketPage.h"

#include "support/SupportJson.h"

SupportViewer SupportViewer::fromJson(const QJsonObject &json)
{
    SupportViewer viewer;
    viewer.m_userId = readSupportInt(json.value(u"user_id"));
    // One of the three flags is enough to make the viewer a manager.
    viewer.m_canManage = readSupportFlag(json.value(u"is_moderator")) || readSupportFlag(json.value(u"can_manage"))
        || readSupportFlag(json.value(u"is_admin"));
    return viewer;
}

SupportTicketStats SupportTicketStats::fromJson(const QJsonObject &json)
{
    SupportTicketStats stats;
    stats.m_total = readSupportInt(json.value(u"total"));
    return stats;
}

SupportTicketPage SupportTicketPage::fromJson(const QJsonObject &answer, int requestedPage)
{
    const QJsonObject data = readSupportMap(answer.value(u"data"));
    SupportTicketPage page;
    for (const QJsonObject &entry : readSupportMapList(firstPresent(data, {u"items", u"tickets"})))
        page.m_tickets.append(SupportTicket::fromJson(entry));
    const int number = readSupportInt(data.value(u"page"));
    // A number of 0 or below gives way to the requested page: asked for page 3, a "page" of 0 is
    // stored as 3.
    page.m_page = number > 0 ? number : requestedPage;
    page.m_nextPage = readSupportPositiveInt(data.value(u"next_page"));
    // A full page is a sign of more on its own: with pageSize 20, a list of 20 tickets sets this
    // even without the other two signs, while 19 tickets need one of them.
    page.m_hasMore
        = readSupportFlag(data.value(u"has_more")) || page.m_nextPage.has_value() || page.m_tickets.size() >= pageSize;
    page.m_stats = SupportTicketStats::fromJson(readSupportMap(data.value(u"stats")));
    page.m_viewer = SupportViewer::fromJson(readSupportMap(data.value(u"viewer")));
    page.m_statusOptions = supportStatusOptionsFrom(data);
    return page;
}

SupportTicketDetail SupportTicketDetail::fromJson(const QJsonObject &answer)
{
    const QJsonObject data = readSupportMap(answer.value(u"data"));
    const QJsonValue nested = firstPresent(data, {u"ticket", u"item", u"support_ticket"});
    const QJsonObject ticket = isSupportAbsent(nested) ? data : readSupportMap(nested);
    SupportTicketDetail detail;
    detail.m_ticket = SupportTicket::fromJson(ticket);
    // Replies beside the ticket win over those inside it.
    const QJsonValue replies
        = isSupportAbsent(data.value(u"replies")) ? ticket.value(u"replies") : data.value(u"replies");
    for (const QJsonObject &entry : readSupportMapList(replies))
        detail.m_replies.append(SupportTicketReply::fromJson(entry));
    detail.m_stats = SupportTicketStats::fromJson(readSupportMap(data.value(u"stats")));
    detail.m_viewer = SupportViewer::fromJson(readSupportMap(data.value(u"viewer")));
    detail.m_statusOptions = supportStatusOptionsFrom(data);
    return detail;
}
