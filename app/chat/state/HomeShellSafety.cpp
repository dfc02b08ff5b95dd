// User safety in the workspace: the blocked list (load, next pages, unblock
// one entry), blocking or unblocking the open conversation's peer, and
// reporting them. Each step keeps the session token it started with and
// drops what arrives after an account switch.
#include "chat/api/ChatApiClient.h"
#include "chat/state/HomeShellState.h"
#include "core/ApiConfig.h"
#include "core/AppException.h"
#include "core/ExternalUrl.h"
#include "i18n/AppTranslations.h"

#include <QUrl>

namespace {

// A missing text and an empty one both give an empty string, so they compare as equal.
QString trimmedOf(const std::optional<QString> &text)
{
    return text.value_or(QString()).trimmed();
}

} // namespace

// ---- the blocked list -------------------------------------------------------------

QCoro::Task<void> HomeShellState::loadBlockedUsers(bool loadMore, bool silent)
{
    // A silent load raises no loading flag and keeps the current error until its answer arrives. A
    // failed one still sets the error text.
    NeighbourState &n = m_neighbours;
    if (!isMounted())
        co_return;
    if (sessionToken().isEmpty()) {
        if (!silent) {
            n.blockedUsersError = QStringLiteral("Missing session token. Please sign in again.");
            emit safetyChanged();
        }
        co_return;
    }
    // The next page needs a known offset and no other next-page load under way.
    if (loadMore) {
        if (n.blockedUsersLoadingMore || !n.blockedUsersHasMore || !n.blockedUsersNextOffset)
            co_return;
    } else if (n.blockedUsersLoading && !silent) {
        // A visible first-page load is not doubled. A silent one goes ahead even then and
        // overtakes it through the generation below.
        co_return;
    }
    if (!silent) {
        (loadMore ? n.blockedUsersLoadingMore : n.blockedUsersLoading) = true;
        n.blockedUsersError.reset();
        emit safetyChanged();
    }
    // A first-page load overtakes every load before it.
    const quint64 generation = loadMore ? m_blockedUsersGeneration : ++m_blockedUsersGeneration;
    const Guard g = guard();
    const std::optional<qint64> offset = loadMore ? n.blockedUsersNextOffset : std::nullopt;
    try {
        const BlockedUsersPage page = co_await m_chatApi->fetchBlockedUsers(offset, g.token);
        if (g.stale() || generation != m_blockedUsersGeneration)
            co_return;
        // A next page is merged with the rows held at this moment; a first page replaces them.
        m_blockedUsersModel->sync(
            loadMore ? mergeBlockedUsers(m_blockedUsersModel->values(), page.items()) : page.items());
        n.blockedUsersNextOffset = page.nextOffset();
        n.blockedUsersHasMore = page.hasMore();
        n.blockedUsersError.reset();
    } catch (...) {
        if (g.stale() || generation != m_blockedUsersGeneration)
            co_return;
        // Rows and offset stay as they were, so the same page can be asked for again.
        n.blockedUsersError = errorText(std::current_exception());
    }
    // Both flags fall, whichever load ran: a load that was overtaken returns without clearing its
    // own, so the one that overtook it does this for both.
    n.blockedUsersLoading = false;
    n.blockedUsersLoadingMore = false;
    emit safetyChanged();
}

QCoro::Task<void> HomeShellState::loadMoreBlockedUsers()
{
    co_await loadBlockedUsers(true, false);
}

QCoro::Task<void> HomeShellState::unblockUser(BlockedUser user)
{
    NeighbourState &n = m_neighbours;
    const QString id = user.userId().trimmed();
    // unblockingUserId is also the lock: one unblock runs at a time, whoever it is for.
    if (!isMounted() || sessionToken().isEmpty() || id.isEmpty() || n.unblockingUserId)
        co_return;
    n.unblockingUserId = id;
    n.blockedUsersError.reset();
    emit safetyChanged();
    const Guard g = guard();
    QString message;
    try {
        message = co_await m_chatApi->unblockUser(g.token, id);
    } catch (...) {
        // No flag is released here, because the session reset has already replaced the whole
        // NeighbourState.
        if (g.stale())
            co_return;
        const QString text = errorText(std::current_exception());
        n.unblockingUserId.reset();
        n.blockedUsersError = text;
        emit safetyChanged();
        showNotice(QStringLiteral("Unable to unblock user: ") + text);
        co_return;
    }
    if (g.stale())
        co_return;
    // Read again after the wait, since the list may have changed meanwhile. The row goes at once,
    // without waiting for the reload further down.
    QList<BlockedUser> rest = m_blockedUsersModel->values();
    rest.removeIf([&](const BlockedUser &u) { return u.userId().trimmed() == id; });
    m_blockedUsersModel->sync(rest);
    n.unblockingUserId.reset();
    emit safetyChanged();
    // The open conversation with them takes its flags fresh from the server
    // (a reopen that fails tells the status text).
    if (m_openThread && m_openThread->userId().trimmed() == id) {
        // The reopen is awaited, so the guard is needed once more before anything else is touched.
        co_await openConversation(m_openConversationId, m_openThread->userId(), true);
        if (g.stale())
            co_return;
    }
    // Silent, so the list is brought in line with the server without showing as loading.
    start(loadBlockedUsers(false, true), "loadBlockedUsers");
    showNotice(message, NoticeDurations::standardMs);
}

