/*
 * Turns the page's actions into detached coroutines over SupportService and folds their answers
 * back into members and change signals. An applied list answer picks a ticket and starts
 * loadTicket for it; a successful reply or status change ends by reloading the ticket, and a new
 * ticket by reloading the list. After each wait a coroutine checks that the state still exists
 * before it touches a member. The three busy flags are cleared by the step that set them, even
 * after a token change, because resetForToken leaves them alone.
 */
#include "support/SupportCenterState.h"

#include "core/AppException.h"
#include "core/DetachedTask.h"
#include "support/SupportRules.h"

#include <QVariantMap>

SupportCenterState::SupportCenterState(QObject *parent)
    : QObject(parent), m_service(new SupportService(this)), m_tickets(new SupportTicketListModel(this))
{
    m_snackTimer.setSingleShot(true);
    // Text and key flag are cleared together, so the view never reads an expired notice's flag
    // with an empty text.
    connect(&m_snackTimer, &QTimer::timeout, this, [this] {
        m_snackText.clear();
        m_snackIsKey = false;
        emit snackChanged();
    });
}

SupportCenterState::~SupportCenterState() = default;

void SupportCenterState::setDurations(const SupportDurations &durations)
{
    // The time limit goes in through the service's constructor, so a new limit needs a new
    // service. Pointers taken from service() earlier are invalid after that.
    if (durations.requestTimeLimitMs != m_durations.requestTimeLimitMs) {
        ApiClientProfile profile = ApiClientProfile::support();
        profile.timeoutMs = durations.requestTimeLimitMs;
        delete m_service;
        m_service = new SupportService(profile, this);
    }
    m_durations = durations;
}

void SupportCenterState::start()
{
    if (m_started)
        return;
    m_started = true;
    startDetached(loadTickets(true), QStringLiteral("support:loadTickets"));
}

void SupportCenterState::setToken(const QString &token)
{
    if (token == m_token)
        return;
    m_token = token;
    emit tokenChanged();
    // Before start() the token is only stored; the first load then picks it up, so setting the
    // token during page creation sends no request.
    if (!m_started)
        return;
    resetForToken();
    startDetached(loadTickets(true), QStringLiteral("support:loadTickets"));
}

void SupportCenterState::resetForToken()
{
    // The generations guard a case the token check can't see: if the token goes from A to B and
    // back to A, an answer to the first A matches the token again but carries an older number.
    ++m_listGeneration;
    ++m_detailGeneration;
    setTicketRows({});
    m_stats = SupportTicketStats();
    m_statusOptions.clear();
    m_page = 0;
    m_nextPage = 1;
    m_hasMore = true;
    m_loadingMore = false;
    m_listError.reset();
    m_listErrorIsKey = false;
    m_loadingDetail = false;
    m_detailError.reset();
    setSelectedTicketId(std::nullopt);
    setDetail(std::nullopt);
    setSelectedStatus(std::nullopt);
    emit listChanged();
    emit detailChanged();
}

// ---- list ----------------------------------------------------------------

int SupportCenterState::badgeCount() const
{
    return m_stats.total() >= 1 ? m_stats.total() : int(m_ticketList.size());
}

// Tickets already listed win over both other modes, so a refresh that is running or has failed
// keeps the panes on screen. m_loading starts out true, which gives the spinner even before the
// first load.
SupportCenterState::BodyMode SupportCenterState::bodyMode() const
{
    if (m_ticketList.isEmpty() && m_loading)
        return BodyMode::Spinner;
    if (m_ticketList.isEmpty() && m_listError && !m_listError->trimmed().isEmpty())
        return BodyMode::Unavailable;
    return BodyMode::Panes;
}

QVariantList SupportCenterState::filterChips() const
{
    // No filter becomes an empty string, which equals the value of the first chip and so marks it
    // as selected.
    const QString selected = m_statusFilter.value_or(QString()).trimmed();
    const auto chip = [&selected](const QString &value, const QString &label) {
        return QVariantMap{{QStringLiteral("value"), value}, {QStringLiteral("label"), label},
            {QStringLiteral("selected"), value.trimmed() == selected}};
    };
    QVariantList chips{chip(QString(), QString())};
    for (const SupportTicketStatusOption &option :
        m_statusOptions.isEmpty() ? defaultSupportStatusOptions() : m_statusOptions) {
        chips.append(chip(option.value(), option.label()));
    }
    return chips;
}

// Only stores the text; the list changes at the next first-page load, which reads it.
void SupportCenterState::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    emit searchTextChanged();
}

// The one place that changes the ticket list, so m_ticketList and the model's rows stay in step.
void SupportCenterState::setTicketRows(const QList<SupportTicket> &tickets)
{
    m_ticketList = tickets;
    m_tickets->sync(tickets);
}

