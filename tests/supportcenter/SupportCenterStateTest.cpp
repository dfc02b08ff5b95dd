#include "support/SupportCenterState.h"
#include "SupportTestSupport.h"

#include <QSignalSpy>

namespace {

// The ids of the listed tickets, in order.
QList<int> rowIds(const SupportCenterState &state)
{
    QList<int> ids;
    for (const SupportTicket &ticket : state.tickets()->values())
        ids.append(ticket.id());
    return ids;
}

int openId(const SupportCenterState &state)
{
    return state.openDetail() ? state.openDetail()->ticket().id() : 0;
}

// The detail pane shows a ticket (not a spinner, an error or the empty panel).
bool showsTicket(const SupportCenterState &state, int id)
{
    return state.detailView() == SupportCenterState::DetailView::Ticket && openId(state) == id;
}

} // namespace

// The support centre's state against the devserver, without a view: loads,
// paging, filters, the three actions, and the guards against stale answers.
class SupportCenterStateTest : public QObject
{
    Q_OBJECT

    QString ada;
    QString bruno;

    // A started state for a member; waits until its first ticket is open
    // (the caller checks that with opened()).
    static std::unique_ptr<SupportCenterState> started(const QString &token, int firstTicket = 501)
    {
        auto state = std::make_unique<SupportCenterState>();
        SupportDurations durations;
        durations.snackMs = 60'000; // tests read the notice; it must not go away first
        state->setDurations(durations);
        state->setToken(token);
        state->start();
        if (firstTicket > 0)
            QTest::qWaitFor([&] { return showsTicket(*state, firstTicket); }, 10000);
        return state;
    }

    static int ticketWithStatus(const SupportCenterState &state, const QString &status)
    {
        for (const SupportTicket &ticket : state.tickets()->values())
            if (ticket.status() == status)
                return ticket.id();
        return 0;
    }

private slots:
    void initTestCase()
    {
        if (!DevServer::installConfig())
            QSKIP("needs the devserver (PARLOHAUS_CONFIG)");
    }

    void init()
    {
        DevServer::control(QStringLiteral("reset"));
        ada = DevServer::sessionFor(QStringLiteral("1001"));
        bruno = DevServer::sessionFor(QStringLiteral("1002"));
        SupportSite::takeRequests();
    }

    void firstLoadOpensTheFirstTicket()
    {
        SupportCenterState state;
        QCOMPARE(state.bodyMode(), SupportCenterState::BodyMode::Spinner);
        QCOMPARE(state.detailView(), SupportCenterState::DetailView::Empty);
        state.setToken(ada);
        state.start();
        QVERIFY(state.loading());
        QTRY_VERIFY_WITH_TIMEOUT(showsTicket(state, 501), waitLimitMs(10000));
        QCOMPARE(state.tickets()->count(), 20);
        QCOMPARE(state.bodyMode(), SupportCenterState::BodyMode::Panes);
        QCOMPARE(state.nextPage().value_or(0), 2);
        QVERIFY(state.hasMore());
        QCOMPARE(state.badgeCount(), 23);
        QCOMPARE(state.selectedTicketId(), 501);
        QVERIFY(state.tickets()->data(state.tickets()->index(0), SupportTicketListModel::SelectedRole).toBool());
        QCOMPARE(state.selectedStatus().value_or(QString()), QStringLiteral("opened"));
        QCOMPARE(state.statusChoiceIndex(), 0);
        QCOMPARE(state.detail().replyCount(), 4);
        QVERIFY(state.detail().canChangeStatus());
        QCOMPARE(SupportSite::urlsOf(SupportSite::takeRequests()),
            (QStringList{"GET /api-addon-parlohaus/support/tickets?page=1&results=20",
                "GET /api-addon-parlohaus/support/tickets/501"}));
        // The filter chips: all first, then the server's five; all is selected.
        const QVariantList chips = state.filterChips();
        QCOMPARE(chips.size(), 6);
        QVERIFY(chips.first().toMap().value("selected").toBool());
    }

