#pragma once

#include "core/ApiTransport.h"
#include "support/SupportTicketPage.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <optional>

// The client of the support endpoints of the endpoint table, over its own
// request pipeline (signed headers, logging, the support answer check and
// the pipeline's total time limit). It keeps no state between calls, so
// calls may overlap. Failures reach the caller as thrown errors: an
// AppException with the server's "message", its "error", "Support request
// failed." or "The server returned an invalid support response.", or the
// transport's NetworkError.
class SupportService : public QObject
{
    Q_OBJECT

public:
    explicit SupportService(QObject *parent = nullptr);
    SupportService(ApiClientProfile profile, QObject *parent);

    ApiTransport *transport() const { return m_transport; }

    // One page of the member's tickets; the search text and the status
    // filter are trimmed and left out when blank.
    QCoro::Task<SupportTicketPage> fetchTickets(int page, QString query, std::optional<QString> status, QString token);
    QCoro::Task<SupportTicketDetail> fetchTicket(int id, QString token);
    // The new ticket's id; 0 when the answer names none.
    QCoro::Task<int> createTicket(QString subject, QString text, QString token);
    QCoro::Task<void> replyToTicket(QString text, int id, QString token);
    // A blank status posts an empty object.
    QCoro::Task<void> updateTicketStatus(QString status, int id, QString token);

    // The list URL: "page", "results" (20), "status" and "query" in this
    // order, replacing any query of the configured path ("+" sent as %2B).
    static QUrl ticketsUrl(int page, const QString &query, const std::optional<QString> &status);
    // The URL of one ticket under an endpoint: the id in decimal.
    static QUrl ticketUrl(const QString &endpointKey, int id);
    // The id in a create answer: data "ticket_id", else data "id", as a
    // decimal integer; 0 when absent, unparsable, or "data" is not an object.
    static int createdTicketId(const QJsonObject &answer);

private:
    ApiTransport *m_transport;
};
