// The open conversation: opening (by id, by user, from a notification),
// the newest messages, the change feed, older pages, shared content, the two
// list edits the realtime dispatch and the message actions share, and the
// composer pickers' loads.
#include "chat/api/ChatApiClient.h"
#include "chat/api/ConversationRepository.h"
#include "chat/api/ReactionService.h"
#include "chat/model/JsonRead.h"
#include "chat/realtime/RealtimeClient.h"
#include "chat/state/HomeShellState.h"
#include "core/AppException.h"

namespace {

// Folds a missing id and a blank one into the empty string, so callers need one isEmpty() test for
// both.
QString trimmedOf(const std::optional<QString> &text)
{
    return text.value_or(QString()).trimmed();
}

// An id that does not parse counts as 0, so applyMessageChanges() does not take it as newer than a
// shown message with a positive id.
qint64 messageNumber(const QString &id)
{
    return JsonRead::parseDecimalInteger(id.trimmed()).value_or(0);
}

} // namespace

// Conversation ids decide when both sides have one; otherwise the user ids do. A composer opened
// for user "7" with no conversation id yet still matches an open of conversation "42" with user
// "7". With no usable id on either path the answer is false, which clears the composer.
bool HomeShellState::composerBelongsTo(
    const std::optional<QString> &conversationId, const std::optional<QString> &userId) const
{
    const QString id = trimmedOf(conversationId);
    if (!id.isEmpty() && !m_composerConversationId.isEmpty())
        return id == m_composerConversationId;
    const QString user = trimmedOf(userId);
    return !user.isEmpty() && user == m_composerUserId;
}

void HomeShellState::startOpenConversation(const QString &conversationId, const QString &userId)
{
    // An empty string from the caller means "not given" and becomes nullopt.
    const auto given = [](const QString &text) { return text.isEmpty() ? std::nullopt : std::optional(text); };
    start(openConversation(given(conversationId), given(userId), false), "openConversation");
}

// Records the requested target, asks the repository for the conversation, then replaces the target
// with the ids in the answer and syncs messages. A silent open does not raise the opening flag.
// The parameters are taken by value because they must outlive the suspension.
QCoro::Task<void> HomeShellState::openConversation(
    std::optional<QString> conversationId, std::optional<QString> userId, bool silent)
{
    if (!isMounted())
        co_return;
    // The composer's text, edit and reply targets belong to one conversation:
    // reopening it (after a refresh, an event or a pin change) keeps them,
    // opening another one clears them.
    const bool another = !composerBelongsTo(conversationId, userId);
    // The reply target goes even when there is no session; the edit target and text are cleared
    // further down, once the open really starts.
    if (another)
        m_replyTarget.reset();
    if (sessionToken().isEmpty())
        co_return;

    // The latest open wins whatever answer arrives last.
    const quint64 generation = ++m_openGeneration;
    // Set before the request goes out, so answers still under way for the previous conversation
    // fail their id comparison and are dropped.
    m_openConversationId = conversationId;
    m_openUserId = userId;
    m_sharedMedia.reset();
    m_sharedMediaError.reset();
    m_loadingSharedMedia = false;
    if (silent)
        m_loadingSharedMediaPage = false;
    else
        m_openingConversation = true;
    if (another) {
        m_editTarget.reset();
        m_composerConversationId = trimmedOf(conversationId);
        m_composerUserId = trimmedOf(userId);
    }
    rebuild();
    if (another)
        clearComposer();

    const Guard g = guard();
    OpenedConversation opened;
    try {
        opened = co_await m_repository->open(
            m_contacts, conversationId.value_or(QString()), g.token, userId.value_or(QString()));
    } catch (...) {
        // A superseded open stays quiet: the opening flag and status text now belong to the newer
        // one.
        if (!g.stale() && generation == m_openGeneration) {
            m_openingConversation = false;
            m_statusText = errorText(std::current_exception());
            rebuild();
        }
        co_return;
    }
    // Opening A takes generation 1 and opening B takes 2; if A answers last, 1 differs from 2 and
    // B stays on screen.
    if (g.stale() || generation != m_openGeneration)
        co_return;

    setOpenThread(opened.thread);
    m_openConversationId = opened.conversationId;
    const std::optional<qint64> number
        = opened.conversationId ? JsonRead::parseDecimalInteger(opened.conversationId->trimmed()) : std::nullopt;
    // An id that is not a decimal number reaches openThread() as nullopt and sendSeen() as 0.
    m_realtime->openThread(number);
    if (opened.conversationId)
        m_realtime->sendSeen(number.value_or(0));
    m_openUserId = opened.userId;
    // The conversation is now known by what the server says it is.
    m_composerConversationId = trimmedOf(opened.conversationId);
    m_composerUserId = trimmedOf(opened.userId);
    m_olderMessagesOffset = opened.nextOffset;
    m_olderMessagesHasMore = opened.hasMore;
    // The cursor belongs to one conversation's change feed, so the sync below starts this one
    // again from 0.
    m_changeCursor = 0;
    m_loadingOlderMessages = false;
    m_loadingSharedMediaPage = false;
    m_openingConversation = false;
    rebuild();

    // Started as its own task so the message sync does not wait for it. Without a conversation id
    // it clears the shared content instead of fetching.
    start(loadSharedMedia(opened.conversationId.value_or(QString())), "loadSharedMedia");
    co_await syncOpenConversation();
}

