// The workspace's conversation and contact lists: the full load with the
// call history and the selection to open, the refresh's merge of a fresh
// first page, search and the two load-more actions.
#include "chat/api/ChatApiClient.h"
#include "chat/api/ConversationRepository.h"
#include "chat/state/HomeShellState.h"
#include "core/AppException.h"

#include <QSet>

// Runs in a fixed order: mark the list as loading, ask for everything in one call, apply it, open
// the chosen conversation, clear the mark, refresh. A caller that changes m_searchQuery must do so
// before calling, because the text is read here at the start.
QCoro::Task<void> HomeShellState::loadConversations(bool keepSelection)
{
    const Guard g = guard();
    // Without a session nothing is requested. The rows already held stay, and only the status text
    // tells why.
    if (g.token.isEmpty()) {
        m_loadingConversations = false;
        m_statusText = missingSessionText;
        rebuild();
        co_return;
    }
    m_loadingConversations = true;
    m_statusText.reset();
    rebuild();

    // The answer belongs to the search text it was asked for. A conversation
    // the member opened while it loaded stays open with its composer.
    const QString query = m_searchQuery;
    // A snapshot of the open counter. If it is 4 here and 5 when the answer arrives, another open
    // came in between: the lists are still replaced, but the open ids and thread are left alone.
    const quint64 opens = m_openGeneration;
    // A load that turns stale returns without clearing m_loadingConversations. The newer search or
    // session runs its own load, and that one owns the flag.
    const auto stale = [&] { return g.stale() || m_searchQuery != query; };
    bool selecting = false;
    std::optional<QString> selectedId;
    std::optional<QString> selectedUser;
    try {
        const ConversationListLoad load
            = co_await m_repository->loadHome(m_openConversationId, m_openUserId, keepSelection, query, g.token);
        if (stale())
            co_return;

        setConversations(sortConversations(load.conversations));
        // The cursors are taken together with the rows, so the next load-more continues exactly
        // after this page.
        m_conversationsNextOffset = load.nextOffset;
        m_conversationsHasMore = load.hasMore;
        m_loadingMoreConversations = false;
        setContacts(load.contacts.items());
        m_contactsNextOffset = load.contacts.nextOffset();
        m_contactsHasMore = load.contacts.hasMore();
        m_loadingMoreContacts = false;
        setCallHistory(load.callHistory);
        selecting = m_openGeneration == opens;
        if (selecting) {
            // Choosing the selection is an open: earlier opens are stale.
            ++m_openGeneration;
            // The earlier thread goes together with its media and its older-messages paging, so
            // nothing of it is shown or continued under the new ids.
            setOpenThread(std::nullopt);
            m_sharedMedia.reset();
            m_sharedMediaError.reset();
            m_loadingSharedMedia = false;
            m_openConversationId = load.conversationId;
            m_openUserId = load.userId;
            m_olderMessagesOffset.reset();
            m_olderMessagesHasMore = false;
            m_loadingOlderMessages = false;
            // Local copies, because the members may point to another conversation by the time
            // openConversation() is called below.
            selectedId = load.conversationId;
            selectedUser = load.userId;
        }
        m_listError.reset();
        rebuild();

        // Done before the refresh at the end, which compares against these records: what this load
        // has listed counts as already announced.
        seedNotificationTracking(m_conversations);
    } catch (...) {
        // The rows from before the failure stay. The text goes to m_listError as well, because
        // showNotice() overwrites the status text.
        if (!stale()) {
            m_loadingConversations = false;
            m_statusText = errorText(std::current_exception());
            m_listError = m_statusText;
            rebuild();
        }
        co_return;
    }

    // An id made only of spaces counts as none, so a member without conversations gets no open
    // request.
    const auto given = [](const std::optional<QString> &id) { return id && !id->trimmed().isEmpty(); };
    if (selecting && (given(selectedId) || given(selectedUser)))
        co_await openConversation(selectedId, selectedUser, true);
    if (stale())
        co_return;
    // This must come before refresh(), which returns at once while the flag is set. It also stays
    // set during the open above, to keep refreshes out until then.
    m_loadingConversations = false;
    rebuild();
    start(refresh(), "refresh");
}

// Returns the sorted list for the caller to apply with setConversations(), but writes the paging
// cursors itself. A failed request throws to the caller and changes neither.
QCoro::Task<QList<ConversationSummary>> HomeShellState::fetchConversations(bool merge)
{
    const Guard g = guard();
    const QString query = m_searchQuery;
    const ConversationPage page = co_await m_chatApi->fetchConversations(query, g.token);
    // From here the members may not be touched. The callers test their own guard before they use
    // the empty list.
    if (g.gone())
        co_return QList<ConversationSummary>();
    // A page of another session or another search text changes nothing.
    if (g.stale() || m_searchQuery != query) {
        // A copy: co_return of a member would move it out of the state.
        QList<ConversationSummary> current = m_conversations;
        co_return current;
    }

    // With 60 rows held and 20 fetched, the page is merged. With 20 held and 20 fetched, the page
    // simply replaces the list and its cursor is taken.
    if (merge && page.items().size() < m_conversations.size()) {
        // Later pages are loaded: the fresh first page updates the list in place.
        QList<ConversationSummary> merged;
        // Held rows go in first and the page second, so a fresh row takes the place of its older
        // version and an unknown one is appended. Held A, B, C and fetched D, A give A (fresh), B,
        // C, D; the sort afterwards sets the final order.
        merged.reserve(m_conversations.size() + page.items().size());
        QHash<QString, qsizetype> at;
        const auto put = [&](const ConversationSummary &conversation) {
            const QString id = conversation.conversationId().trimmed();
            const auto found = at.constFind(id);
            if (found != at.constEnd()) {
                merged[*found] = conversation;
            } else {
                // The size before the append is the index the row is about to get.
                at.insert(id, merged.size());
                merged.append(conversation);
            }
        };
        for (const ConversationSummary &conversation : std::as_const(m_conversations))
            put(conversation);
        for (const ConversationSummary &conversation : page.items())
            put(conversation);
        // Otherwise the cursor stays where load-more stopped. The first page's own offset would
        // make the next load-more ask again for pages already held.
        if (!page.hasMore()) {
            m_conversationsNextOffset.reset();
            m_conversationsHasMore = false;
        }
        co_return sortConversations(merged);
    }
    m_conversationsNextOffset = page.nextOffset();
    m_conversationsHasMore = page.hasMore();
    co_return sortConversations(page.items());
}