    void openTicketsAndRights()
    {
        auto state = started(ada);
        QVERIFY(showsTicket(*state, 501));
        // Ticket 502 does not let its owner change the status; a closed one takes no replies.
        state->openTicket(502);
        QTRY_VERIFY(showsTicket(*state, 502));
        QVERIFY(!state->detail().canChangeStatus());
        QVERIFY(state->detail().canReply());
        const int closed = ticketWithStatus(*state, QStringLiteral("closed"));
        QVERIFY(closed > 0);
        state->openTicket(closed);
        QTRY_VERIFY(showsTicket(*state, closed));
        QVERIFY(!state->detail().canReply());
        // An unknown status, or one written in capitals, matches no dropdown entry.
        const int capitals = ticketWithStatus(*state, QStringLiteral("OPEN"));
        state->openTicket(capitals);
        QTRY_VERIFY(showsTicket(*state, capitals));
        QCOMPARE(state->statusChoiceIndex(), -1);
        // Another member's ticket is refused; the list and its selection stay.
        state->openTicket(601);
        QTRY_COMPARE(state->detailView(), SupportCenterState::DetailView::Error);
        QCOMPARE(state->detailError(), QStringLiteral("You do not have access to this ticket."));
        QVERIFY(state->canRetryDetail());
        QCOMPARE(state->selectedTicketId(), 601);
        QCOMPARE(state->tickets()->count(), 20);
        QVERIFY(!rowIds(*state).contains(601));
    }

    void pendingChipWhileASolvedTicketIsOpen()
    {
        auto state = started(ada);
        QVERIFY(showsTicket(*state, 501));
        const int solved = ticketWithStatus(*state, QStringLiteral("solved"));
        state->openTicket(solved);
        QTRY_VERIFY(showsTicket(*state, solved));
        SupportSite::takeRequests();

        state->chooseFilter(QStringLiteral(" pending "));
        QCOMPARE(state->statusFilter().value_or(QString()), QStringLiteral("pending"));
        QTRY_VERIFY(!state->loading() && showsTicket(*state, solved));
        const QList<int> ids = rowIds(*state);
        QCOMPARE(ids.first(), solved);
        for (const SupportTicket &ticket : state->tickets()->values().mid(1))
            QCOMPARE(ticket.status(), QStringLiteral("pending"));
        QCOMPARE(SupportSite::urlsOf(SupportSite::takeRequests()),
            (QStringList{"GET /api-addon-parlohaus/support/tickets?page=1&results=20&status=pending",
                QStringLiteral("GET /api-addon-parlohaus/support/tickets/%1").arg(solved)}));
        const QVariantList chips = state->filterChips();
        QVERIFY(chips.at(3).toMap().value("selected").toBool());
        QVERIFY(!chips.at(0).toMap().value("selected").toBool());

        // Back to all, with a search: blanks send no query.
        state->setSearchText(QStringLiteral("   "));
        state->chooseFilter(QString());
        QTRY_VERIFY(!state->loading());
        QVERIFY(!state->statusFilter());
        QCOMPARE(SupportSite::urlsOf(SupportSite::takeRequests()).first(),
            QStringLiteral("GET /api-addon-parlohaus/support/tickets?page=1&results=20"));
    }

    void loadMoreMergesInPlaceAndReloadsTheOpenTicket()
    {
        auto state = started(ada);
        QVERIFY(showsTicket(*state, 501));
        QSignalSpy resets(state->tickets(), &QAbstractItemModel::modelReset);
        QSignalSpy inserted(state->tickets(), &QAbstractItemModel::rowsInserted);
        SupportSite::takeRequests();
        // The next page repeats a listed ticket with new data and adds one.
        SupportSite::answerNext(QStringLiteral("/support/tickets?page=2"), 200,
            SupportSite::success(QJsonObject{{"items",
                                                 QJsonArray{QJsonObject{{"id", 505}, {"subject", "Changed"}},
                                                     QJsonObject{{"id", 777}, {"subject", "New"}}}},
                {"page", 2}, {"has_more", true}, {"next_page", 3}, {"stats", QJsonObject{{"total", 30}}}}));
        const int placeOf505 = int(rowIds(*state).indexOf(505));
        runTask(state->loadTickets(false));
        QCOMPARE(state->tickets()->count(), 21);
        QCOMPARE(rowIds(*state).indexOf(505), placeOf505);
        QCOMPARE(state->tickets()->values().at(placeOf505).subject(), QStringLiteral("Changed"));
        QCOMPARE(rowIds(*state).last(), 777);
        QCOMPARE(state->nextPage().value_or(0), 3);
        QCOMPARE(state->badgeCount(), 30);
        QCOMPARE(resets.count(), 0);
        QCOMPARE(inserted.count(), 1);
        // The open ticket was loaded again (the injected page itself is not logged).
        QTRY_VERIFY(showsTicket(*state, 501));
        QCOMPARE(SupportSite::urlsOf(SupportSite::takeRequests()),
            QStringList{"GET /api-addon-parlohaus/support/tickets/501"});

        // The real third page does not exist: nothing more after it.
        runTask(state->loadTickets(false));
        QVERIFY(!state->hasMore());
        QTRY_VERIFY(showsTicket(*state, 501));
        SupportSite::takeRequests();
        runTask(state->loadTickets(false));
        QVERIFY(SupportSite::takeRequests().isEmpty());
    }

