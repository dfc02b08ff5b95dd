/*
 * Keeps the pages inbox in step with the server: a list of pages, the conversations of a managed
 * page and the messages of the open conversation. Choosing a page runs loadInbox() in managed mode
 * and selectPage() otherwise; opening a conversation goes through openConversation(), which starts
 * loadThread(). The loads are coroutines that note the selection before they wait and drop an
 * answer the selection or a generation counter has moved past. Sends and message actions travel by
 * socket or API request and then reload the thread. start() begins the work, and close() stops the
 * timers and the realtime subscription.
 */
#include "workspace/PagesInboxState.h"

#include "chat/api/ChatApiClient.h"
#include "chat/model/JsonRead.h"
#include "chat/realtime/RealtimeClient.h"
#include "chat/state/HomeShellDialogs.h"
#include "chat/state/MessageListModel.h"
#include "core/AppException.h"
#include "core/DetachedTask.h"
#include "i18n/AppTranslations.h"
#include "workspace/MessageBodyText.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

const QString nativePath = QStringLiteral("/chat/native/");
const QString sendEvent = QStringLiteral("event_client_send_message");

QString unexpectedAnswerText()
{
    return QStringLiteral("Unexpected answer from the server.");
}

// An id of the state as the integer that bodies carry; the named failure when
// the text is not one.
qint64 integerId(const QString &text, const QString &failure)
{
    // Spaces around the number are dropped first, so " 42 " is read as "42".
    const std::optional<qint64> value = JsonRead::parseDecimalInteger(text.trimmed());
    if (!value)
        throw AppException(failure);
    return *value;
}

qint64 conversationNumber(const QString &id)
{
    // Called inside the try blocks of the coroutines, so a bad id ends up in setNotice() instead
    // of leaving the task.
    return integerId(id, QStringLiteral("Invalid conversation id."));
}

std::optional<qint64> optionalNumber(const std::optional<QString> &id)
{
    // Unlike integerId() this does not throw: a missing id or one that is no number gives nullopt,
    // which openThread() receives as "no thread".
    return id ? JsonRead::parseDecimalInteger(id->trimmed()) : std::nullopt;
}

std::optional<QString> cursorOf(const QJsonObject &data)
{
    return JsonRead::optionalText(data, u"cursor");
}

bool hasMoreOf(const QJsonObject &data)
{
    // Only the JSON value true counts. A missing field, the number 1 or the text "true" all mean
    // there is nothing more to load.
    return data.value(QStringLiteral("has_more")) == QJsonValue(true);
}

// The socket form of a body: lists and objects travel as JSON text.
QJsonObject socketPayload(const QJsonObject &body)
{
    QJsonObject out;
    for (auto it = body.constBegin(); it != body.constEnd(); ++it) {
        // For example {"photos": [{"name": "a.png"}]} becomes {"photos":
        // "[{\"name\":\"a.png\"}]"}, while numbers, booleans and plain text pass through as they
        // are.
        const QJsonValue value = it.value();
        if (value.isArray())
            out.insert(it.key(), QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)));
        else if (value.isObject())
            out.insert(it.key(), QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact)));
        else
            out.insert(it.key(), value);
    }
    return out;
}

QString socketEventOf(const QString &action)
{
    // Opposite actions share one event. runAction() adds a "do" field for "unpin" and "unreact",
    // and that field is what tells them apart here.
    if (action == QLatin1String("pin") || action == QLatin1String("unpin"))
        return QStringLiteral("event_client_pin_message");
    if (action == QLatin1String("delete"))
        return QStringLiteral("event_client_delete_message");
    return QStringLiteral("event_client_react_message");
}

} // namespace

// What an answer was asked for.
struct PagesInboxState::Selection
{
    // Held by value, so it still says what was asked after the members have changed during a
    // co_await.
    bool managed;
    QString search;
    std::optional<QString> pageId;
    std::optional<QString> conversationId;
};

// Sets up the two single-shot timers and nothing more; requests begin with start(). The message
// model is a child of this object, so Qt deletes it together with its parent.
PagesInboxState::PagesInboxState(ChatApiClient *api, QString token, AppCapabilities capabilities,
    RealtimeClient *realtime, HomeShellDialogs *dialogs, QObject *parent)
    : QObject(parent),
      m_api(api),
      m_token(std::move(token)),
      m_capabilities(std::move(capabilities)),
      m_realtime(realtime),
      m_dialogs(dialogs),
      m_messages(new MessageListModel(this))
{
    m_searchDebounce.setSingleShot(true);
    m_realtimeDebounce.setSingleShot(true);
    // Runs once typing has paused. The chosen page and the open thread are dropped because they
    // may not be in the new results, while m_pages keeps its old rows until the new answer
    // replaces them.
    connect(&m_searchDebounce, &QTimer::timeout, this, [this] {
        if (!m_open)
            return;
        m_selectedPageId.reset();
        m_pagesBefore.reset();
        m_pagesCursor.reset();
        ++m_pagesGeneration;
        m_conversationId.reset();
        clearThread();
        emit pagesChanged();
        emit threadChanged();
        startDetached(loadPages(), QStringLiteral("pages:search"));
    });
    // Reloads only an open thread; the page and inbox lists are not refreshed by realtime events.
    connect(&m_realtimeDebounce, &QTimer::timeout, this, [this] {
        if (m_open && m_conversationId)
            startDetached(loadThread(), QStringLiteral("pages:realtime"));
    });
}