// Clears only the mark of the load that failed: m_loading for a first page, m_loadingMore for a
// next one.
void SupportCenterState::setListError(const QString &text, bool isKey, bool refresh)
{
    m_listError = text;
    m_listErrorIsKey = isKey;
    (refresh ? m_loading : m_loadingMore) = false;
    emit listChanged();
}

void SupportCenterState::refresh()
{
    startDetached(loadTickets(true), QStringLiteral("support:refresh"));
}

void SupportCenterState::loadMore()
{
    startDetached(loadTickets(false), QStringLiteral("support:loadMore"));
}

void SupportCenterState::chooseFilter(const QString &value)
{
    const QString trimmed = value.trimmed();
    // The filter must be set before refresh(): a QCoro task runs at once up to its first wait, and
    // loadTickets copies the filter in that part.
    m_statusFilter = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    emit listChanged();
    refresh();
}

void SupportCenterState::clearSearch()
{
    setSearchText(QString());
    refresh();
}

QCoro::Task<void> SupportCenterState::loadTickets(bool refresh, std::optional<int> selectTicketId)
{
    // Without a token no request is sent. Both marks are cleared because m_loading starts out true
    // and would otherwise keep the spinner up in place of the error.
    if (m_token.trimmed().isEmpty()) {
        m_loading = false;
        m_loadingMore = false;
        m_listError = QStringLiteral("please_sign_in_again");
        m_listErrorIsKey = true;
        emit listChanged();
        co_return;
    }
    // One next page at a time, and none past the end. A refresh is always let through and
    // overtakes whatever is running.
    if (!refresh && (!m_hasMore || m_loadingMore))
        co_return;
    const int page = refresh ? 1 : m_nextPage.value_or(m_page + 1);
    if (refresh) {
        // Only a first page bumps the number. It must happen before the copy below, or this load
        // would take its own answer for an overtaken one.
        ++m_listGeneration;
        m_loading = true;
        m_listError.reset();
        m_listErrorIsKey = false;
        m_nextPage = 1;
        m_hasMore = true;
    } else {
        m_loadingMore = true;
    }
    emit listChanged();

    // Search, filter, token and generation are copied here because the members may change during
    // the wait.
    const Snapshot s = snapshot();
    const quint64 generation = m_listGeneration;
    const QString query = m_searchText;
    const std::optional<QString> status = m_statusFilter;
    SupportTicketPage answer;
    try {
        answer = co_await m_service->fetchTickets(page, query, status, s.token);
    } catch (...) {
        // Must come before any use of a member: when the state is gone, stale() is true and
        // nothing of this object may be read.
        if (s.stale())
            co_return;
        // An overtaken first page leaves m_loading to the newer one. An overtaken next page has to
        // clear m_loadingMore itself, since a refresh doesn't, and the check at the top would then
        // refuse further pages.
        if (generation != m_listGeneration) {
            if (!refresh) {
                m_loadingMore = false;
                emit listChanged();
            }
            co_return;
        }
        setListError(errorText(std::current_exception()), false, refresh);
        co_return;
    }
    if (s.stale())
        co_return;
    if (generation != m_listGeneration) {
        // A newer first-page load owns the list; a next page of the old one is dropped.
        if (!refresh) {
            m_loadingMore = false;
            emit listChanged();
        }
        co_return;
    }

    // The answer's own next page is preferred. If it names none but says there is more, the page
    // after it is used: page 2 with more to come gives 3.
    std::optional<int> next = answer.nextPage();
    if (!next && answer.hasMore())
        next = answer.page() + 1;
    m_statusOptions = answer.statusOptions();
    m_stats = answer.stats();
    m_page = answer.page();
    m_nextPage = next;
    m_hasMore = answer.hasMore() && next.has_value();
    m_listError.reset();
    m_listErrorIsKey = false;
    (refresh ? m_loading : m_loadingMore) = false;
    setTicketRows(refresh ? answer.tickets() : SupportTicketListModel::merged(m_ticketList, answer.tickets()));
    emit listChanged();

    // The ticket to open, in order: the one asked for, the one shown, the one last selected, the
    // first in the list. A next page therefore reloads the shown ticket too.
    std::optional<int> open = selectTicketId;
    if (!open && m_detail)
        open = m_detail->ticket().id();
    if (!open)
        open = m_selectedTicketId;
    if (!open && !m_ticketList.isEmpty())
        open = m_ticketList.first().id();
    // Started detached, so this task completes without waiting for the ticket.
    if (open && *open > 0) {
        startDetached(loadTicket(*open), QStringLiteral("support:openTicket"));
        co_return;
    }
    // Reached with an empty list only when there is no ticket to open, so the detail pane is
    // emptied as well.
    if (m_ticketList.isEmpty()) {
        m_detailError.reset();
        setSelectedTicketId(std::nullopt);
        setDetail(std::nullopt);
        emit detailChanged();
    }
}