    void replies()
    {
        auto state = started(ada, 501);
        QVERIFY(showsTicket(*state, 501));
        state->openTicket(502);
        QTRY_VERIFY(showsTicket(*state, 502));
        SupportSite::takeRequests();

        // One character is refused and nothing is sent.
        state->setReplyText(QStringLiteral(" x "));
        runTask(state->replyToOpenTicket());
        QCOMPARE(state->snackText(), QStringLiteral("reply_too_short"));
        QVERIFY(state->snackIsKey());
        QCOMPARE(state->replyText(), QStringLiteral(" x "));
        QVERIFY(SupportSite::takeRequests().isEmpty());

        // A refusal keeps the text and shows the server's message.
        SupportSite::answerNext(QStringLiteral("/support/tickets/reply/502"), 429,
            QJsonObject{{"status", "error"}, {"message", "Slow down."}});
        state->setReplyText(QStringLiteral("😀"));
        runTask(state->replyToOpenTicket());
        QCOMPARE(state->snackText(), QStringLiteral("Slow down."));
        QVERIFY(!state->snackIsKey());
        QCOMPARE(state->replyText(), QStringLiteral("😀"));
        QVERIFY(!state->replying());

        // One emoji outside the basic plane is two code units: it is sent,
        // the box empties and the thread shows it.
        const int before = state->detail().replyCount();
        QSignalSpy busy(state.get(), &SupportCenterState::busyChanged);
        runTask(state->replyToOpenTicket());
        QCOMPARE(busy.count(), 2);
        QCOMPARE(state->replyText(), QString());
        QCOMPARE(state->snackText(), QStringLiteral("reply_sent_snack"));
        QVERIFY(showsTicket(*state, 502));
        QCOMPARE(state->detail().replyCount(), before + 1);
        const auto last = state->detail().replies().last().value<SupportReplyView>();
        QVERIFY(last.html().contains(QStringLiteral("😀")));
        QCOMPARE(last.authorName(), QStringLiteral("Ada Lindqvist"));
        QVERIFY(!last.isAgent());
        const QJsonArray requests = SupportSite::takeRequests();
        QCOMPARE(requests.last().toObject().value("url").toString(),
            QStringLiteral("/api-addon-parlohaus/support/tickets/502"));
    }

    void statusChanges()
    {
        auto state = started(ada);
        QVERIFY(showsTicket(*state, 501));
        SupportSite::takeRequests();
        // The value the ticket has already sends nothing.
        state->chooseStatus(QStringLiteral("opened"));
        state->chooseStatus(QString());
        QVERIFY(!state->updatingStatus());

        // A member may solve their own ticket.
        runTask(state->changeStatus(*state->openDetail(), QStringLiteral("solved")));
        QVERIFY(showsTicket(*state, 501));
        QCOMPARE(state->openDetail()->ticket().status(), QStringLiteral("solved"));
        QCOMPARE(state->selectedStatus().value_or(QString()), QStringLiteral("solved"));
        QCOMPARE(state->statusChoiceIndex(), 3);
        QCOMPARE(state->snackText(), QStringLiteral("ticket_updated"));
        QCOMPARE(state->tickets()->values().first().status(), QStringLiteral("solved"));

        // The devserver refuses "pending" from a member: the dropdown goes back.
        QSignalSpy choice(state.get(), &SupportCenterState::statusChoiceChanged);
        runTask(state->changeStatus(*state->openDetail(), QStringLiteral("pending")));
        QVERIFY(choice.count() >= 2); // shown at once, then put back
        QCOMPARE(state->selectedStatus().value_or(QString()), QStringLiteral("solved"));
        QCOMPARE(state->statusChoiceIndex(), 3);
        QCOMPARE(state->snackText(), QStringLiteral("Only support agents can set this status."));
        QVERIFY(!state->updatingStatus());
        QCOMPARE(SupportSite::urlsOf(SupportSite::takeRequests()),
            (QStringList{"POST /api-addon-parlohaus/support/tickets/update/501",
                "GET /api-addon-parlohaus/support/tickets/501",
                "POST /api-addon-parlohaus/support/tickets/update/501"}));
    }