PagesInboxState::~PagesInboxState()
{
    close();
}

void PagesInboxState::start()
{
    // A second call, or a call while closed, does nothing, so the realtime signal is connected
    // once and events are not handled twice.
    if (m_started || !m_open)
        return;
    m_started = true;
    startDetached(loadPages(), QStringLiteral("pages:start"));
    startDetached(loadReactionTypes(), QStringLiteral("pages:reactions"));
    if (m_realtime) {
        // The connection is kept so that close() can undo exactly this one.
        m_realtimeSubscription
            = connect(m_realtime, &RealtimeClient::realtimeEvent, this, &PagesInboxState::onRealtimeEvent);
    }
}

void PagesInboxState::close()
{
    // Runs at most once per opening, so an explicit close() followed by the destructor is
    // harmless. Coroutines that are still waiting are not cancelled; they find out through
    // stillOpen() when they resume.
    if (!m_open)
        return;
    m_open = false;
    m_searchDebounce.stop();
    m_realtimeDebounce.stop();
    disconnect(m_realtimeSubscription);
}

void PagesInboxState::onRealtimeEvent()
{
    // Each event starts the timer again, so a burst of ten events leads to one reload after the
    // last of them. The event's content is not looked at.
    if (m_open)
        m_realtimeDebounce.start(m_durations.realtimeDebounceMs);
}

QCoro::Task<void> PagesInboxState::loadReactionTypes()
{
    if (!m_api)
        co_return;
    // The object can be deleted while the request is on its way. The QPointer lives in the
    // coroutine frame and turns null then, whereas "this" would dangle, so it has to be tested
    // before any member is touched after a co_await. The other coroutines here follow the same
    // pattern.
    QPointer<PagesInboxState> self(this);
    try {
        const QList<ReactionType> types = co_await m_api->fetchReactionTypes(m_token);
        if (!stillOpen(self))
            co_return;
        m_reactionTypes = types;
        emit reactionTypesChanged();
    } catch (const std::exception &) {
        // The reaction menu stays empty.
    }
}

// ---- readable state ---------------------------------------------------------------------------

PagesInboxState::Selection PagesInboxState::selection() const
{
    // The search is stored trimmed, and the loads compare it with the trimmed current text, so a
    // space typed at the end does not make an answer stale.
    return Selection{m_managedMode, m_searchText.trimmed(), m_selectedPageId, m_conversationId};
}

QString PagesInboxState::pageTitle(const QJsonObject &page)
{
    return JsonRead::firstNonBlank(page, {u"page_title", u"page_name"});
}

QString PagesInboxState::conversationTitle(const QJsonObject &conversation)
{
    return JsonRead::firstNonBlank(conversation, {u"name", u"user_fullname", u"user_name"});
}

QVariantList PagesInboxState::pages() const
{
    QVariantList out;
    for (const QJsonObject &page : m_pages) {
        out.append(QVariantMap{
            {QStringLiteral("id"), JsonRead::idText(page, u"page_id")}, {QStringLiteral("title"), pageTitle(page)}});
    }
    return out;
}

int PagesInboxState::selectedPageIndex() const
{
    // Gives -1 both when no page is chosen and when the chosen page is not among the rows loaded
    // so far.
    if (!m_selectedPageId)
        return -1;
    for (int i = 0; i < m_pages.size(); ++i) {
        if (JsonRead::idText(m_pages.at(i), u"page_id") == *m_selectedPageId)
            return i;
    }
    return -1;
}

QVariantList PagesInboxState::conversations() const
{
    QVariantList out;
    for (const QJsonObject &conversation : m_conversations) {
        // The id is read the same way openInboxConversation() reads it for its lookup, so a row's
        // id can be handed back to open that row.
        out.append(QVariantMap{{QStringLiteral("id"), JsonRead::idText(conversation, u"conversation_id")},
            {QStringLiteral("title"), conversationTitle(conversation)}});
    }
    return out;
}

QList<ChatMessage> PagesInboxState::messages() const
{
    return m_messages->values();
}

