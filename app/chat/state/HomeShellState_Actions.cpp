// Actions on one message (delete, react, pin) and on the open conversation
// (delete, archive, pin), and choosing or dropping the reply target.
// Reactions, archiving and pinning change the copies on screen first and
// restore them when the server refuses; deletions wait for the server.
#include "chat/api/ChatApiClient.h"
#include "chat/api/ReactionService.h"
#include "chat/model/JsonRead.h"
#include "chat/state/HomeShellState.h"
#include "core/AppException.h"
#include "i18n/AppTranslations.h"

namespace {

// An absent id and a blank one both come out as an empty string, so ids can be compared without
// testing the optional first.
QString trimmedOf(const std::optional<QString> &text)
{
    return text.value_or(QString()).trimmed();
}

} // namespace

void HomeShellState::chooseReply(const ChatMessage &message)
{
    // The target is kept as a copy of the whole message. A later send reads the id to answer from
    // this copy, so nothing else has to be remembered about the choice.
    m_replyTarget = message;
    rebuild();
}

void HomeShellState::cancelReply()
{
    m_replyTarget.reset();
    rebuild();
}

// ---- messages -------------------------------------------------------------------

void HomeShellState::startDeleteMessage(const ChatMessage &message)
{
    start(deleteMessage(message), "deleteMessage");
}

// The message is taken by value because the coroutine outlives the call that started it: once it
// waits for the dialog, a reference from startDeleteMessage could dangle. The sequence is ask,
// delete on the server, drop the local copy, then fetch the conversation list again.
QCoro::Task<void> HomeShellState::deleteMessage(ChatMessage message)
{
    const QString id = message.messageId().trimmed();
    // Without a dialog provider nobody can be asked to confirm, so nothing is deleted.
    if (sessionToken().isEmpty() || id.isEmpty() || !m_dialogs)
        co_return;
    // The guard is taken before the dialog opens, so a confirmation given after the session
    // changed is dropped and no request goes out. Its token is also the one sent with the request.
    const Guard g = guard();
    ConfirmationRequest request;
    request.title = translate(QStringLiteral("delete_message_title"));
    request.body = translate(QStringLiteral("delete_message_body"));
    request.confirmLabel = translate(QStringLiteral("delete"));
    const bool confirmed = co_await m_dialogs->confirm(request);
    if (!confirmed || g.stale())
        co_return;
    m_statusText.reset();
    rebuild();
    std::exception_ptr failure;
    try {
        co_await m_chatApi->deleteMessage(id, g.token);
        if (g.stale())
            co_return;
        removeMessage(id);
        const QList<ConversationSummary> list = co_await fetchConversations(false);
        if (g.stale())
            co_return;
        setConversations(list);
        // This is tested after the awaits, not at the click, because editing can start or end
        // while the server answers. If the deleted message is the one being edited, edit mode ends
        // and the composer, which holds its text, is emptied. A draft that has nothing to do with
        // this message is left alone.
        const bool wasEditing = m_editTarget && m_editTarget->messageId().trimmed() == id;
        if (wasEditing)
            m_editTarget.reset();
        rebuild();
        if (wasEditing)
            clearComposer();
        showPlainNotice(translate(QStringLiteral("message_deleted")));
    } catch (...) {
        // The exception is only stored here. It is handled below, after the guard has been asked
        // once more whether the state may still be touched.
        failure = std::current_exception();
    }
    if (failure && !g.stale()) {
        m_statusText = errorText(failure);
        rebuild();
    }
}

void HomeShellState::startToggleReaction(const ChatMessage &message, const ReactionType &type)
{
    start(toggleReaction(message, type), "toggleReaction");
}

// The changed message is shown at once and stays as it is when the server accepts, so success
// needs no further step. Only a failure does more work after the request.
QCoro::Task<void> HomeShellState::toggleReaction(ChatMessage message, ReactionType type)
{
    if (sessionToken().isEmpty() || message.messageId().trimmed().isEmpty())
        co_return;
    const Guard g = guard();
    // The message as this click found it: what a failure restores.
    const ChatMessage before = message;
    replaceMessage(ReactionService::applyLocally(message, type.key()));
    std::exception_ptr failure;
    try {
        // The service receives the message as it was before the local change, not the copy already
        // on screen.
        co_await m_reactions->setReaction(before, type, g.token);
    } catch (...) {
        failure = std::current_exception();
    }
    // Two checks apply here. If this object is gone, nothing may be touched. If only the session
    // changed, the old message is not written back into the new session's state, but the notice is
    // still shown.
    if (failure && !g.gone()) {
        if (!g.stale())
            replaceMessage(before);
        showPlainNotice(translateWithParams(
            QStringLiteral("unable_to_update_reaction"), {{QStringLiteral("error"), errorText(failure)}}));
    }
}