    void newTickets()
    {
        auto state = started(ada);
        QVERIFY(showsTicket(*state, 501));
        // With an id: the list reloads and the new ticket opens, first in the list.
        runTask(state->createTicket(QStringLiteral("Printer"), QStringLiteral("It prints nothing at all.")));
        QCOMPARE(state->snackText(), QStringLiteral("ticket_created"));
        QVERIFY(!state->creating());
        QTRY_VERIFY(showsTicket(*state, 603));
        QCOMPARE(rowIds(*state).first(), 603);
        QCOMPARE(state->badgeCount(), 24);

        // Without an id, or with a "data" that is no object: the list reloads,
        // the notice shows and the open ticket stays open.
        for (const QJsonValue &data : {QJsonValue(QJsonObject()), QJsonValue(QStringLiteral("created"))}) {
            state->showSnack(QStringLiteral("-"));
            SupportSite::answerNext(
                QStringLiteral("/support/tickets/create"), 200, QJsonObject{{"status", "success"}, {"data", data}});
            SupportSite::takeRequests();
            runTask(state->createTicket(QStringLiteral("Another"), QStringLiteral("Something else broke.")));
            QCOMPARE(state->snackText(), QStringLiteral("ticket_created"));
            QVERIFY(showsTicket(*state, 603));
            // The list was loaded again (the injected create answer is not logged).
            QCOMPARE(SupportSite::urlsOf(SupportSite::takeRequests()),
                QStringList{"GET /api-addon-parlohaus/support/tickets?page=1&results=20"});
        }

        // A refusal shows the server's message.
        runTask(state->createTicket(QStringLiteral("ab"), QStringLiteral("Something else broke.")));
        QCOMPARE(state->snackText(), QStringLiteral("The subject must have at least 3 characters."));
    }

    void emptyTokenSendsNothing()
    {
        SupportCenterState state;
        state.setToken(QStringLiteral("  "));
        state.start();
        QCOMPARE(state.bodyMode(), SupportCenterState::BodyMode::Unavailable);
        QCOMPARE(state.listError(), QStringLiteral("please_sign_in_again"));
        QVERIFY(state.listErrorIsKey());
        runTask(state.loadTickets(true));
        QVERIFY(SupportSite::takeRequests().isEmpty());
    }

    void firstAnswerWithoutTickets()
    {
        SupportCenterState state;
        state.setSearchText(QStringLiteral("no such ticket"));
        state.setToken(ada);
        state.start();
        QTRY_VERIFY(!state.loading());
        QCOMPARE(state.tickets()->count(), 0);
        QCOMPARE(state.bodyMode(), SupportCenterState::BodyMode::Panes);
        QCOMPARE(state.detailView(), SupportCenterState::DetailView::Empty);
        QCOMPARE(state.badgeCount(), 23);
    }

    void badgeCountsTheListWhenTheTotalIsZero()
    {
        QJsonArray items;
        for (int id = 1; id <= 7; ++id)
            items.append(QJsonObject{{"id", id}});
        SupportSite::answerNext(QStringLiteral("/support/tickets?page=1"), 200,
            SupportSite::success(QJsonObject{{"items", items}, {"stats", QJsonObject{{"total", 0}}}}));
        auto state = started(ada, 0);
        QTRY_VERIFY(!state->loading());
        QCOMPARE(state->badgeCount(), 7);
    }