QString PagesInboxState::pinnedText() const
{
    if (!m_pinnedMessage)
        return {};
    return JsonRead::firstNonBlank(*m_pinnedMessage, {u"message_decoded", u"message"});
}

QString PagesInboxState::replyText() const
{
    return m_replyTarget ? m_replyTarget->previewText() : QString();
}

QVariantList PagesInboxState::reactionTypeList() const
{
    QVariantList out;
    for (const ReactionType &type : m_reactionTypes)
        out.append(QVariant::fromValue(type));
    return out;
}

void PagesInboxState::setComposerText(const QString &text)
{
    // Stopping on equal text keeps a field bound to this property from sending the same change
    // round again, and keeps the realtime client from hearing of a change that was none.
    if (text == m_composerText)
        return;
    m_composerText = text;
    emit composerChanged();
    if (m_open && m_realtime)
        m_realtime->onComposerTextChanged(text);
}

bool PagesInboxState::canDelete(const ChatMessage &message) const
{
    // In managed mode the message must carry a page id above zero; a message without one counts as
    // 0 and cannot be deleted.
    if (m_managedMode)
        return message.pageId().value_or(0) > 0;
    const QString me = JsonRead::idText(m_capabilities.data(), u"user_id").trimmed();
    // An empty own id is refused first, otherwise it would match a message whose user id is empty
    // too.
    return !me.isEmpty() && message.userId().trimmed() == me;
}

QString PagesInboxState::reactionActionFor(const ChatMessage &message, const QString &key)
{
    // Choosing the reaction already set takes it back: with "like" set, "like" gives "unreact" and
    // "love" gives "react".
    if (message.iReact() && key == message.iReactionText())
        return QStringLiteral("unreact");
    return QStringLiteral("react");
}

void PagesInboxState::setNotice(std::optional<QString> text)
{
    // nullopt means no notice. The signal is shared with the busy mark and the load counters, so
    // it is held back when nothing changed.
    if (text == m_notice)
        return;
    m_notice = std::move(text);
    emit flagsChanged();
}

void PagesInboxState::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    emit flagsChanged();
}

void PagesInboxState::countLoad(int &counter, int delta)
{
    // A count and not a flag, because loads overlap: when a reload starts during another load the
    // counter goes 1, 2, and the first to finish brings it back to 1, not to idle. It never drops
    // below zero.
    counter = std::max(0, counter + delta);
    emit flagsChanged();
}

// ---- loads ---------------------------------------------------------------------------------------

QCoro::Task<QJsonObject> PagesInboxState::fetchNative(QString name, QList<QPair<QString, QString>> query)
{
    // Answers the "data" object of the server's envelope. The name and the query are taken by
    // value so that they live in the coroutine's own frame while it waits.
    if (!m_api)
        throw AppException(unexpectedAnswerText());
    const QJsonObject envelope = co_await m_api->request(nativePath + name, m_token, std::nullopt, query);
    const QJsonValue data = envelope.value(QStringLiteral("data"));
    // An envelope without data counts as an empty object, which the loads read as an answer with
    // no entries. Data of another kind, such as a list, is an error.
    if (!JsonRead::isPresent(data))
        co_return QJsonObject();
    if (!data.isObject())
        throw AppException(unexpectedAnswerText());
    co_return data.toObject();
}

QCoro::Task<void> PagesInboxState::loadPages(bool more)
{
    if (!m_open)
        co_return;
    QPointer<PagesInboxState> self(this);
    const Selection asked = selection();
    // A fresh load raises the generation and a "more" load joins the current one. If "more" is
    // asked at generation 4 and a fresh load then makes it 5, the late rows fail the test below
    // and are not appended to the new list.
    const quint64 generation = more ? m_pagesGeneration : ++m_pagesGeneration;
    countLoad(m_pageLoads, 1);
    QList<QPair<QString, QString>> query;
    // The two modes page differently: the directory takes the search text and "before", the
    // managed list takes only "cursor".
    if (!asked.managed) {
        query.append({QStringLiteral("query"), asked.search});
        if (more && m_pagesBefore)
            query.append({QStringLiteral("before"), *m_pagesBefore});
    } else if (more && m_pagesCursor) {
        query.append({QStringLiteral("cursor"), *m_pagesCursor});
    }
    try {
        const QJsonObject data
            = co_await fetchNative(asked.managed ? QStringLiteral("pages") : QStringLiteral("directory"), query);
        // stillOpen(self) has to come first: && stops there, so no member is read through a
        // deleted object.
        if (stillOpen(self) && generation == m_pagesGeneration && asked.managed == m_managedMode
            && asked.search == m_searchText.trimmed()) {
            const QList<QJsonObject> items = JsonRead::objectList(data, u"items");
            if (more)
                m_pages.append(items);
            else
                m_pages = items;
            // Both marks are stored whatever the mode, since the query above sends only the one
            // that belongs to its mode.
            m_pagesBefore = JsonRead::text(data, u"before");
            m_pagesCursor = cursorOf(data);
            m_pagesHasMore = hasMoreOf(data);
            emit pagesChanged();
        }
    } catch (...) {
        // A failure is shown only while the member is still in the mode and search it was asked
        // for.
        if (stillOpen(self) && asked.managed == m_managedMode && asked.search == m_searchText.trimmed())
            setNotice(errorText(std::current_exception()));
    }
    // Tests only that the object exists, not that it is open, so that the counter is lowered after
    // close() as well.
    if (self)
        countLoad(m_pageLoads, -1);
}