// ---- detail ----------------------------------------------------------------

SupportCenterState::DetailView SupportCenterState::detailView() const
{
    if (m_loadingDetail)
        return DetailView::Loading;
    if (m_detailError && !m_detailError->trimmed().isEmpty())
        return DetailView::Error;
    if (!m_detail)
        return DetailView::Empty;
    return DetailView::Ticket;
}

QString SupportCenterState::detailViewKey() const
{
    switch (detailView()) {
    case DetailView::Loading:
        return QStringLiteral("loading");
    case DetailView::Error:
        return QStringLiteral("error");
    case DetailView::Empty:
        return QStringLiteral("empty");
    case DetailView::Ticket:
        break;
    }
    // detailView() gives Ticket only when m_detail is set, so the access is valid here. Ticket 42
    // gives "ticket:42".
    return QStringLiteral("ticket:%1").arg(m_detail->ticket().id());
}

int SupportCenterState::statusChoiceIndex() const
{
    if (!m_detail)
        return -1;
    // A chosen status counts before the server has confirmed it, so the dropdown doesn't jump back
    // during the request.
    const QString current = m_selectedStatus.value_or(m_detail->ticket().status());
    const QVariantList &choices = m_detailView.statusChoices();
    for (qsizetype i = 0; i < choices.size(); ++i) {
        if (choices.at(i).value<SupportTicketStatusOption>().value() == current)
            return int(i);
    }
    return -1;
}

// Keeps the view in step with the detail. It signals the status choice because the index is looked
// up in the view's choices; detailChanged is left to the caller.
void SupportCenterState::setDetail(std::optional<SupportTicketDetail> detail)
{
    m_detail = std::move(detail);
    m_detailView = m_detail ? SupportTicketView::from(*m_detail) : SupportTicketView();
    emit statusChoiceChanged();
}

// The model gets 0 for no selection. No signal is sent here, so callers emit detailChanged.
void SupportCenterState::setSelectedTicketId(std::optional<int> id)
{
    m_selectedTicketId = id;
    m_tickets->setSelectedId(id.value_or(0));
}

void SupportCenterState::setSelectedStatus(std::optional<QString> status)
{
    m_selectedStatus = std::move(status);
    emit statusChoiceChanged();
}

void SupportCenterState::openTicket(int id)
{
    startDetached(loadTicket(id), QStringLiteral("support:openTicket"));
}

// Works after a failed load because loadTicket records the id before it sends the request.
void SupportCenterState::retryTicket()
{
    if (m_selectedTicketId)
        openTicket(*m_selectedTicketId);
}

QCoro::Task<void> SupportCenterState::loadTicket(int id)
{
    if (id <= 0)
        co_return;
    // The latest ticket load wins: with ticket 5 opened as number 1 and ticket 7 as number 2, the
    // answer for 5 finds 2 here and is dropped, whichever arrives first.
    const quint64 generation = ++m_detailGeneration;
    setSelectedTicketId(id);
    m_loadingDetail = true;
    m_detailError.reset();
    emit detailChanged();

    const Snapshot s = snapshot();
    SupportTicketDetail answer;
    try {
        answer = co_await m_service->fetchTicket(id, s.token);
    } catch (...) {
        // The loading mark stays as it is, because it now belongs to the newer load.
        if (s.stale() || generation != m_detailGeneration)
            co_return;
        m_detailError = errorText(std::current_exception());
        m_loadingDetail = false;
        emit detailChanged();
        co_return;
    }
    if (s.stale() || generation != m_detailGeneration)
        co_return;

    m_loadingDetail = false;
    setDetail(answer);
    // The server's status replaces any choice made in the dropdown.
    setSelectedStatus(answer.ticket().status());
    setTicketRows(SupportTicketListModel::withTicket(m_ticketList, answer.ticket()));
    // Empty options or a total below 1 leave the values from the list answer in place.
    if (!answer.statusOptions().isEmpty())
        m_statusOptions = answer.statusOptions();
    if (answer.stats().total() >= 1)
        m_stats = answer.stats();
    emit detailChanged();
    emit listChanged();
}

// ---- actions ---------------------------------------------------------------

void SupportCenterState::setReplyText(const QString &text)
{
    if (text == m_replyText)
        return;
    m_replyText = text;
    emit replyTextChanged();
}

// Takes the member by reference, so after a wait the caller must first make sure the state still
// exists.
void SupportCenterState::setBusy(bool &flag, bool value)
{
    if (flag == value)
        return;
    flag = value;
    emit busyChanged();
}