// ---- the open conversation's peer ------------------------------------------------

QCoro::Task<void> HomeShellState::toggleBlockActiveUser()
{
    NeighbourState &n = m_neighbours;
    // A conversation with several recipients has no single peer to block. The last condition keeps
    // a second toggle out while one is running.
    if (!isMounted() || sessionToken().isEmpty() || !m_openThread || m_openThread->multipleRecipients()
        || m_openThread->userId().trimmed().isEmpty() || n.blocking) {
        co_return;
    }
    // A copy, because the member may open another conversation during the dialog or the request.
    // The step keeps acting on the peer that was open when it began.
    const ConversationThread thread = *m_openThread;
    const QString peer = thread.userId().trimmed();
    const std::optional<QString> conversationId = m_openConversationId;
    const bool wasBlocked = thread.blockedByMe();
    const Guard g = guard();
    // Only blocking asks first; unblocking goes straight to the request. Without dialogs nobody
    // can confirm, so nobody is blocked.
    if (!wasBlocked) {
        if (!m_dialogs)
            co_return;
        ConfirmationRequest request;
        request.title = translate(QStringLiteral("block_user_title"));
        request.body
            = translateWithParams(QStringLiteral("block_user_confirmation"), {{QStringLiteral("name"), thread.name()}});
        request.confirmLabel = translate(QStringLiteral("block"));
        request.confirmIcon = QStringLiteral("block");
        request.destructive = true;
        request.cancelLabel = translate(QStringLiteral("cancel"));
        const bool confirmed = co_await m_dialogs->confirm(request);
        // The lock is taken only after the answer, so another toggle may have started while the
        // dialog was open. That is why n.blocking is tested a second time.
        if (!confirmed || g.stale() || n.blocking)
            co_return;
    }
    n.blocking = true;
    m_statusText.reset();
    emit safetyChanged();
    rebuild();
    const QString failurePrefix
        = wasBlocked ? QStringLiteral("Unable to unblock user: ") : QStringLiteral("Unable to block user: ");
    QString message;
    try {
        message = wasBlocked ? co_await m_chatApi->unblockUser(g.token, peer)
                             : co_await m_chatApi->blockUser(g.token, peer);
    } catch (...) {
        if (g.stale())
            co_return;
        // Nothing was changed locally before the request, so a failure has only the lock to
        // release.
        n.blocking = false;
        emit safetyChanged();
        showNotice(failurePrefix + errorText(std::current_exception()));
        co_return;
    }
    if (g.stale())
        co_return;
    // The copy, the reopen and the list refresh apply only while the member
    // still looks at the conversation acted on.
    const bool stillOpen = m_openThread && trimmedOf(m_openConversationId) == trimmedOf(conversationId)
        && m_openThread->userId().trimmed() == peer;
    if (stillOpen) {
        // Who blocked whom is kept apart. After a block, isBlocked is true and sending is off.
        // After an unblock, both follow the peer's side: if they still block the member, isBlocked
        // stays true and sending stays off; otherwise the conversation opens up again.
        ConversationThread::Changes changes;
        changes.blockedByMe = !wasBlocked;
        changes.isBlocked = wasBlocked ? thread.blockedMe() : true;
        changes.canSendMessages = wasBlocked ? !thread.blockedMe() : false;
        // Built from the thread as it is now, not from the copy taken at the start, so messages
        // that arrived meanwhile stay.
        setOpenThread(m_openThread->copyWith(changes));
        rebuild();
    }
    start(loadBlockedUsers(false, true), "loadBlockedUsers");
    std::optional<QString> followUpFailure;
    if (stillOpen) {
        // The server accepted: a failing follow-up goes to the status text, not to the notice.
        co_await openConversation(conversationId, thread.userId(), true);
        if (g.stale())
            co_return;
        try {
            // Merged, so conversation pages loaded further down stay in the list.
            const QList<ConversationSummary> list = co_await fetchConversations(true);
            if (g.stale())
                co_return;
            setConversations(list);
        } catch (...) {
            if (g.stale())
                co_return;
            followUpFailure = errorText(std::current_exception());
        }
    }
    // Released only after the follow-ups, so a new toggle cannot start while the reopened thread
    // is still on its way.
    n.blocking = false;
    emit safetyChanged();
    showNotice(message, NoticeDurations::standardMs);
    // The notice also goes to the status text; a failed refresh stays visible there.
    if (followUpFailure)
        m_statusText = followUpFailure;
    // showNotice() has already announced its own text; this call announces the one that may have
    // replaced it.
    rebuild();
}