QCoro::Task<void> PagesInboxState::loadInbox(bool more)
{
    if (!m_open || !m_selectedPageId)
        co_return;
    QPointer<PagesInboxState> self(this);
    const Selection asked = selection();
    // Same rule as for the pages: a fresh load makes the earlier ones stale, a "more" load belongs
    // to the list it extends.
    const quint64 generation = more ? m_inboxGeneration : ++m_inboxGeneration;
    countLoad(m_inboxLoads, 1);
    QList<QPair<QString, QString>> query{{QStringLiteral("page_id"), *asked.pageId}};
    if (more && m_inboxCursor)
        query.append({QStringLiteral("cursor"), *m_inboxCursor});
    try {
        const QJsonObject data = co_await fetchNative(QStringLiteral("inbox"), query);
        // The page is compared as well, so conversations of one page cannot land under another
        // chosen in the meantime.
        if (stillOpen(self) && generation == m_inboxGeneration && asked.pageId == m_selectedPageId
            && asked.managed == m_managedMode) {
            const QList<QJsonObject> items = JsonRead::objectList(data, u"data");
            if (more)
                m_conversations.append(items);
            else
                m_conversations = items;
            m_inboxCursor = cursorOf(data);
            m_inboxHasMore = hasMoreOf(data);
            emit inboxChanged();
        }
    } catch (...) {
        if (stillOpen(self) && asked.pageId == m_selectedPageId)
            setNotice(errorText(std::current_exception()));
    }
    if (self)
        countLoad(m_inboxLoads, -1);
}

// The way in for a page outside managed mode: it has no inbox list to show, so the server is asked
// for the one conversation with that page, which is opened directly.
QCoro::Task<void> PagesInboxState::selectPage()
{
    if (!m_open || !m_selectedPageId)
        co_return;
    QPointer<PagesInboxState> self(this);
    const Selection asked = selection();
    try {
        const QJsonObject data
            = co_await fetchNative(QStringLiteral("page"), {{QStringLiteral("page_id"), *asked.pageId}});
        if (!stillOpen(self) || asked.pageId != m_selectedPageId || asked.managed != m_managedMode)
            co_return;
        const QString id = JsonRead::trimmedText(data, u"conversation_id");
        // "0" stands for a page with no conversation yet. loadThread() skips it, and send() looks
        // for the real id after the first message.
        openConversation(id.isEmpty() ? QStringLiteral("0") : id, false);
    } catch (...) {
        if (stillOpen(self) && asked.pageId == m_selectedPageId)
            setNotice(errorText(std::current_exception()));
    }
}