// Opens a conversation known just by its id, taking the user id from the loaded list. If the list
// has no such conversation, the user id stays unset and the open relies on the conversation id
// alone.
void HomeShellState::openConversationById(const QString &conversationId)
{
    const QString id = conversationId.trimmed();
    if (!isMounted() || id.isEmpty() || sessionToken().isEmpty())
        return;
    std::optional<QString> userId;
    for (const ConversationSummary &conversation : std::as_const(m_conversations)) {
        if (conversation.conversationId().trimmed() == id) {
            userId = conversation.userId();
            break;
        }
    }
    m_section = int(WorkspaceSection::chats);
    m_conversationFilter = 0;
    // The proxy keeps its own filter number, so it is set together with m_filteredModel's
    // counterpart in this state.
    m_filteredModel->setFilter(0);
    m_listRequested = false;
    m_infoPanelOpen = true;
    rebuild();
    start(openConversation(id, userId, true), "openConversation");
}

// Catches up in two steps, first edits and deletions from the change feed, then the newest
// messages. Each step has its own catch, so a failure in the first does not stop the second.
QCoro::Task<void> HomeShellState::syncOpenConversation()
{
    if (!m_openThread || trimmedOf(m_openConversationId).isEmpty() || sessionToken().isEmpty())
        co_return;
    // Copied, because the member can change while the requests are under way; the callees compare
    // it with the current id after each answer.
    const QString id = *m_openConversationId;
    const Guard g = guard();
    try {
        co_await pullMessageChanges(id);
    } catch (...) {
        // The newest messages below catch up; the next refresh tries again.
    }
    if (g.gone())
        co_return;
    try {
        co_await reloadLatestMessages(id);
    } catch (...) {
        // The next refresh tries again.
    }
}

QCoro::Task<void> HomeShellState::reloadLatestMessages(QString conversationId)
{
    if (!m_openThread || conversationId.trimmed().isEmpty() || sessionToken().isEmpty())
        co_return;
    const Guard g = guard();
    // The last shown message id tells the request where the thread ends; an empty thread sends an
    // empty string.
    const QString lastId = m_openThread->messages().isEmpty() ? QString() : m_openThread->messages().last().messageId();
    const MessagePage page = co_await m_chatApi->fetchMessages(conversationId, g.token, std::nullopt, lastId);
    if (g.stale() || trimmedOf(m_openConversationId) != conversationId)
        co_return;
    if (!page.messages().isEmpty()) {
        QList<ChatMessage> messages;
        messages.reserve(page.messages().size());
        // Each message is stamped with the id it was requested for, whatever conversation id the
        // answer carried.
        for (const ChatMessage &message : page.messages())
            messages.append(message.copyWith({.conversationId = conversationId}));
        applyLoadedMessages(messages);
    }
    // Runs for an empty page too, so the presence is refreshed even when no message came.
    applyPagePresence(page);
}