    void stalledRequestsEnd()
    {
        SupportCenterState state;
        SupportDurations durations;
        durations.requestTimeLimitMs = 800;
        state.setDurations(durations);
        SupportSite::stallNext(QStringLiteral("/support/tickets?page=1"));
        state.setToken(ada);
        state.start();
        QTRY_COMPARE_WITH_TIMEOUT(state.bodyMode(), SupportCenterState::BodyMode::Unavailable, waitLimitMs(10000));
        QVERIFY(state.listError().contains(QStringLiteral("timed out")));
        QVERIFY(!state.listErrorIsKey());

        // Retry works; then a stalled ticket ends in the detail's error panel.
        SupportSite::stallNext(QStringLiteral("/support/tickets/502"));
        state.refresh();
        QTRY_VERIFY_WITH_TIMEOUT(showsTicket(state, 501), waitLimitMs(10000));
        state.openTicket(502);
        QTRY_COMPARE_WITH_TIMEOUT(state.detailView(), SupportCenterState::DetailView::Error, waitLimitMs(10000));
        QVERIFY(state.detailError().contains(QStringLiteral("timed out")));
    }

    void answersAfterAnAccountSwitchAreDropped()
    {
        auto state = started(ada);
        QVERIFY(showsTicket(*state, 501));
        // Ada's refresh answers late; meanwhile the account changes to Bruno's.
        SupportSite::delayNext(QStringLiteral("/support/tickets?page=1"), 600);
        QCoro::Task<void> late = state->loadTickets(true);
        state->setToken(bruno);
        // Everything of Ada's is gone at once.
        QCOMPARE(state->tickets()->count(), 0);
        QVERIFY(!state->openDetail());
        QCOMPARE(state->selectedTicketId(), 0);
        QCOMPARE(state->badgeCount(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(showsTicket(*state, 602) || showsTicket(*state, 601), waitLimitMs(10000));
        runTask(std::move(late));
        QCOMPARE(rowIds(*state), (QList<int>{601, 602}));
        QCOMPARE(state->badgeCount(), 2);

        // An action begun under the old token shows nothing under the new one.
        state->setToken(ada);
        QTRY_VERIFY_WITH_TIMEOUT(showsTicket(*state, 501), waitLimitMs(10000));
        state->setReplyText(QStringLiteral("hello there"));
        SupportSite::delayNext(QStringLiteral("/support/tickets/reply/501"), 400);
        state->showSnack(QStringLiteral("-"));
        QCoro::Task<void> reply = state->replyToOpenTicket();
        state->setToken(bruno);
        runTask(std::move(reply));
        QCOMPARE(state->snackText(), QStringLiteral("-"));
        QVERIFY(!state->replying());
        QTRY_VERIFY_WITH_TIMEOUT(!state->loading(), waitLimitMs(10000));
        QVERIFY(!rowIds(*state).contains(501));
    }

    void answersOvertakenByNewerRequestsAreDropped()
    {
        auto state = started(ada);
        QVERIFY(showsTicket(*state, 501));
        // A search that answers late is overtaken by a refresh without it.
        SupportSite::delayNext(QStringLiteral("query=sticker"), 600);
        state->setSearchText(QStringLiteral("sticker"));
        QCoro::Task<void> late = state->loadTickets(true);
        state->setSearchText(QString());
        runTask(state->loadTickets(true));
        QCOMPARE(state->tickets()->count(), 20);
        runTask(std::move(late));
        QCOMPARE(state->tickets()->count(), 20);
        QVERIFY(!state->loading());

        // A ticket that answers late is overtaken by the next one chosen.
        SupportSite::delayNext(QStringLiteral("/support/tickets/503"), 600);
        QCoro::Task<void> slow = state->loadTicket(503);
        runTask(state->loadTicket(504));
        QVERIFY(showsTicket(*state, 504));
        runTask(std::move(slow));
        QVERIFY(showsTicket(*state, 504));
        QCOMPARE(state->selectedTicketId(), 504);

        // A next page begun before a refresh is dropped, and the button works again.
        SupportSite::delayNext(QStringLiteral("/support/tickets?page=2"), 600);
        QCoro::Task<void> more = state->loadTickets(false);
        QVERIFY(state->loadingMore());
        runTask(state->loadTickets(true));
        runTask(std::move(more));
        QCOMPARE(state->tickets()->count(), 20);
        QVERIFY(!state->loadingMore());
    }

    void aStateThatGoesAwayDropsItsAnswers()
    {
        auto state = started(ada);
        QVERIFY(showsTicket(*state, 501));
        SupportSite::delayNext(QStringLiteral("/support/tickets?page=1"), 300);
        state->refresh();
        state.reset();
        // The answer arrives with nobody to take it: nothing crashes, the next test runs.
        QTest::qWait(0);
    }
};

PARLOHAUS_TEST(SupportCenterStateTest)
#include "SupportCenterStateTest.moc"