QCoro::Task<void> PagesInboxState::loadThread(bool older)
{
    // With the id "0" there is nothing to fetch, so the thread stays empty.
    if (!m_open || !m_conversationId || *m_conversationId == QLatin1String("0"))
        co_return;
    QPointer<PagesInboxState> self(this);
    const Selection asked = selection();
    const QString id = *asked.conversationId;
    const QString asPageText = asPageQuery();
    // A reload supersedes every load before it; an older page belongs to
    // the list it was asked for.
    const quint64 generation = older ? m_threadGeneration : ++m_threadGeneration;
    // Asked again after each answer that changes the thread. Every part must still hold: the
    // object, the generation, the conversation and the mode.
    const auto current = [&] {
        return stillOpen(self) && generation == m_threadGeneration && m_conversationId == asked.conversationId
            && m_managedMode == asked.managed;
    };
    countLoad(m_threadLoads, 1);
    try {
        // Converted before the first request, so a bad id fails without anything being sent.
        const qint64 number = conversationNumber(id);
        QList<QPair<QString, QString>> query{
            {QStringLiteral("conversation_id"), id}, {QStringLiteral("as_page"), asPageText}};
        if (older && m_messagesCursor)
            query.append({QStringLiteral("cursor"), *m_messagesCursor});
        const QJsonObject data = co_await fetchNative(QStringLiteral("messages"), query);
        if (current()) {
            QList<ChatMessage> list;
            for (const QJsonObject &raw : JsonRead::objectList(data, u"messages"))
                list.append(ChatMessage::fromJson(raw));
            // An older page is merged into the messages already there; a reload replaces them all.
            if (older)
                m_messages->merge(list);
            else
                m_messages->setMessages(list);
            m_messagesCursor = cursorOf(data);
            m_messagesHasMore = hasMoreOf(data);
            // The list and its cursor are in place before the signals go out, and threadLoaded()
            // tells its listeners whether older messages were added or the thread was loaded anew.
            emit threadChanged();
            emit threadLoaded(older);

            // The pinned message comes from a second request, made only if the first answer was
            // still wanted. The messages are already visible while this one is on its way.
            const QJsonObject answer = co_await fetchNative(QStringLiteral("conversation"),
                {{QStringLiteral("conversation_id"), id}, {QStringLiteral("as_page"), asPageText}});
            if (current()) {
                const std::optional<QJsonObject> conversation = JsonRead::optionalObject(answer, u"conversation");
                // An answer without a conversation or a pinned message clears the old pin, so an
                // unpinned message disappears after the reload that follows the action.
                m_pinnedMessage
                    = conversation ? JsonRead::optionalObject(*conversation, u"pinned_message") : std::nullopt;
                emit threadChanged();
                // The conversation is marked as seen only after both answers arrived and still
                // matched, so a thread left in the meantime is not marked. The mark goes out on
                // the socket when there is one, and by request in either case.
                if (m_realtime)
                    m_realtime->sendSeen(number, asked.managed);
                co_await m_api->request(QStringLiteral("/chat/native/seen"), m_token,
                    QJsonObject{
                        {QStringLiteral("conversation_id"), number}, {QStringLiteral("as_page"), asked.managed}});
            }
        }
    } catch (...) {
        if (stillOpen(self) && m_conversationId == asked.conversationId)
            setNotice(errorText(std::current_exception()));
    }
    if (self)
        countLoad(m_threadLoads, -1);
}

// ---- selection -----------------------------------------------------------------------------------

void PagesInboxState::clearThread()
{
    // Makes loads still under way for the old thread stale, so they cannot fill the emptied list.
    // Nothing but the model is told of the change here: the caller emits threadChanged() once its
    // own fields are set.
    ++m_threadGeneration;
    m_messages->setMessages({});
    m_messagesCursor.reset();
    m_messagesHasMore = false;
    m_replyTarget.reset();
    m_pinnedMessage.reset();
}

void PagesInboxState::openConversation(std::optional<QString> id, bool announceAsPage)
{
    // The id is set before the thread is cleared and announced, so listeners see the new
    // conversation with an empty list, never the old messages under the new id.
    m_conversationId = std::move(id);
    clearThread();
    emit threadChanged();
    setNotice(std::nullopt);
    if (m_realtime)
        m_realtime->openThread(optionalNumber(m_conversationId), announceAsPage);
    startDetached(loadThread(), QStringLiteral("pages:open"));
}

void PagesInboxState::switchMode(bool managed)
{
    if (!m_open)
        return;
    // Everything that belongs to the old mode is emptied before the first signal, so a listener
    // reading several properties does not see a mix of both modes. The search text is kept. The
    // inbox stays empty until a page is chosen.
    m_managedMode = managed;
    m_selectedPageId.reset();
    m_pagesBefore.reset();
    // The cursors and "more" marks belong to the lists emptied here.
    m_pagesCursor.reset();
    m_pagesHasMore = false;
    m_pages.clear();
    // Raising this and the inbox generation turns away answers asked for in the old mode.
    ++m_pagesGeneration;
    m_conversations.clear();
    m_inboxCursor.reset();
    m_inboxHasMore = false;
    ++m_inboxGeneration;
    m_conversationId.reset();
    clearThread();
    emit modeChanged();
    emit pagesChanged();
    emit inboxChanged();
    emit threadChanged();
    setNotice(std::nullopt);
    if (m_realtime)
        m_realtime->openThread(std::nullopt);
    startDetached(loadPages(), QStringLiteral("pages:mode"));
}

void PagesInboxState::onSearchChanged(const QString &text)
{
    if (!m_open)
        return;
    // The text changes at once and only the load waits for the pause. From here on, an answer for
    // the earlier text no longer matches in loadPages().
    if (text != m_searchText) {
        m_searchText = text;
        emit modeChanged();
    }
    m_searchDebounce.start(m_durations.searchDebounceMs);
}