void HomeShellState::startPinMessage(const ChatMessage &message)
{
    start(pinMessage(message), "pinMessage");
}

void HomeShellState::startUnpinMessage()
{
    // An absent message means unpin, so both directions share one coroutine.
    start(pinMessage(std::nullopt), "pinMessage");
}

// Unlike the archive and pin marks of a conversation, nothing changes on screen until the server
// has accepted; the new state then comes from opening the conversation again. For message "57" in
// conversation "12" the action is "pin" with the numbers 12 and 57; for an unpin it is "unpin"
// with 12 alone.
QCoro::Task<void> HomeShellState::pinMessage(std::optional<ChatMessage> message)
{
    if (!m_openConversationId)
        co_return;
    const QString conversationId = *m_openConversationId;
    const Guard g = guard();
    std::exception_ptr failure;
    try {
        // The ids are held as text but go into the request as numbers. An id that does not parse
        // throws inside the try block, so the user sees it through the same notice as a refused
        // request.
        const std::optional<qint64> conversationNumber = JsonRead::parseDecimalInteger(conversationId.trimmed());
        if (!conversationNumber)
            throw AppException(QStringLiteral("Invalid conversation id: %1").arg(conversationId));
        QJsonObject body{{QStringLiteral("conversation_id"), *conversationNumber}};
        if (message) {
            const std::optional<qint64> messageNumber = JsonRead::parseDecimalInteger(message->messageId().trimmed());
            if (!messageNumber)
                throw AppException(QStringLiteral("Invalid message id: %1").arg(message->messageId()));
            body.insert(QStringLiteral("message_id"), *messageNumber);
        }
        const QString action = message ? QStringLiteral("pin") : QStringLiteral("unpin");
        co_await m_chatApi->sendNativeAction(action, body, g.token);
        // An empty optional never equals an id, so this also stops when the conversation was
        // closed meanwhile. Without the test, opening it again below would pull the user back to a
        // conversation they had left.
        if (g.stale() || m_openConversationId != conversationId)
            co_return;
        // The detail brings the new pinned message.
        const std::optional<QString> openId = conversationId;
        const std::optional<QString> userId = m_openUserId;
        co_await openConversation(openId, userId, true);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && !g.stale())
        showNotice(errorText(failure));
}

// ---- the open conversation ------------------------------------------------------

void HomeShellState::startDeleteConversation()
{
    start(deleteConversation(), "deleteConversation");
}

QCoro::Task<void> HomeShellState::deleteConversation()
{
    if (sessionToken().isEmpty() || !m_openThread || m_openThread->conversationId().trimmed().isEmpty()
        || m_deletingConversation || !m_dialogs) {
        co_return;
    }
    // The thread is copied before the dialog opens, so the name shown and the id deleted belong to
    // the same conversation even if another one is opened while the question is on screen.
    const ConversationThread thread = *m_openThread;
    const QString id = thread.conversationId().trimmed();
    const Guard g = guard();
    ConfirmationRequest request;
    request.title = translate(QStringLiteral("delete_conversation_title"));
    request.body
        = translateWithParams(QStringLiteral("delete_conversation_body"), {{QStringLiteral("name"), thread.name()}});
    request.confirmLabel = translate(QStringLiteral("delete"));
    request.destructive = true;
    const bool confirmed = co_await m_dialogs->confirm(request);
    // The busy flag is set only after the confirmation, so two dialogs could both be waiting. The
    // second look at the flag lets just the first confirmed one go on.
    if (!confirmed || g.stale() || m_deletingConversation)
        co_return;
    m_deletingConversation = true;
    m_statusText.reset();
    rebuild();
    std::exception_ptr failure;
    try {
        co_await m_chatApi->deleteConversation(id, g.token);
        if (g.stale())
            co_return;
        QList<ConversationSummary> list = co_await fetchConversations(false);
        if (g.stale())
            co_return;
        m_deletingConversation = false;
        // The fetched list may still contain the deleted conversation, so it is filtered out
        // before the list is shown.
        list.removeIf([&](const ConversationSummary &c) { return c.conversationId().trimmed() == id; });
        setConversations(list);
        // Close it only when it is still the one on screen.
        const bool open = trimmedOf(m_openConversationId) == id;
        // Everything tied to the open conversation is dropped together: thread, ids, shared media,
        // edit target, paging offset and change cursor. If another conversation is on screen by
        // now, all of these belong to that one and must stay.
        if (open) {
            ++m_openGeneration; // an open of it still on its way is stale
            setOpenThread(std::nullopt);
            m_openConversationId.reset();
            m_openUserId.reset();
            m_sharedMedia.reset();
            m_sharedMediaError.reset();
            m_editTarget.reset();
            m_loadingSharedMediaPage = false;
            m_olderMessagesOffset.reset();
            m_olderMessagesHasMore = false;
            m_changeCursor = 0;
            m_infoPanelOpen = false;
            m_composerConversationId.clear();
            m_composerUserId.clear();
        }
        rebuild();
        // The composer is emptied only for the deleted conversation; a draft written in another
        // one survives.
        if (open)
            clearComposer();
        showPlainNotice(translate(QStringLiteral("conversation_deleted")));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && !g.stale()) {
        const QString text = errorText(failure);
        // The flag is cleared before the rebuild, otherwise the view would still show the deletion
        // as running and a new attempt would return at once.
        m_deletingConversation = false;
        m_statusText = text;
        rebuild();
        showPlainNotice(
            translateWithParams(QStringLiteral("unable_to_delete_conversation"), {{QStringLiteral("error"), text}}));
    }
}