void HomeShellState::applyPagePresence(const MessagePage &page)
{
    if (!m_openThread)
        return;
    const ConversationThread next = m_openThread->copyWith({.userLastSeen = page.userLastSeen(),
        .userIsOnline = page.userIsOnline(),
        .userLastSeenAgo = page.userLastSeenAgo()});
    // Unchanged presence stops here and spares a rebuild on each refresh.
    if (next == *m_openThread)
        return;
    setOpenThread(next);
    rebuild();
}

void HomeShellState::applyLoadedMessages(const QList<ChatMessage> &messages)
{
    if (!m_openThread)
        return;
    // Collected against the thread as it stands before the merge, and shown after the rows are in
    // place.
    const QList<MessageNotification> notes = collectThreadNotifications(messages, *m_openThread);
    bool shared = false;
    QString sharedId = trimmedOf(m_openConversationId);
    for (const ChatMessage &message : messages) {
        shared = shared || message.hasSharedContent();
        // Without an open conversation id, the first message that has one supplies it for the
        // shared content reload.
        if (sharedId.isEmpty())
            sharedId = message.conversationId().trimmed();
    }
    changeMessages([&](MessageListModel &model) { return model.merge(messages); });
    rebuild();
    showNotifications(notes);
    if (shared && !sharedId.isEmpty())
        start(loadSharedMedia(sharedId), "loadSharedMedia");
}

// Reads the change feed page by page from the stored cursor. Starting at 0, an answer with more to
// come and next cursor 40 leads to a request from 40; if that answers 40 again, the loop ends.
// Request failures pass through to the caller.
QCoro::Task<void> HomeShellState::pullMessageChanges(QString conversationId)
{
    const Guard g = guard();
    std::optional<qint64> cursor;
    if (m_changeCursor >= 1)
        cursor = m_changeCursor;
    // At most a few pages per run; the next refresh picks up the rest.
    for (int pass = 0; pass < changeFeedPassLimit; ++pass) {
        const qint64 previous = cursor.value_or(0);
        const MessageChanges changes = co_await m_chatApi->fetchMessageChanges(previous, conversationId, g.token);
        // Checked after each page, since the user may open another conversation between two
        // requests.
        if (g.stale() || trimmedOf(m_openConversationId) != conversationId)
            co_return;
        applyMessageChanges(changes);
        // Only a cursor that moves forward continues: a server that repeats
        // or rewinds its cursor cannot keep the loop going.
        if (!changes.hasMore() || changes.nextCursor() <= 0 || changes.nextCursor() <= previous)
            break;
        cursor = changes.nextCursor();
    }
}

void HomeShellState::applyMessageChanges(const MessageChanges &changes)
{
    // With no thread to change, the changes are dropped but the cursor still moves past them.
    if (!m_openThread) {
        m_changeCursor = changes.nextCursor();
        return;
    }
    const QList<ChatMessage> &shown = m_openThread->messages();
    // The number of the last shown message is the bar for new ones: with 120 shown last, 119 is
    // skipped and 121 is added. An empty thread sets the bar at 0.
    const qint64 lastId = shown.isEmpty() ? 0 : messageNumber(shown.last().messageId());

    // Deleting the message under edit ends the edit, since its text no longer has a target.
    bool editEnded = false;
    if (m_editTarget) {
        const QString editId = m_editTarget->messageId().trimmed();
        for (const QString &id : changes.deletedMessageIds()) {
            if (id.trimmed() == editId) {
                editEnded = true;
                break;
            }
        }
    }
    QList<ChatMessage> newer;
    for (const ChatMessage &message : changes.newMessages())
        if (messageNumber(message.messageId()) > lastId)
            newer.append(message);
    // Built from the filtered list, so messages at or below the last shown one do not notify
    // again.
    const QList<MessageNotification> notes
        = newer.isEmpty() ? QList<MessageNotification>() : collectThreadNotifications(newer, *m_openThread);
    m_changeCursor = changes.nextCursor();

    if (editEnded) {
        m_editTarget.reset();
        clearComposer();
    }
    if (!newer.isEmpty() || !changes.updatedMessages().isEmpty() || !changes.deletedMessageIds().isEmpty()) {
        changeMessages([&](MessageListModel &model) {
            const bool updated = model.merge(changes.updatedMessages());
            const bool deleted = model.removeIds(changes.deletedMessageIds());
            // The three edits run as separate steps and the merge stands first in this expression;
            // placed behind the ||, it would be skipped whenever an update or deletion had changed
            // something.
            return model.merge(newer) || updated || deleted;
        });
        rebuild();
        showNotifications(notes);
    } else if (editEnded) {
        rebuild();
    }
}