void PagesInboxState::choosePage(const QString &pageId)
{
    if (!m_open)
        return;
    m_selectedPageId = pageId;
    m_conversations.clear();
    // A cursor of the page before must not travel with this page's id.
    m_inboxCursor.reset();
    m_inboxHasMore = false;
    ++m_inboxGeneration;
    m_conversationId.reset();
    clearThread();
    emit pagesChanged();
    emit inboxChanged();
    emit threadChanged();
    setNotice(std::nullopt);
    // A managed page has many conversations, so its inbox is listed and the member picks one; any
    // other page leads straight to its single conversation.
    if (m_managedMode)
        startDetached(loadInbox(), QStringLiteral("pages:inbox"));
    else
        startDetached(selectPage(), QStringLiteral("pages:page"));
}

void PagesInboxState::openInboxConversation(const QString &conversationId)
{
    // For callers that hold only the id. It finds conversations already loaded, and an unknown id
    // does nothing. as_const keeps the loop from detaching the shared list.
    for (const QJsonObject &conversation : std::as_const(m_conversations)) {
        if (JsonRead::idText(conversation, u"conversation_id") == conversationId) {
            openInboxConversation(conversation);
            return;
        }
    }
}

void PagesInboxState::openInboxConversation(const QJsonObject &conversation)
{
    if (!m_open)
        return;
    openConversation(JsonRead::idText(conversation, u"conversation_id"), m_managedMode);
}

void PagesInboxState::setReplyTarget(const ChatMessage &message)
{
    // Stays until clearReplyTarget(), a successful send or a change of thread through
    // clearThread().
    m_replyTarget = message;
    emit threadChanged();
}

void PagesInboxState::clearReplyTarget()
{
    if (!m_replyTarget)
        return;
    m_replyTarget.reset();
    emit threadChanged();
}

// ---- sending ---------------------------------------------------------------------------------------

QCoro::Task<void> PagesInboxState::send(QJsonObject extra)
{
    const QString text = m_composerText.trimmed();
    // Blank text is enough only when extra brings something, such as a GIF. A send under way
    // blocks the next, so a double press does not post the message twice.
    if (!m_open || !m_conversationId || (text.isEmpty() && extra.isEmpty()) || m_busy)
        co_return;
    QPointer<PagesInboxState> self(this);
    const Selection asked = selection();
    // Compares the conversation and the mode the message was written for, so what follows a send
    // does not touch a thread opened in the meantime.
    const auto unchanged
        = [&] { return stillOpen(self) && m_conversationId == asked.conversationId && m_managedMode == asked.managed; };
    setBusy(true);
    setNotice(std::nullopt);
    try {
        QJsonObject body;
        body.insert(QStringLiteral("conversation_id"), conversationNumber(*asked.conversationId));
        body.insert(QStringLiteral("as_page"), asked.managed);
        body.insert(QStringLiteral("message"), text);
        // Outside managed mode the page id goes along; it is what names the receiver while the
        // conversation id is still "0".
        if (!asked.managed && asked.pageId)
            body.insert(QStringLiteral("page_id"), integerId(*asked.pageId, QStringLiteral("Invalid page id.")));
        // Goes in after the basic fields, so a key of the same name in extra would replace them.
        for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
            body.insert(it.key(), it.value());
        // Read before the first wait, so the answer keeps its target even if the member clears the
        // reply while the message is on its way.
        if (m_replyTarget) {
            body.insert(QStringLiteral("reply_to"),
                integerId(m_replyTarget->messageId(), QStringLiteral("Invalid message id.")));
        }
        // The socket needs both an open native road and a realtime client; otherwise the same body
        // goes as a request. Only the socket form needs its lists turned into text.
        if (m_api->nativeRoadOpen() && m_realtime)
            co_await m_realtime->sendChatAction(sendEvent, socketPayload(body), m_token);
        else
            co_await m_api->request(QStringLiteral("/chat/native/send"), m_token, body);
        if (unchanged()) {
            // The first message to a page may have created the conversation. The page is asked
            // again for its id, so "0" becomes, say, "57", and the reload below has a thread to
            // fetch.
            if (!asked.managed && *asked.conversationId == QLatin1String("0") && asked.pageId) {
                const QJsonObject data
                    = co_await fetchNative(QStringLiteral("page"), {{QStringLiteral("page_id"), *asked.pageId}});
                if (unchanged() && m_selectedPageId == asked.pageId) {
                    const QString id = JsonRead::trimmedText(data, u"conversation_id");
                    m_conversationId = id.isEmpty() ? QStringLiteral("0") : id;
                    // The id changed without clearThread(), so loads asked for earlier are made
                    // stale here.
                    ++m_threadGeneration;
                    emit threadChanged();
                    if (m_realtime)
                        m_realtime->openThread(optionalNumber(m_conversationId), false);
                }
            }
            if (stillOpen(self) && m_managedMode == asked.managed) {
                // Reached only when nothing threw, so after a failure the text and the reply
                // target remain for another try.
                m_composerText.clear();
                emit composerChanged();
                m_replyTarget.reset();
                emit threadChanged();
                // The sent message is not added by hand; it appears with this reload.
                startDetached(loadThread(), QStringLiteral("pages:sent"));
                if (m_managedMode)
                    startDetached(loadInbox(), QStringLiteral("pages:sent-inbox"));
            }
        }
    } catch (...) {
        if (stillOpen(self))
            setNotice(errorText(std::current_exception()));
    }
    if (stillOpen(self))
        setBusy(false);
}

