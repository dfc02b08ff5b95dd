/*
 * Drives SupportService against the devserver and checks both sides of a call: what the service
 * makes of the answer, and which request the devserver logged for it. init() resets the devserver
 * and signs in two users before each test, because the tests compare exact totals and read the
 * request log by position. Expected failures run through failureOf(), which turns an exception
 * into text that can be compared. Prepared answers and stalls are queued first and then hit the
 * next matching request, so they must come right before the call they are meant for.
 */
#include "support/SupportService.h"
#include "SupportTestSupport.h"
#include "core/AppException.h"

// The support service against the devserver: the requests it sends and what
// it makes of the answers, refusals and a stalled server.
class SupportServiceTest : public QObject
{
    Q_OBJECT

    QString ada;
    QString bruno;

    // A refusal gives its bare message and a transport error gets the prefix "network: ", so a
    // comparison also shows which kind was thrown. A run that throws nothing returns a marker text
    // and fails the comparison; other exception types pass through to the caller.
    static QString failureOf(const std::function<void()> &run)
    {
        try {
            run();
        } catch (const AppException &error) {
            return error.message();
        } catch (const NetworkError &error) {
            return QStringLiteral("network: ") + error.text();
        }
        return QStringLiteral("<no failure>");
    }

private slots:
    void initTestCase()
    {
        // A skip raised in initTestCase() skips every test function of the class.
        if (!DevServer::installConfig())
            QSKIP("needs the devserver (PARLOHAUS_CONFIG)");
    }

    void init()
    {
        DevServer::control(QStringLiteral("reset"));
        ada = DevServer::sessionFor(QStringLiteral("1001"));
        bruno = DevServer::sessionFor(QStringLiteral("1002"));
    }

    void pagesSearchAndFilter()
    {
        SupportService service;
        // 23 tickets at 20 a page: page 1 holds 20 and points to page 2, page 2 holds the other 3
        // and ends the list. value_or(0) turns a missing next page into a plain mismatch.
        const SupportTicketPage first = runTask(service.fetchTickets(1, QString(), std::nullopt, ada));
        QCOMPARE(first.tickets().size(), 20);
        QCOMPARE(first.nextPage().value_or(0), 2);
        QVERIFY(first.hasMore());
        QCOMPARE(first.stats().total(), 23);
        QCOMPARE(first.statusOptions().size(), 5);
        // A search text and a status of one space count as not given: the second URL below has
        // neither parameter.
        const SupportTicketPage second
            = runTask(service.fetchTickets(2, QStringLiteral(" "), QStringLiteral(" "), ada));
        QCOMPARE(second.tickets().size(), 3);
        QVERIFY(!second.hasMore());
        const SupportTicketPage found
            = runTask(service.fetchTickets(1, QStringLiteral(" sticker "), QStringLiteral("opened"), ada));
        QVERIFY(found.tickets().isEmpty());
        // The plus sign has to travel as %2B, since a bare one in a query may be decoded as a
        // space. Only the logged URL matters here, so the page is dropped.
        runTask(service.fetchTickets(1, QStringLiteral("a+b"), QStringLiteral("pending"), ada));
        QCOMPARE(SupportSite::urlsOf(SupportSite::takeRequests()),
            (QStringList{
                "GET /api-addon-parlohaus/support/tickets?page=1&results=20",
                "GET /api-addon-parlohaus/support/tickets?page=2&results=20",
                "GET /api-addon-parlohaus/support/tickets?page=1&results=20&status=opened&query=sticker",
                "GET /api-addon-parlohaus/support/tickets?page=1&results=20&status=pending&query=a%2Bb",
            }));
    }

    void oneTicketOnlyForItsOwner()
    {
        SupportService service;
        const SupportTicketDetail detail = runTask(service.fetchTicket(501, ada));
        QCOMPARE(detail.ticket().id(), 501);
        QCOMPARE(detail.replies().size(), 4);
        QVERIFY(detail.replies().at(0).isAgent());
        QVERIFY(!detail.replies().at(2).author());
        // The same id is refused for ada and then read with bruno's session, so the refusal
        // depends on who asks and not on a missing ticket.
        QCOMPARE(failureOf([&] { runTask(service.fetchTicket(601, ada)); }),
            QStringLiteral("You do not have access to this ticket."));
        QCOMPARE(runTask(service.fetchTicket(601, bruno)).ticket().subject(),
            QStringLiteral("Bruno's private billing question"));
        QCOMPARE(failureOf([&] { runTask(service.fetchTicket(501, QString())); }),
            QStringLiteral("Your session has expired. Please sign in again."));
    }