void HomeShellState::startToggleArchive()
{
    start(toggleArchive(), "toggleArchive");
}

void HomeShellState::startTogglePin()
{
    start(togglePin(), "togglePin");
}

QCoro::Task<void> HomeShellState::toggleArchive()
{
    co_await toggleMark(true);
}

QCoro::Task<void> HomeShellState::togglePin()
{
    co_await toggleMark(false);
}

// One body serves both marks. The pointer to member picks the busy flag, so a second click on the
// same mark is ignored while it runs, yet archiving and pinning can overlap. For a conversation
// not yet archived, before is false and target is true: true is shown at once, and false is
// written back on failure.
QCoro::Task<void> HomeShellState::toggleMark(bool archive)
{
    bool HomeShellState::*busy = archive ? &HomeShellState::m_archiving : &HomeShellState::m_pinning;
    if (sessionToken().isEmpty() || !m_openThread || m_openThread->conversationId().trimmed().isEmpty()
        || this->*busy) {
        co_return;
    }
    const ConversationThread captured = *m_openThread;
    const QString id = captured.conversationId().trimmed();
    const bool before = archive ? captured.isArchived() : captured.isPinned();
    const bool target = !before;

    const auto markedThread = [archive](const ConversationThread &thread, bool value) {
        return archive ? thread.copyWith({.isArchived = value}) : thread.copyWith({.isPinned = value});
    };
    // The list comes in by value, so the caller's list stays untouched until the sorted result is
    // set. The lambdas capture locals by reference, which works across the awaits because those
    // locals live in this coroutine's frame.
    const auto markedList = [&](QList<ConversationSummary> list, bool value) {
        for (ConversationSummary &conversation : list) {
            if (conversation.conversationId().trimmed() == id) {
                conversation
                    = archive ? conversation.copyWith(std::nullopt, value) : conversation.copyWith(value, std::nullopt);
            }
        }
        return sortConversations(list);
    };
    const auto isOpen = [&] { return m_openThread && m_openThread->conversationId().trimmed() == id; };

    this->*busy = true;
    // Flag, thread and list change before the first await, so one rebuild shows them together and
    // no other click can come in between.
    setOpenThread(markedThread(captured, target));
    setConversations(markedList(m_conversations, target));
    rebuild();

    const Guard g = guard();
    std::exception_ptr failure;
    try {
        if (archive) {
            if (target)
                co_await m_chatApi->archiveConversation(id, g.token);
            else
                co_await m_chatApi->unarchiveConversation(id, g.token);
        } else {
            if (target)
                co_await m_chatApi->pinConversation(id, g.token);
            else
                co_await m_chatApi->unpinConversation(id, g.token);
        }
        if (g.stale())
            co_return;
        const QList<ConversationSummary> list = co_await fetchConversations(false);
        if (g.stale())
            co_return;
        this->*busy = false;
        setConversations(sortConversations(list));
        // Another conversation opened meanwhile is left as it is.
        if (isOpen())
            setOpenThread(markedThread(*m_openThread, target));
        rebuild();
        // Only archiving announces its success; a changed pin is simply visible.
        if (archive) {
            showPlainNotice(translate(
                target ? QStringLiteral("conversation_archived") : QStringLiteral("conversation_unarchived")));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && !g.stale()) {
        this->*busy = false;
        // The old mark is written into the current list and thread, not into a saved snapshot.
        // Whatever else changed during the request, such as new messages or the other mark, is
        // kept.
        setConversations(markedList(m_conversations, before));
        if (isOpen())
            setOpenThread(markedThread(*m_openThread, before));
        rebuild();
        showPlainNotice(translateWithParams(
            archive ? QStringLiteral("unable_to_update_archive") : QStringLiteral("unable_to_update_pin"),
            {{QStringLiteral("error"), errorText(failure)}}));
    }
}