QCoro::Task<void> PagesInboxState::pickGif()
{
    if (!m_open || !m_dialogs)
        co_return;
    QPointer<PagesInboxState> self(this);
    // The dialog can stay open while another conversation is opened, so the id is noted and
    // compared afterwards, and the GIF does not go to the wrong one.
    const std::optional<QString> asked = m_conversationId;
    MediaLibraryRequest request;
    request.path = QStringLiteral("/chat/gifs");
    request.title = translate(QStringLiteral("desktop_gifs"));
    request.token = m_token;
    const std::optional<QJsonObject> chosen = co_await m_dialogs->pickFromMediaLibrary(request);
    if (!chosen || !stillOpen(self) || m_conversationId != asked)
        co_return;
    // send() also takes the text in the composer, so a GIF and the text go out as one message.
    co_await send(QJsonObject{{QStringLiteral("gif"), JsonRead::text(*chosen, u"url")}});
}

QCoro::Task<void> PagesInboxState::attachMany(QString kind)
{
    // One word does three jobs: "photos" asks for the capability "chat_photos", picks the image
    // type for the dialog and becomes the key of the list in the body.
    if (!m_open || m_busy || !m_conversationId || !m_dialogs || !m_api
        || !m_capabilities.isEnabled(QStringLiteral("chat_") + kind))
        co_return;
    QPointer<PagesInboxState> self(this);
    const std::optional<QString> asked = m_conversationId;
    const ChatFileType type = kind == QLatin1String("photos") ? ChatFileType::image
        : kind == QLatin1String("videos")                     ? ChatFileType::video
                                                              : ChatFileType::any;
    const QStringList paths = co_await m_dialogs->pickFiles(type);
    if (paths.isEmpty() || !stillOpen(self) || m_conversationId != asked)
        co_return;
    const int limit = m_capabilities.maxMediaPerMessage();
    // Too many files means none are uploaded, not the first few: with a limit of 10, choosing 12
    // gives only the notice.
    if (paths.size() > limit) {
        setNotice(translateWithParams(
            QStringLiteral("desktop_attachment_limit"), {{QStringLiteral("count"), QString::number(limit)}}));
        co_return;
    }
    // Tested again because a send may have started while the dialog was open.
    if (m_busy)
        co_return;
    setBusy(true);
    try {
        QJsonArray uploaded;
        // One upload after the other, so the list keeps the order in which the files were chosen,
        // and the first failure ends the whole attempt without a message.
        for (const QString &path : paths) {
            const UploadResult result = kind == QLatin1String("photos") ? co_await m_api->uploadPhoto(path, m_token)
                : kind == QLatin1String("videos")                       ? co_await m_api->uploadVideo(path, m_token)
                                                  : co_await m_api->uploadFileAttachment(path, m_token);
            if (!stillOpen(self))
                co_return;
            const QFileInfo info(path);
            // The url stands in when the upload answer has no source.
            uploaded.append(
                QJsonObject{{QStringLiteral("source"), result.source().isEmpty() ? result.url() : result.source()},
                    {QStringLiteral("name"), info.fileName()}, {QStringLiteral("size"), info.size()}});
        }
        // If the member moved to another conversation during the uploads, the files are not sent.
        if (stillOpen(self) && m_conversationId == asked) {
            // Must come before send(), which returns at once while busy is set and would drop the
            // uploaded files.
            setBusy(false);
            co_await send(QJsonObject{{kind, uploaded}});
        }
    } catch (...) {
        if (stillOpen(self))
            setNotice(errorText(std::current_exception()));
    }
    if (stillOpen(self))
        setBusy(false);
}

// ---- message actions -------------------------------------------------------------------------------