    void createReplyAndStatus()
    {
        SupportService service;
        const int id
            = runTask(service.createTicket(QStringLiteral("  New one "), QStringLiteral(" Something broke. "), ada));
        QVERIFY(id > 0);
        // Two characters are one short of the minimum. The refused call still reaches the
        // devserver and takes position 1 in the log.
        QCOMPARE(
            failureOf([&] { runTask(service.createTicket(QStringLiteral("ab"), QStringLiteral("long enough"), ada)); }),
            QStringLiteral("The subject must have at least 3 characters."));
        runTask(service.replyToTicket(QStringLiteral(" 😀 "), id, ada));
        runTask(service.updateTicketStatus(QStringLiteral(" solved "), id, ada));
        QCOMPARE(failureOf([&] { runTask(service.updateTicketStatus(QStringLiteral("  "), id, ada)); }),
            QStringLiteral("Unknown status."));
        // Log positions follow the calls above: 0 create, 1 refused create, 2 reply, 3 status
        // "solved", 4 blank status. Another call in between would shift them.
        const QJsonArray requests = SupportSite::takeRequests();
        QCOMPARE(requests.at(0).toObject().value("body").toObject(),
            (QJsonObject{{"subject", "New one"}, {"text", "Something broke."}}));
        QCOMPARE(requests.at(2).toObject().value("url").toString(),
            QStringLiteral("/api-addon-parlohaus/support/tickets/reply/%1").arg(id));
        QCOMPARE(requests.at(2).toObject().value("body").toObject(), (QJsonObject{{"text", "😀"}}));
        QCOMPARE(requests.at(3).toObject().value("body").toObject(), (QJsonObject{{"status", "solved"}}));
        // The blank status is trimmed away and left out of the body, rather than sent as an empty
        // string.
        QCOMPARE(requests.at(4).toObject().value("body").toObject(), QJsonObject());
        const SupportTicketDetail detail = runTask(service.fetchTicket(id, ada));
        QCOMPARE(detail.ticket().status(), QStringLiteral("solved"));
        QCOMPARE(detail.replies().last().text(), QStringLiteral("😀"));
    }

    void createAnswersWithoutId()
    {
        SupportService service;
        // A success answer without a usable id gives 0, which no created ticket has, instead of an
        // exception. First the data object is empty, then data is a string, which success() cannot
        // build.
        SupportSite::answerNext(QStringLiteral("/support/tickets/create"), 200, SupportSite::success(QJsonObject()));
        QCOMPARE(runTask(service.createTicket(QStringLiteral("abc"), QStringLiteral("0123456789"), ada)), 0);
        SupportSite::answerNext(
            QStringLiteral("/support/tickets/create"), 200, QJsonObject{{"status", "success"}, {"data", "created"}});
        QCOMPARE(runTask(service.createTicket(QStringLiteral("abc"), QStringLiteral("0123456789"), ada)), 0);
    }

    void unreadableAndStalledAnswers()
    {
        // The question mark limits the match to the list request, whose query starts right after
        // "tickets". The raw text is not JSON, so answerNext() does not fit.
        DevServer::control(QStringLiteral("next"),
            QJsonObject{{"match", "/support/tickets?"}, {"status", 502}, {"raw", "<html>Bad gateway</html>"}});
        SupportService service;
        QCOMPARE(failureOf([&] { runTask(service.fetchTickets(1, QString(), std::nullopt, ada)); }),
            QStringLiteral("The server returned an invalid support response."));

        ApiClientProfile profile = ApiClientProfile::support();
        // A stalled request ends only by timeout, so this copy of the profile shortens the wait to
        // 800 ms.
        profile.timeoutMs = 800;
        SupportService impatient(profile, nullptr);
        SupportSite::stallNext(QStringLiteral("/support/tickets/501"));
        QVERIFY(failureOf([&] { runTask(impatient.fetchTicket(501, ada)); }).startsWith(QStringLiteral("network: ")));
    }
};

PARLOHAUS_TEST(SupportServiceTest)
#include "SupportServiceTest.moc"