void SupportCenterState::showSnack(const QString &text, bool isKey)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    m_snackText = trimmed;
    m_snackIsKey = isKey;
    // Starting a running timer restarts it, so a new notice gets its full time even when it
    // replaces another.
    m_snackTimer.start(m_durations.snackMs);
    emit snackChanged();
}

void SupportCenterState::sendReply()
{
    startDetached(replyToOpenTicket(), QStringLiteral("support:sendReply"));
}

QCoro::Task<void> SupportCenterState::replyToOpenTicket()
{
    if (m_replying || !m_detail)
        co_return;
    const QString text = m_replyText.trimmed();
    // The length is that of the trimmed text, so spaces around a reply don't help it reach the
    // minimum.
    if (text.size() < supportMinReplyLength) {
        showSnack(QStringLiteral("reply_too_short"), true);
        co_return;
    }
    // Copied before the wait, since another ticket may be open by the time the answer comes.
    const int id = m_detail->ticket().id();
    setBusy(m_replying, true);
    const Snapshot s = snapshot();
    try {
        co_await m_service->replyToTicket(text, id, s.token);
    } catch (...) {
        if (!s.self)
            co_return;
        // After a token change the error isn't shown, but the flag below is still cleared;
        // otherwise the new session could send no reply.
        if (!s.stale())
            showSnack(errorText(std::current_exception()));
        setBusy(m_replying, false);
        co_return;
    }
    if (!s.self)
        co_return;
    if (s.stale()) {
        setBusy(m_replying, false);
        co_return;
    }
    // Cleared only once the server has accepted the reply, so a failed one stays in the box for
    // another try.
    setReplyText(QString());
    // loadTicket turns a failed request into the detail error and doesn't throw, so the notice
    // below appears even then: the reply itself was accepted.
    co_await loadTicket(id);
    if (!s.self)
        co_return;
    if (!s.stale())
        showSnack(QStringLiteral("reply_sent_snack"), true);
    setBusy(m_replying, false);
}

void SupportCenterState::chooseStatus(const QString &value)
{
    if (!m_detail || value.isEmpty() || value == m_detail->ticket().status())
        return;
    // The detail is passed as a copy, which keeps the old status at hand for going back if the
    // request fails.
    startDetached(changeStatus(*m_detail, value), QStringLiteral("support:changeStatus"));
}

QCoro::Task<void> SupportCenterState::changeStatus(SupportTicketDetail detail, QString status)
{
    if (m_updatingStatus)
        co_return;
    const int id = detail.ticket().id();
    // Set directly instead of through setBusy, so that busyChanged goes out only after the chosen
    // status is in place.
    m_updatingStatus = true;
    setSelectedStatus(status);
    emit busyChanged();
    const Snapshot s = snapshot();
    try {
        co_await m_service->updateTicketStatus(status, id, s.token);
    } catch (...) {
        if (!s.self)
            co_return;
        if (!s.stale()) {
            // Back to the status the ticket had, unless another ticket is shown by now.
            if (m_detail && m_detail->ticket().id() == id)
                setSelectedStatus(detail.ticket().status());
            showSnack(errorText(std::current_exception()));
        }
        setBusy(m_updatingStatus, false);
        co_return;
    }
    if (!s.self)
        co_return;
    if (s.stale()) {
        // The dropdown's choice isn't restored here, as the token change has already cleared it;
        // only the busy flag is left to release.
        setBusy(m_updatingStatus, false);
        co_return;
    }
    co_await loadTicket(id);
    if (!s.self)
        co_return;
    if (!s.stale())
        showSnack(QStringLiteral("ticket_updated"), true);
    setBusy(m_updatingStatus, false);
}

void SupportCenterState::submitNewTicket(const QString &subject, const QString &message)
{
    startDetached(createTicket(subject.trimmed(), message.trimmed()), QStringLiteral("support:createTicket"));
}

QCoro::Task<void> SupportCenterState::createTicket(QString subject, QString message)
{
    if (m_creating)
        co_return;
    setBusy(m_creating, true);
    const Snapshot s = snapshot();
    int id = 0;
    try {
        id = co_await m_service->createTicket(subject, message, s.token);
    } catch (...) {
        if (!s.self)
            co_return;
        if (!s.stale())
            showSnack(errorText(std::current_exception()));
        setBusy(m_creating, false);
        co_return;
    }
    if (!s.self)
        co_return;
    if (s.stale()) {
        setBusy(m_creating, false);
        co_return;
    }
    // Shown before the reload, because the ticket exists by now whether or not the list loads.
    showSnack(QStringLiteral("ticket_created"), true);
    // Passing the id makes the new ticket the one that opens, ahead of the one shown so far.
    co_await loadTickets(true, id);
    // Checking that the state exists is enough here, since only the busy flag is left to clear and
    // that is due after a token change too.
    if (!s.self)
        co_return;
    setBusy(m_creating, false);
}