void HomeShellState::startLoadOlderMessages()
{
    start(loadOlderMessages(), "loadOlderMessages");
}

void HomeShellState::startLoadSharedMedia()
{
    start(loadSharedMedia(), "loadSharedMedia");
}

// Fetches the page at the stored offset. The loading flag is raised before the first suspension,
// so a second call, say from further scrolling, returns at once instead of fetching the same page
// twice.
QCoro::Task<void> HomeShellState::loadOlderMessages()
{
    if (m_loadingOlderMessages || !m_olderMessagesHasMore || !m_olderMessagesOffset || !m_openThread
        || trimmedOf(m_openConversationId).isEmpty() || sessionToken().isEmpty()) {
        co_return;
    }
    m_loadingOlderMessages = true;
    rebuild();
    const Guard g = guard();
    const QString id = *m_openConversationId;
    try {
        const MessagePage page = co_await m_chatApi->fetchMessages(id, g.token, m_olderMessagesOffset);
        if (g.gone())
            co_return;
        // The answer no longer fits what is open, so it is dropped, but the flag is lowered or
        // later loads would be turned away.
        if (g.stale() || m_openConversationId != id || !m_openThread) {
            m_loadingOlderMessages = false;
            rebuild();
            co_return;
        }
        // The merge sorts by id: the older page goes in as rows at the top,
        // and the thread keeps the times of its last message.
        changeMessages([&](MessageListModel &model) { return model.merge(page.messages()); }, ThreadFollows::count);
        // Copied from the thread after the merge, so the merge's effect on the thread is kept.
        setOpenThread(m_openThread->copyWith({.userLastSeen = page.userLastSeen(),
            .userIsOnline = page.userIsOnline(),
            .userLastSeenAgo = page.userLastSeenAgo()}));
        // Moves on only after success; a failed load leaves the offset alone, and the next call
        // asks for the same page again.
        m_olderMessagesOffset = page.nextOffset();
        m_olderMessagesHasMore = page.hasMore();
        m_loadingOlderMessages = false;
        rebuild();
    } catch (...) {
        if (!g.gone()) {
            m_loadingOlderMessages = false;
            m_statusText = errorText(std::current_exception());
            rebuild();
        }
    }
}

// Loads the short overview of shared content. A blank argument means the open conversation; the
// by-value parameter stays valid across the suspension.
QCoro::Task<void> HomeShellState::loadSharedMedia(QString conversationId)
{
    const QString id
        = (conversationId.trimmed().isEmpty() ? m_openConversationId.value_or(QString()) : conversationId).trimmed();
    const Guard g = guard();
    if (g.token.isEmpty() || id.isEmpty()) {
        if (isMounted()) {
            // No conversation leaves nothing to show, while a known one without a session shows an
            // empty page.
            m_sharedMedia = id.isEmpty() ? std::nullopt : std::optional(SharedMediaPage::empty(id));
            m_sharedMediaError.reset();
            m_loadingSharedMedia = false;
            m_loadingSharedMediaPage = false;
            rebuild();
        }
        co_return;
    }
    m_loadingSharedMedia = true;
    m_loadingSharedMediaPage = false;
    m_sharedMediaError.reset();
    rebuild();
    try {
        const SharedMediaPage page = co_await m_chatApi->fetchSharedMedia(id, sharedMediaOverviewLimit, g.token);
        // An answer for a conversation that is no longer open changes nothing, as the state now
        // belongs to the current one.
        if (g.stale() || trimmedOf(m_openConversationId) != id)
            co_return;
        m_sharedMedia = page;
        m_loadingSharedMedia = false;
        m_loadingSharedMediaPage = false;
        rebuild();
    } catch (...) {
        if (!g.stale() && trimmedOf(m_openConversationId) == id) {
            m_loadingSharedMedia = false;
            m_loadingSharedMediaPage = false;
            m_sharedMediaError = errorText(std::current_exception());
            rebuild();
        }
    }
}