QCoro::Task<void> HomeShellState::reportActiveUser()
{
    NeighbourState &n = m_neighbours;
    if (!isMounted() || sessionToken().isEmpty() || !m_openThread || m_openThread->multipleRecipients()
        || m_openThread->userId().trimmed().isEmpty() || n.reporting) {
        co_return;
    }
    const ConversationThread thread = *m_openThread;
    const QString peer = thread.userId().trimmed();
    // Taken before the categories are fetched and held while the chooser is open, so a second
    // report cannot begin in between.
    n.reporting = true;
    emit safetyChanged();
    const Guard g = guard();
    try {
        const QList<ReportCategory> categories = co_await m_chatApi->fetchReportCategories(g.token);
        if (g.stale())
            co_return;
        if (categories.isEmpty()) {
            showNotice(QStringLiteral("No report categories are available."));
        } else {
            const QList<ReportChoice> choices = flattenReportCategories(categories);
            std::optional<ReportChoiceResult> chosen;
            if (m_dialogs && !choices.isEmpty())
                chosen = co_await m_dialogs->chooseReport(choices, thread.name());
            // The chooser can stay open for long, so the session is tested again before anything
            // is sent.
            if (g.stale())
                co_return;
            // A closed chooser, or none to show, leaves this empty: the step ends quietly and
            // sends no report.
            if (chosen) {
                const QString message
                    = co_await m_chatApi->reportUser(chosen->categoryId, chosen->reason, g.token, peer);
                if (g.stale())
                    co_return;
                showNotice(message, NoticeDurations::standardMs);
            }
        }
    } catch (...) {
        if (g.stale())
            co_return;
        showNotice(QStringLiteral("Unable to submit report: ") + errorText(std::current_exception()));
    }
    // Reached by every ending except a session change: no categories, a closed chooser, a sent
    // report or a failure.
    n.reporting = false;
    emit safetyChanged();
}

void HomeShellState::startLoadBlockedUsers()
{
    start(loadBlockedUsers(false, false), "loadBlockedUsers");
}

void HomeShellState::startLoadMoreBlockedUsers()
{
    start(loadMoreBlockedUsers(), "loadMoreBlockedUsers");
}

void HomeShellState::startUnblockUser(const QString &userId)
{
    // An id that is not in the list does nothing. The entry is passed by value, so the running
    // step does not depend on the model's rows.
    for (const BlockedUser &user : m_blockedUsersModel->values()) {
        if (user.userId() == userId) {
            start(unblockUser(user), "unblockUser");
            return;
        }
    }
}

void HomeShellState::startToggleBlockActiveUser()
{
    start(toggleBlockActiveUser(), "toggleBlockActiveUser");
}

void HomeShellState::startReportActiveUser()
{
    start(reportActiveUser(), "reportActiveUser");
}

// ---- the profile page --------------------------------------------------------------

QString HomeShellState::profileUrlFor(const ConversationThread &thread)
{
    // The address the server gave wins. Otherwise one is built from the site origin and the user
    // name, which is percent-encoded to stay a single path segment: "a b" becomes "a%20b" and a
    // slash becomes "%2F".
    const QString profileUrl = thread.profileUrl().trimmed();
    if (!profileUrl.isEmpty())
        return profileUrl;
    const QString userName = thread.userName().trimmed();
    // The origin comes from the runtime configuration, so without a configuration or a user name
    // the result is empty.
    if (userName.isEmpty() || !ApiRuntimeConfig::isInstalled())
        return QString();
    return siteOrigin() + QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(userName));
}

void HomeShellState::openActiveProfilePage()
{
    if (!m_openThread) {
        showNotice(QStringLiteral("No profile page is available for this conversation."));
        return;
    }
    if (!openExternalUrl(profileUrlFor(*m_openThread), ExternalUrlScope::web))
        showNotice(QStringLiteral("Unable to open this profile page."));
}