QCoro::Task<void> HomeShellState::reloadFirstConversationPage()
{
    const Guard g = guard();
    // Without merging, the list shrinks to the first page and load-more starts again behind it.
    const QList<ConversationSummary> list = co_await fetchConversations(false);
    if (g.stale())
        co_return;
    setConversations(list);
    rebuild();
}

void HomeShellState::startSearch(const QString &query)
{
    start(searchConversations(query), "searchConversations");
}

QCoro::Task<void> HomeShellState::searchConversations(QString query)
{
    const QString trimmed = query.trimmed();
    // Both sides are trimmed, so "ann " after "ann" is the same search, though the list is still
    // loaded again.
    if (trimmed != m_searchQuery) {
        // Pages asked for with the earlier text continue nothing now.
        m_loadingMoreConversations = false;
        m_loadingMoreContacts = false;
    }
    // Set before the load starts. This change is what makes answers for the earlier text stale.
    m_searchQuery = trimmed;
    rebuild();
    co_await loadConversations(false);
}

void HomeShellState::startLoadMoreConversations()
{
    start(loadMoreConversations(), "loadMoreConversations");
}

QCoro::Task<void> HomeShellState::loadMoreConversations()
{
    if (m_loadingMoreConversations || !m_conversationsHasMore || !m_conversationsNextOffset
        || sessionToken().isEmpty()) {
        co_return;
    }
    // Set before the first wait, so a second call made while the page loads ends at the check
    // above.
    m_loadingMoreConversations = true;
    rebuild();
    const Guard g = guard();
    const QString query = m_searchQuery;
    const auto stale = [&] { return g.stale() || m_searchQuery != query; };
    try {
        const ConversationPage page = co_await m_chatApi->fetchConversations(query, g.token, m_conversationsNextOffset);
        if (stale())
            co_return;
        // Rows can move between pages while the member scrolls, so a page may repeat what is held.
        // If rows 1 to 20 are held and the page starts with 20, that row is skipped and the held
        // one stays.
        QSet<QString> known;
        for (const ConversationSummary &conversation : std::as_const(m_conversations)) {
            const QString id = conversation.conversationId().trimmed();
            // Rows without an id are not recorded, so they never count as known.
            if (!id.isEmpty())
                known.insert(id);
        }
        QList<ConversationSummary> next = m_conversations;
        for (const ConversationSummary &conversation : page.items())
            if (!known.contains(conversation.conversationId().trimmed()))
                next.append(conversation);
        setConversations(sortConversations(next));
        m_conversationsNextOffset = page.nextOffset();
        m_conversationsHasMore = page.hasMore();
        m_loadingMoreConversations = false;
        rebuild();
    } catch (...) {
        // The cursor was not moved, so the next attempt asks for the same page. When stale, the
        // search or session change has already cleared the flag.
        if (!stale()) {
            m_loadingMoreConversations = false;
            m_statusText = errorText(std::current_exception());
            rebuild();
        }
    }
}

void HomeShellState::startLoadMoreContacts()
{
    start(loadMoreContacts(), "loadMoreContacts");
}

// Works as loadMoreConversations() does, except that the new contacts keep the server's order
// behind the held ones and are not sorted.
QCoro::Task<void> HomeShellState::loadMoreContacts()
{
    if (m_loadingMoreContacts || !m_contactsHasMore || !m_contactsNextOffset || sessionToken().isEmpty())
        co_return;
    m_loadingMoreContacts = true;
    rebuild();
    const Guard g = guard();
    const QString query = m_searchQuery;
    const auto stale = [&] { return g.stale() || m_searchQuery != query; };
    try {
        const ContactPage page = co_await m_chatApi->fetchContacts(g.token, m_contactsNextOffset, query);
        if (stale())
            co_return;
        // A contact that two pages share is listed once, with the entry already held.
        QSet<QString> known;
        for (const ChatContact &contact : std::as_const(m_contacts))
            known.insert(contact.userId());
        QList<ChatContact> next = m_contacts;
        for (const ChatContact &contact : page.items())
            if (!known.contains(contact.userId()))
                next.append(contact);
        setContacts(next);
        m_contactsNextOffset = page.nextOffset();
        m_contactsHasMore = page.hasMore();
        m_loadingMoreContacts = false;
        rebuild();
    } catch (...) {
        if (!stale()) {
            m_loadingMoreContacts = false;
            m_statusText = errorText(std::current_exception());
            rebuild();
        }
    }
}

void HomeShellState::startReloadListsAndStories()
{
    start(reloadListsAndStories(), "reloadListsAndStories");
}

QCoro::Task<void> HomeShellState::reloadListsAndStories()
{
    // Both start at once; the step ends when both have.
    QCoro::Task<void> lists = loadConversations(true);
    QCoro::Task<void> stories = loadStories(false);
    co_await std::move(lists);
    co_await std::move(stories);
}
