#pragma once

#include "support/SupportStatus.h"
#include "support/SupportTicket.h"

#include <QJsonObject>
#include <QList>

#include <optional>

// What the signed-in member may do in the support centre.
class SupportViewer
{
public:
    SupportViewer() = default;
    static SupportViewer fromJson(const QJsonObject &json);

    int userId() const { return m_userId; }
    bool canManage() const { return m_canManage; }

    bool operator==(const SupportViewer &) const = default;

private:
    int m_userId = 0;
    bool m_canManage = false;
};

// The server's ticket counters (only the total is used).
class SupportTicketStats
{
public:
    SupportTicketStats() = default;
    static SupportTicketStats fromJson(const QJsonObject &json);

    int total() const { return m_total; }

    bool operator==(const SupportTicketStats &) const = default;

private:
    int m_total = 0;
};

// One page of the ticket list.
class SupportTicketPage
{
public:
    SupportTicketPage() = default;
    // Reads the answer's "data"; `requestedPage` stands in for a missing page number.
    static SupportTicketPage fromJson(const QJsonObject &answer, int requestedPage);

    static constexpr int pageSize = 20;

    const QList<SupportTicket> &tickets() const { return m_tickets; }
    int page() const { return m_page; }
    const std::optional<int> &nextPage() const { return m_nextPage; }
    bool hasMore() const { return m_hasMore; }
    const SupportTicketStats &stats() const { return m_stats; }
    const SupportViewer &viewer() const { return m_viewer; }
    const QList<SupportTicketStatusOption> &statusOptions() const { return m_statusOptions; }

private:
    QList<SupportTicket> m_tickets;
    int m_page = 1;
    std::optional<int> m_nextPage;
    bool m_hasMore = false;
    SupportTicketStats m_stats;
    SupportViewer m_viewer;
    QList<SupportTicketStatusOption> m_statusOptions;
};

// One opened ticket with its thread.
class SupportTicketDetail
{
public:
    SupportTicketDetail() = default;
    // Reads the answer's "data": the ticket under "ticket", "item" or
    // "support_ticket", or data itself when none of them is there.
    static SupportTicketDetail fromJson(const QJsonObject &answer);

    const SupportTicket &ticket() const { return m_ticket; }
    const QList<SupportTicketReply> &replies() const { return m_replies; }
    const SupportTicketStats &stats() const { return m_stats; }
    const SupportViewer &viewer() const { return m_viewer; }
    const QList<SupportTicketStatusOption> &statusOptions() const { return m_statusOptions; }

    bool operator==(const SupportTicketDetail &) const = default;

private:
    SupportTicket m_ticket;
    QList<SupportTicketReply> m_replies;
    SupportTicketStats m_stats;
    SupportViewer m_viewer;
    QList<SupportTicketStatusOption> m_statusOptions;
};