// Fetches one page of a category and hands it to the caller without touching m_sharedMedia.
// Nullopt means that the load did not start, because one was already running or an id or session
// was missing, or that its answer came too late.
QCoro::Task<std::optional<SharedMediaPage>> HomeShellState::loadSharedMediaPage(QString category, qint64 offset)
{
    const QString id = trimmedOf(m_openConversationId);
    const QString kind = category.trimmed();
    const Guard g = guard();
    if (g.token.isEmpty() || id.isEmpty() || m_loadingSharedMediaPage)
        co_return std::nullopt;
    m_loadingSharedMediaPage = true;
    m_sharedMediaError.reset();
    rebuild();
    try {
        const SharedMediaPage page
            = co_await m_chatApi->fetchSharedMedia(id, sharedMediaPageLimit, g.token, kind, std::optional(offset));
        if (g.gone())
            co_return std::nullopt;
        // Lowered before the staleness test, so a dropped answer does not block the next page.
        m_loadingSharedMediaPage = false;
        rebuild();
        if (g.stale() || trimmedOf(m_openConversationId) != id)
            co_return std::nullopt;
        co_return page;
    } catch (...) {
        if (!g.gone()) {
            m_loadingSharedMediaPage = false;
            if (!g.stale() && trimmedOf(m_openConversationId) == id)
                m_sharedMediaError = errorText(std::current_exception());
            rebuild();
        }
        // The error is recorded for display and also thrown on, so callers must handle it
        // themselves.
        throw;
    }
}

void HomeShellState::removeMessage(const QString &messageId)
{
    if (!m_openThread)
        return;
    // Rebuilds only when the model reports a change, so removing an id that is not shown costs no
    // rebuild.
    if (changeMessages([&](MessageListModel &model) { return model.removeById(messageId); }))
        rebuild();
}

void HomeShellState::replaceMessage(const ChatMessage &message)
{
    if (!m_openThread)
        return;
    // ThreadFollows::nothing keeps the thread's own summary fields out of this edit, unlike the
    // count used for older pages.
    changeMessages([&](MessageListModel &model) { return model.replaceById(message); }, ThreadFollows::nothing);
    rebuild();
}

void HomeShellState::startLoadStickerPacks()
{
    start(loadStickerPacks(), "loadStickerPacks");
}

QCoro::Task<void> HomeShellState::loadStickerPacks()
{
    if (sessionToken().isEmpty() || m_loadingStickers)
        co_return;
    m_loadingStickers = true;
    m_stickersError.reset();
    rebuild();
    const Guard g = guard();
    try {
        StickerCatalog catalog = co_await m_chatApi->fetchStickerPacks(g.token);
        if (g.stale())
            co_return;
        m_stickers = std::move(catalog);
        // Both models are synced from the stored catalog, since the local one has been moved from;
        // they are filled before the rebuild announces the end of loading.
        m_stickerModel->sync(m_stickers.stickers());
        m_stickerPackModel->sync(m_stickers.packs());
        m_loadingStickers = false;
        rebuild();
    } catch (...) {
        if (!g.stale()) {
            m_loadingStickers = false;
            m_stickersError = errorText(std::current_exception());
            rebuild();
        }
    }
}

// Loads the reaction types, one request at a time. A failure shows no error text; it lowers the
// flag, so a later call can try again.
QCoro::Task<void> HomeShellState::loadReactionTypes()
{
    if (sessionToken().isEmpty() || m_loadingReactionTypes)
        co_return;
    m_loadingReactionTypes = true;
    rebuild();
    const Guard g = guard();
    try {
        QList<ReactionType> types = co_await m_reactions->loadTypes(g.token);
        if (g.stale())
            co_return;
        m_reactionTypes = std::move(types);
        m_loadingReactionTypes = false;
        rebuild();
        // Emitted after the new types are stored, so listeners that read them back get the new
        // list.
        emit reactionTypesChanged();
    } catch (...) {
        if (!g.stale()) {
            m_loadingReactionTypes = false;
            rebuild();
        }
    }
}
