/*
 * Talks to the support endpoints through one transport that the service owns. Each request method
 * is a coroutine that builds its URL and, for posts, a JSON body, awaits the transport and turns
 * the answer into a typed result where it has one. Nothing is caught here, so an error thrown
 * while awaiting reaches whoever awaits the task. The URL builders and the id reader are static
 * and need no service object.
 */
#include "support/SupportService.h"

#include "core/ApiConfig.h"
#include "core/JsonText.h"
#include "support/SupportJson.h"

SupportService::SupportService(QObject *parent) : SupportService(ApiClientProfile::support(), parent)
{ }

SupportService::SupportService(ApiClientProfile profile, QObject *parent)
    : QObject(parent), m_transport(new ApiTransport(std::move(profile), this))
{ }

QUrl SupportService::ticketsUrl(int page, const QString &query, const std::optional<QString> &status)
{
    QList<QPair<QString, QString>> items{
        {QStringLiteral("page"), QString::number(page)},
        {QStringLiteral("results"), QString::number(SupportTicketPage::pageSize)},
    };
    if (status && !status->trimmed().isEmpty())
        items.append({QStringLiteral("status"), status->trimmed()});
    if (!query.trimmed().isEmpty())
        items.append({QStringLiteral("query"), query.trimmed()});
    // The query is encoded by hand so that reserved characters inside a value cannot be read as
    // separators: the search text "a+b&c" is sent as "a%2Bb%26c".
    QByteArray encoded;
    for (const auto &[key, value] : items) {
        if (!encoded.isEmpty())
            encoded += '&';
        encoded += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    QUrl url(endpointUrl(QStringLiteral("supportTickets")));
    // The text is pure ASCII by now, and StrictMode takes it as already encoded.
    url.setQuery(QString::fromLatin1(encoded), QUrl::StrictMode);
    return url;
}

QUrl SupportService::ticketUrl(const QString &endpointKey, int id)
{
    return QUrl(joinUrlPath(endpointUrl(endpointKey), QString::number(id)));
}

int SupportService::createdTicketId(const QJsonObject &answer)
{
    const QJsonValue data = answer.value(u"data");
    // Missing or null data passes this test; toObject() then gives an empty object, no id is found
    // in it and the result is 0.
    if (!isSupportAbsent(data) && !data.isObject())
        return 0;
    const QJsonObject object = data.toObject();
    // The choice depends on presence, not on whether the value parses: with "ticket_id" set to
    // "abc" and "id" to 7, the result is 0.
    const QJsonValue id
        = isSupportAbsent(object.value(u"ticket_id")) ? object.value(u"id") : object.value(u"ticket_id");
    if (isSupportAbsent(id))
        return 0;
    bool ok = false;
    const int parsed = jsonValueText(id).trimmed().toInt(&ok, 10);
    return ok ? parsed : 0;
}

QCoro::Task<SupportTicketPage> SupportService::fetchTickets(
    int page, QString query, std::optional<QString> status, QString token)
{
    const QUrl url = ticketsUrl(page, query, status);
    const QJsonObject answer = co_await m_transport->getJson(url, token);
    // The requested page number is handed on along with the answer.
    co_return SupportTicketPage::fromJson(answer, page);
}

QCoro::Task<SupportTicketDetail> SupportService::fetchTicket(int id, QString token)
{
    const QUrl url = ticketUrl(QStringLiteral("supportTickets"), id);
    const QJsonObject answer = co_await m_transport->getJson(url, token);
    co_return SupportTicketDetail::fromJson(answer);
}

QCoro::Task<int> SupportService::createTicket(QString subject, QString text, QString token)
{
    // Both fields are posted even when trimming leaves them empty.
    const QJsonObject body{{QStringLiteral("subject"), subject.trimmed()}, {QStringLiteral("text"), text.trimmed()}};
    const QUrl url(endpointUrl(QStringLiteral("supportTicketCreate")));
    const QJsonObject answer = co_await m_transport->postJson(url, body, token);
    co_return createdTicketId(answer);
}

QCoro::Task<void> SupportService::replyToTicket(QString text, int id, QString token)
{
    const QJsonObject body{{QStringLiteral("text"), text.trimmed()}};
    const QUrl url = ticketUrl(QStringLiteral("supportTicketReply"), id);
    // The answer's content is dropped; finishing without an exception is the only sign of success.
    co_await m_transport->postJson(url, body, token);
}

QCoro::Task<void> SupportService::updateTicketStatus(QString status, int id, QString token)
{
    QJsonObject body;
    if (!status.trimmed().isEmpty())
        body.insert(QStringLiteral("status"), status.trimmed());
    const QUrl url = ticketUrl(QStringLiteral("supportTicketUpdate"), id);
    co_await m_transport->postJson(url, body, token);
}
