/*
 * Builds tickets and replies from server JSON whose field names vary. For each field a list of
 * keys is tried in order of preference, and a default fills in when none serves. Texts use the
 * first readable key, while numbers, flags and the reply's author use the first key present, even
 * if its value turns out unusable. The time texts are chosen later, on request, from the strings
 * stored here.
 */
#include "support/SupportTicket.h"

#include "support/SupportJson.h"
#include "support/SupportStatus.h"

namespace {

QString readable(const QJsonObject &json, std::initializer_list<QStringView> keys)
{
    return firstReadable(json, keys).value_or(QString());
}

} // namespace

SupportTicket SupportTicket::fromJson(const QJsonObject &json)
{
    SupportTicket ticket;
    // An "id" of "" counts as present, so the later keys are not tried and the id becomes 0.
    ticket.m_id = readSupportInt(firstPresent(json, {u"id", u"ticket_id", u"support_id", u"sid"}));
    ticket.m_subject = firstReadable(json, {u"subject", u"title"}).value_or(QStringLiteral("Support ticket"));
    ticket.m_status
        = firstReadable(json, {u"status", u"status_value", u"ticket_status"}).value_or(QStringLiteral("opened"));
    // The label comes from "status_label", then from the label inside "status_payload", then from
    // the status itself, so "in_progress" alone shows "In Progress".
    std::optional<QString> label = readSupportText(json.value(u"status_label"));
    if (!label)
        label = readSupportText(readSupportMap(json.value(u"status_payload")).value(u"label"));
    ticket.m_statusLabel = label.value_or(supportStatusLabel(ticket.m_status));
    ticket.m_text = readable(json, {u"parsed_text", u"text", u"message", u"last_reply", u"last_message"});
    ticket.m_createdAt = readable(json, {u"created_at", u"time", u"date"});
    ticket.m_updatedAt = readable(json, {u"updated_at", u"modified_at"});
    ticket.m_createdTimeAgo = readable(json, {u"created_time_ago", u"time_ago"});
    ticket.m_updatedTimeAgo = readable(json, {u"updated_time_ago"});
    ticket.m_repliesCount = readSupportInt(firstPresent(json, {u"replies_count", u"replies"}));
    ticket.m_requester = SupportUser::maybeFromJson(json.value(u"requester"));
    ticket.m_agent = SupportUser::maybeFromJson(json.value(u"agent"));
    // Replying is allowed unless the server denies it, whereas updating needs an explicit grant.
    ticket.m_canReply = readSupportFlag(json.value(u"can_reply"), true);
    ticket.m_canUpdate
        = readSupportFlag(json.value(u"can_update")) || readSupportText(json.value(u"update_api")).has_value();
    return ticket;
}

QString SupportTicket::timeText() const
{
    // Relative times come before absolute ones: a ticket with "updated_at" and "time_ago" shows
    // the latter, although it tells the creation time.
    for (const QString *time : {&m_updatedTimeAgo, &m_createdTimeAgo, &m_updatedAt, &m_createdAt}) {
        if (!time->trimmed().isEmpty())
            return time->trimmed();
    }
    return QString();
}

SupportTicketReply SupportTicketReply::fromJson(const QJsonObject &json)
{
    SupportTicketReply reply;
    reply.m_text = readable(json, {u"parsed_text", u"text", u"message"});
    reply.m_timeAgo = readable(json, {u"time_ago", u"created_time_ago", u"updated_time_ago"});
    reply.m_createdAt = readable(json, {u"created_at"});
    reply.m_author = SupportUser::maybeFromJson(firstPresent(json, {u"author", u"user", u"requester", u"agent"}));
    // The first flag present decides: "is_agent" false gives false even when "is_staff" is true.
    reply.m_isAgent = readSupportFlag(firstPresent(json, {u"is_agent", u"from_agent", u"agent_reply", u"is_staff"}));
    return reply;
}

QString SupportTicketReply::timeText() const
{
    return m_timeAgo.trimmed().isEmpty() ? m_createdAt.trimmed() : m_timeAgo.trimmed();
}