QCoro::Task<void> PagesInboxState::messageAction(QString action, ChatMessage message, std::optional<QString> reaction)
{
    if (!m_open || !m_conversationId)
        co_return;
    if (action == QLatin1String("delete")) {
        // Deleting reaches everyone at once: the member confirms it first.
        if (!m_dialogs)
            co_return;
        QPointer<PagesInboxState> self(this);
        // The confirmation counts only for the conversation in which it was asked.
        const std::optional<QString> asked = m_conversationId;
        ConfirmationRequest request;
        request.title = translate(QStringLiteral("delete_message_title"));
        request.body = translate(QStringLiteral("delete_message_body"));
        request.confirmLabel = translate(QStringLiteral("delete"));
        request.destructive = true;
        const bool confirmed = co_await m_dialogs->confirm(request);
        if (!confirmed || !stillOpen(self) || m_conversationId != asked)
            co_return;
    }
    // Other actions arrive here without a dialog. The conversation id is known to be set at this
    // point, and runAction() relies on that when it reads it.
    co_await runAction(std::move(action), std::move(message), std::move(reaction));
}

QCoro::Task<void> PagesInboxState::runAction(QString action, ChatMessage message, std::optional<QString> reaction)
{
    QPointer<PagesInboxState> self(this);
    const Selection asked = selection();
    try {
        QJsonObject body;
        body.insert(QStringLiteral("conversation_id"), conversationNumber(*asked.conversationId));
        body.insert(
            QStringLiteral("message_id"), integerId(message.messageId(), QStringLiteral("Invalid message id.")));
        body.insert(QStringLiteral("as_page"), asked.managed);
        if (action == QLatin1String("react") || action == QLatin1String("unreact")) {
            // The key given wins, then the member's present reaction, then "like". Without a key,
            // "unreact" on a message marked "love" therefore names "love".
            QString key = reaction.value_or(QString());
            if (key.isEmpty())
                key = message.iReactionText();
            if (key.isEmpty())
                key = QStringLiteral("like");
            body.insert(QStringLiteral("reaction"), key);
        }
        // Sent only for the two undoing actions; a body without "do" means the plain "react" or
        // "pin".
        if (action == QLatin1String("unreact") || action == QLatin1String("unpin"))
            body.insert(QStringLiteral("do"), action);
        // For a request the action itself is the last part of the path, so "pin" goes to
        // /chat/native/pin. The body holds only numbers, booleans and text and needs no
        // socketPayload().
        if (m_api->nativeRoadOpen() && m_realtime)
            co_await m_realtime->sendChatAction(socketEventOf(action), body, m_token);
        else
            co_await m_api->request(nativePath + action, m_token, body);
        // The list is not changed in place; the reload shows the result as the server has it.
        if (stillOpen(self) && m_conversationId == asked.conversationId)
            co_await loadThread();
    } catch (...) {
        if (stillOpen(self) && m_conversationId == asked.conversationId)
            setNotice(errorText(std::current_exception()));
    }
}

void PagesInboxState::react(const ChatMessage &message, const QString &key)
{
    // Whether this sets or removes the reaction is decided from the message as passed in, before
    // anything is sent.
    startDetached(messageAction(reactionActionFor(message, key), message, key), QStringLiteral("pages:react"));
}

void PagesInboxState::startAction(const QString &action, const ChatMessage &message)
{
    startDetached(messageAction(action, message), QStringLiteral("pages:action"));
}

void PagesInboxState::unpinPinned()
{
    // The pinned message is kept as the server's JSON, because it may be older than the loaded
    // messages, and is turned into a message only here.
    if (m_pinnedMessage)
        startAction(QStringLiteral("unpin"), ChatMessage::fromJson(*m_pinnedMessage));
}

void PagesInboxState::copyText(const ChatMessage &message) const
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(messageBodyPlainText(message.text()));
}

void PagesInboxState::startLoadPagesMore()
{
    // Two "more" loads at once would share a generation and a cursor, so both answers would pass
    // the test and the same rows would be appended twice.
    if (!loading())
        startDetached(loadPages(true), QStringLiteral("pages:more"));
}

void PagesInboxState::startLoadInboxMore()
{
    // Held back for the same reason as more pages: the answer is appended without looking for
    // duplicates.
    if (!inboxLoading())
        startDetached(loadInbox(true), QStringLiteral("pages:inbox-more"));
}

void PagesInboxState::startLoadOlder()
{
    // While a thread load runs, its answer is about to replace the cursor an older page would be
    // asked with.
    if (!threadLoading())
        startDetached(loadThread(true), QStringLiteral("pages:older"));
}

void PagesInboxState::startSend()
{
    // Without extra fields, so blank text sends nothing.
    startDetached(send(), QStringLiteral("pages:send"));
}

void PagesInboxState::startPickGif()
{
    startDetached(pickGif(), QStringLiteral("pages:gif"));
}

void PagesInboxState::startAttach(const QString &kind)
{
    // "photos" and "videos" have their own dialog type and upload call; any other kind is handled
    // as a general file.
    startDetached(attachMany(kind), QStringLiteral("pages:attach"));
}
