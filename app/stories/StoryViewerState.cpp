/*
 * Runs a viewer over one story: the current item, view marks, replies, reactions and the item
 * menu. Work for the service goes through a set of callbacks, built from a workspace or handed in
 * directly. Replies, reactions and menu actions run as detached coroutines that hold a guarded
 * pointer to the viewer and test it after waiting, and a flag for each of the three admits one run
 * at a time. A reaction shows at once as a local value laid over the story and is undone on
 * failure. Menu actions put questions to the view as numbered prompts, which answerPrompt()
 * resolves.
 */
#include "stories/StoryViewerState.h"

#include "chat/model/JsonRead.h"
#include "chat/model/ReactionEmoji.h"
#include "core/AppException.h"
#include "core/DetachedTask.h"
#include "core/ProcessMemory.h"
#include "i18n/AppTranslations.h"
#include "stories/StoryActivityLists.h"
#include "stories/WorkspaceStories.h"

#include <QCoroSignal>

#include <QJsonArray>

#include <algorithm>

namespace {

const QString actionBase = QStringLiteral("/stories/native/");

// What a step waiting for the member's answer listens to. It is not a child
// of the state: the answer to a closing viewer's prompt resumes the step
// through a call queued on the waiter, which must outlive the state.
class PromptWaiter : public QObject
{
    Q_OBJECT

public:
    // Set together with `answer` before the signal fires, so that an answer given while
    // promptRequested() is still being delivered is not lost: ask() looks here before it starts to
    // wait.
    bool done = false;
    QVariant answer;

signals:
    void answered(const QVariant &answer);
};

// Goes depth first, so a category comes right before its own subcategories and the tree becomes
// one flat list. Entries that are not objects are skipped. An id that does not parse keeps its
// label but gets an invalid value, which runAction() would not accept as a category.
void walkCategories(const QJsonArray &entries, QVariantList &out)
{
    for (const QJsonValue &entry : entries) {
        if (!entry.isObject())
            continue;
        const QJsonObject category = entry.toObject();
        const std::optional<qint64> id
            = JsonRead::parseDecimalInteger(JsonRead::textForm(category.value(u"category_id")));
        out.append(QVariantMap{{QStringLiteral("label"), JsonRead::textForm(category.value(u"category_name"))},
            {QStringLiteral("value"), id ? QVariant(*id) : QVariant()}});
        const QJsonValue children = category.value(u"sub_categories");
        if (children.isArray())
            walkCategories(children.toArray(), out);
    }
}

// The "items" of the answer's "data": none when either is absent; a member
// of the wrong kind raises JsonTypeError.
QJsonArray answerItems(const QJsonObject &answer)
{
    return JsonRead::listValue(JsonRead::requiredObject(answer, u"data"), u"items");
}

} // namespace

StoryViewerState::StoryViewerState(QObject *parent) : QObject(parent)
{
    m_transientTimer.setSingleShot(true);
    connect(&m_transientTimer, &QTimer::timeout, this, [this] {
        m_transient.clear();
        emit transientNoticeChanged();
    });
}

StoryViewerState::~StoryViewerState()
{
    // Steps waiting for a dialog resume with no answer and find the viewer gone.
    const QList<int> open = m_prompts.keys();
    // The keys were copied because answerPrompt() removes each entry from the map while this loop
    // runs.
    for (int id : open)
        answerPrompt(id, QVariant());
    // The viewer's players and pictures are going: their memory goes back.
    ProcessMemory::releaseFreedMemorySoon();
}

// ---- inputs ------------------------------------------------------------------------------------

void StoryViewerState::setStory(const Story &story)
{
    m_story = story;
    // Back to the first item. The local reactions stay, as they are kept by media id and not by
    // position. The first item is not marked as viewed here; showNext() and showPrevious() do that
    // for the items they reach.
    m_index = 0;
    emit inputsChanged();
    emit currentChanged();
}

void StoryViewerState::setCurrentUserId(const QString &id)
{
    m_currentUserId = id;
    emit inputsChanged();
    // Ownership depends on this id, and with it the title and the menu of the current item.
    emit currentChanged();
}

void StoryViewerState::setSessionToken(const QString &token)
{
    m_sessionToken = token;
    emit inputsChanged();
}

void StoryViewerState::setReactionTypes(const QList<ReactionType> &types)
{
    m_reactionTypes = types;
    emit inputsChanged();
    emit currentChanged();
}

QVariantList StoryViewerState::reactionTypeList() const
{
    QVariantList out;
    for (const ReactionType &type : m_reactionTypes)
        out.append(QVariant::fromValue(type));
    return out;
}

void StoryViewerState::setReactionTypeList(const QVariantList &types)
{
    QList<ReactionType> list;
    for (const QVariant &type : types) {
        // Values that do not convert to a reaction type are left out of the list.
        if (type.canConvert<ReactionType>())
            list.append(type.value<ReactionType>());
    }
    setReactionTypes(list);
}

QObject *StoryViewerState::stories() const
{
    return m_stories.data();
}

QObject *StoryViewerState::api() const
{
    return m_api.data();
}

// Builds the callbacks from a workspace. They capture guarded pointers and own nothing, so they
// may outlive the workspace, its chat client and this viewer: a call made after that throws,
// except the view mark, which then does nothing. Null or an object of another class clears the
// callbacks, and with them the actions that need one.
void StoryViewerState::setStories(QObject *stories)
{
    auto *workspace = qobject_cast<WorkspaceStories *>(stories);
    m_stories = workspace;
    if (!workspace) {
        m_api = nullptr;
        setCallbacks({});
        return;
    }
    const QPointer<WorkspaceStories> ws(workspace);
    const QPointer<ChatApiClient> chat(workspace->chatApi());
    const QPointer<StoryViewerState> self(this);
    m_api = chat.data();
    StoryViewerCallbacks callbacks;
    callbacks.view = [ws](StoryItem item) {
        if (ws)
            startDetached(ws->markStoryViewed(std::move(item)), QStringLiteral("stories:view"));
    };
    // This lambda is itself a coroutine, and its captures live in the lambda object, not in the
    // coroutine's frame. Code that runs after a wait could read them only while the callable still
    // exists, which is one reason why sendReply() and sendReaction() hold their own copy of the
    // callbacks.
    callbacks.react = [ws](StoryItem item, ReactionType type) -> QCoro::Task<void> {
        if (!ws)
            throw AppException(WorkspaceStories::missingSessionText);
        co_await ws->reactToStory(std::move(item), std::move(type));
    };
    callbacks.reply = [ws](StoryItem item, QString text) -> QCoro::Task<void> {
        if (!ws)
            throw AppException(WorkspaceStories::missingSessionText);
        co_await ws->replyToStory(std::move(item), std::move(text));
    };
    callbacks.loadViewers = [ws](StoryItem item) -> QCoro::Task<StoryViewersPage> {
        if (!ws)
            throw AppException(WorkspaceStories::missingSessionText);
        co_return co_await ws->loadStoryViewers(std::move(item));
    };
    callbacks.loadReactions = [ws](StoryItem item) -> QCoro::Task<StoryReactionsPage> {
        if (!ws)
            throw AppException(WorkspaceStories::missingSessionText);
        co_return co_await ws->loadStoryReactions(std::move(item));
    };
    callbacks.request = [chat, self](QString path, std::optional<QJsonObject> body,
                            std::optional<ChatApiClient::Query> query) -> QCoro::Task<QJsonObject> {
        // The session token is read from the viewer at each request, so a token set later is used
        // without building the callbacks again. That is why the viewer has to exist here as well
        // as the client.
        if (!chat || !self)
            throw AppException(noViewerText);
        co_return co_await chat->request(std::move(path), self->sessionToken(), std::move(body), std::move(query));
    };
    setCallbacks(std::move(callbacks));
}

void StoryViewerState::setCallbacks(StoryViewerCallbacks callbacks)
{
    m_callbacks = std::move(callbacks);
    emit inputsChanged();
}

// ---- layout --------------------------------------------------------------------------------------

double StoryViewerState::contentWidth(double windowWidth)
{
    // Keeps 28 pixels of the window free, up to a width of 500: a window of 400 gives 372, one of
    // 800 gives 500.
    return std::min(windowWidth - 28, 500.0);
}

double StoryViewerState::contentHeight(double windowHeight)
{
    // A window 700 high gives 656; one 900 high stops at 740.
    return std::min(windowHeight - 44, 740.0);
}

bool StoryViewerState::ownStory() const
{
    return m_story.isOwnedBy(m_currentUserId);
}

QString StoryViewerState::title() const
{
    return ownStory() ? ownTitle : m_story.displayName();
}

QVariantList StoryViewerState::chipTypes() const
{
    QVariantList out;
    for (const ReactionType &type : m_reactionTypes) {
        // Only the first chipLimit types get a chip, in the order they were given. react() still
        // finds the others by key.
        if (out.size() == chipLimit)
            break;
        out.append(QVariantMap{{QStringLiteral("key"), type.key()}, {QStringLiteral("tooltip"), chipTooltip(type)},
            {QStringLiteral("imageUrl"), type.imageUrlText().trimmed()},
            {QStringLiteral("emoji"), reactionEmoji(type.key())}});
    }
    return out;
}

// ---- the current item -------------------------------------------------------------------------------

StoryItem StoryViewerState::currentItem() const
{
    // An index outside the story, as in an empty one, gives a default item, so the getters built
    // on this need no check of their own.
    if (m_index < 0 || m_index >= m_story.items().size())
        return StoryItem();
    const StoryItem &item = m_story.items().at(m_index);
    StoryItem::Changes changes;
    // The story itself is not changed. A local reaction or count replaces the item's own value
    // only in the copy returned here, so code that reads m_story directly does not see it.
    const auto reaction = m_localReactions.constFind(item.storyMediaId());
    if (reaction != m_localReactions.cend())
        changes.currentUserReaction = *reaction;
    const auto count = m_localReactionCounts.constFind(item.storyMediaId());
    if (count != m_localReactionCounts.cend())
        changes.reactionsCount = *count;
    return item.copyWith(changes);
}

// Nothing means that there is no document or that it lacks the key. A key holding JSON null still
// gives a value, so callers check the type of what they get.
std::optional<QVariant> StoryViewerState::documentValue(const QString &key) const
{
    if (m_index < 0 || m_index >= m_story.items().size())
        return std::nullopt;
    const std::optional<QJsonObject> &document = m_story.items().at(m_index).nativeStory();
    if (!document || !document->contains(key))
        return std::nullopt;
    return document->value(key).toVariant();
}

bool StoryViewerState::hasDocument() const
{
    return m_index >= 0 && m_index < m_story.items().size() && m_story.items().at(m_index).hasNativeStory();
}

QString StoryViewerState::mediaKind() const
{
    // A document comes first, even when the item also has a media address. Without one, a blank
    // address makes the item a text.
    if (hasDocument())
        return QStringLiteral("document");
    const StoryItem item = currentItem();
    if (item.mediaUrl().trimmed().isEmpty())
        return QStringLiteral("text");
    return item.isVideo() ? QStringLiteral("video") : QStringLiteral("image");
}

QString StoryViewerState::mediaUrl() const
{
    return currentItem().mediaUrl().trimmed();
}

QString StoryViewerState::mediaKey() const
{
    const QString kind = mediaKind();
    // Items with the same kind and address share a key. Texts and documents have no address to go
    // by and are told apart by media id and position, as in "text:7:2".
    if (kind == QLatin1String("video") || kind == QLatin1String("image"))
        return kind + QLatin1Char(':') + mediaUrl();
    return kind + QLatin1Char(':') + QString::number(currentItem().storyMediaId()) + QLatin1Char(':')
        + QString::number(m_index);
}

QString StoryViewerState::storyText() const
{
    const QString text = currentItem().text();
    // Trimming only decides whether the text is blank; what is returned keeps its own spaces and
    // line breaks.
    return text.trimmed().isEmpty() ? blankStoryText : text;
}

bool StoryViewerState::showCaption() const
{
    return !currentItem().text().trimmed().isEmpty();
}

bool StoryViewerState::showSubtitle() const
{
    const StoryItem item = currentItem();
    return !item.timeAgo().trimmed().isEmpty() || item.viewsCount() > 0;
}

// "can_react" and "can_reply" turn a part off only when exactly false.
bool StoryViewerState::showChips() const
{
    const std::optional<QVariant> canReact = documentValue(QStringLiteral("can_react"));
    // The type is tested first because QVariant would also turn a 0 or the text "false" into
    // false.
    const bool off = canReact && canReact->typeId() == QMetaType::Bool && !canReact->toBool();
    return !m_reactionTypes.isEmpty() && !off;
}

bool StoryViewerState::showReplyField() const
{
    const std::optional<QVariant> canReply = documentValue(QStringLiteral("can_reply"));
    return !(canReply && canReply->typeId() == QMetaType::Bool && !canReply->toBool());
}

// The values are the keys that runAction() branches on, so the two have to change together.
// "can_highlight" works the other way round from "can_react": its entry appears only when it is
// exactly true.
QVariantList StoryViewerState::menuItems() const
{
    if (!hasDocument())
        return {};
    const auto entry = [](const char *value, const char *labelKey) {
        return QVariantMap{{QStringLiteral("value"), QString::fromLatin1(value)},
            {QStringLiteral("labelKey"), QString::fromLatin1(labelKey)}};
    };
    if (!ownStory())
        return {entry("report", "desktop_report")};
    QVariantList items;
    const std::optional<QVariant> canHighlight = documentValue(QStringLiteral("can_highlight"));
    if (canHighlight && canHighlight->typeId() == QMetaType::Bool && canHighlight->toBool())
        items.append(entry("highlight", "desktop_highlights"));
    items.append(entry("delete", "desktop_delete"));
    return items;
}

QString StoryViewerState::chipTooltip(const ReactionType &type)
{
    return type.title().trimmed().isEmpty() ? type.key() : type.title();
}

bool StoryViewerState::chipSelected(const QString &key) const
{
    return currentItem().currentUserReactionText() == key;
}

bool StoryViewerState::chipPending(const QString &key) const
{
    return m_pendingReaction && *m_pendingReaction == key;
}

// ---- notices -------------------------------------------------------------------------------------------

void StoryViewerState::setNotice(std::optional<QString> notice)
{
    // A notice stays until it is replaced or reset, unlike the transient text, which leaves by its
    // timer.
    if (notice == m_notice)
        return;
    m_notice = std::move(notice);
    emit noticeChanged();
}

void StoryViewerState::showTransient(const QString &text, int durationMs)
{
    m_transient = text;
    // Starting a running timer restarts it, so a second text replaces the first and still gets its
    // full time.
    m_transientTimer.start(durationMs);
    emit transientNoticeChanged();
}

void StoryViewerState::showNotice(const QString &text, int durationMs, std::optional<NoticeAction>)
{
    showTransient(text, durationMs);
}

void StoryViewerState::setReplyText(const QString &text)
{
    if (text == m_replyText)
        return;
    m_replyText = text;
    emit replyChanged();
}

void StoryViewerState::setActionBusy(bool busy)
{
    if (busy == m_actionBusy)
        return;
    m_actionBusy = busy;
    emit actionChanged();
}

// ---- navigation and views --------------------------------------------------------------------------------

void StoryViewerState::markCurrentViewed()
{
    // With no items currentItem() would hand the callback a default item.
    if (m_story.items().isEmpty() || !m_callbacks.view)
        return;
    m_callbacks.view(currentItem());
}

void StoryViewerState::showNext()
{
    // Moving on from the last item asks for the viewer to be closed and leaves the index alone;
    // moving back from the first one does nothing.
    if (m_index >= count() - 1) {
        emit closeRequested();
        return;
    }
    ++m_index;
    emit currentChanged();
    markCurrentViewed();
}

void StoryViewerState::showPrevious()
{
    if (m_index <= 0)
        return;
    --m_index;
    emit currentChanged();
    markCurrentViewed();
}

// ---- replies and reactions ----------------------------------------------------------------------------------

void StoryViewerState::reply()
{
    // Text and item are taken now, so a reply goes to the item it was written for even when the
    // viewer moves on while it is being sent.
    const QString text = m_replyText.trimmed();
    const StoryItem item = currentItem();
    if (m_sending || text.isEmpty() || !item.isAddressable() || !m_callbacks.reply)
        return;
    m_sending = true;
    emit replyChanged();
    setNotice(std::nullopt);
    startDetached(sendReply(this, m_callbacks, item, text), QStringLiteral("stories:viewer:reply"));
}

// Works on copies and a guarded pointer because the viewer may be closed during the wait. Closing
// it does not call the reply back; only the updates of the viewer are skipped.
QCoro::Task<void> StoryViewerState::sendReply(
    QPointer<StoryViewerState> self, StoryViewerCallbacks callbacks, StoryItem item, QString text)
{
    try {
        co_await callbacks.reply(std::move(item), std::move(text));
    } catch (...) {
        if (!self)
            co_return;
        // The typed text is kept, so that the member can send it again.
        self->m_sending = false;
        emit self->replyChanged();
        self->setNotice(errorText(std::current_exception()));
        co_return;
    }
    if (!self)
        co_return;
    self->m_replyText.clear();
    self->m_sending = false;
    emit self->replyChanged();
    self->showTransient(replySentText);
}

void StoryViewerState::react(const QString &key)
{
    // A key that matches none of the reaction types is ignored.
    const auto type = std::find_if(
        m_reactionTypes.cbegin(), m_reactionTypes.cend(), [&key](const ReactionType &t) { return t.key() == key; });
    if (type != m_reactionTypes.cend())
        reactWith(*type);
}

void StoryViewerState::reactWith(const ReactionType &type)
{
    const StoryItem item = currentItem();
    // There is one pending reaction for the whole viewer, so while it runs a reaction to another
    // item is turned away too.
    if (m_pendingReaction || !item.isAddressable() || !m_callbacks.react)
        return;
    // Read before the local maps change: sendReaction() needs the earlier reaction and count to
    // undo this one.
    const QString previous = item.currentUserReactionText().trimmed();
    const QString next = type.key().trimmed();
    const qint64 previousCount = item.reactionsCount();
    m_pendingReaction = next;
    m_localReactions.insert(item.storyMediaId(), next);
    // The count grows only for a first reaction. With 4 reactions, a member who had none brings it
    // to 5, while one who swaps a reaction for another leaves it at 4.
    m_localReactionCounts.insert(item.storyMediaId(), previous.isEmpty() ? previousCount + 1 : previousCount);
    setNotice(std::nullopt);
    emit reactionChanged();
    emit currentChanged();
    startDetached(
        sendReaction(this, m_callbacks, item, type, previous, previousCount), QStringLiteral("stories:viewer:react"));
}

QCoro::Task<void> StoryViewerState::sendReaction(QPointer<StoryViewerState> self, StoryViewerCallbacks callbacks,
    StoryItem item, ReactionType type, QString previous, qint64 previousCount)
{
    // Read before the item is moved into the callback. The undo below goes by this id, so it
    // reaches the right item even after the viewer has moved to another.
    const qint64 mediaId = item.storyMediaId();
    try {
        co_await callbacks.react(std::move(item), std::move(type));
    } catch (...) {
        if (!self)
            co_return;
        self->m_pendingReaction.reset();
        // With no earlier reaction the local value is dropped and the story's own shows through
        // again. Otherwise the earlier one is put back, which may itself have been a local value
        // from a previous change.
        if (previous.isEmpty())
            self->m_localReactions.remove(mediaId);
        else
            self->m_localReactions.insert(mediaId, previous);
        self->m_localReactionCounts.insert(mediaId, previousCount);
        self->setNotice(errorText(std::current_exception()));
        emit self->reactionChanged();
        emit self->currentChanged();
        co_return;
    }
    if (!self)
        co_return;
    // The local reaction and count stay after success, since m_story still holds the values from
    // before.
    self->m_pendingReaction.reset();
    emit self->reactionChanged();
}

// ---- activity -------------------------------------------------------------------------------------------------

StoryActivityLists *StoryViewerState::startActivity(QObject *owner)
{
    // The loaders capture the item that is current now, so the lists keep to it when the viewer
    // moves on. A callback that is not set leaves its loader empty.
    const StoryItem item = currentItem();
    StoryActivityLists::ViewersLoad viewers;
    if (m_callbacks.loadViewers)
        viewers = [load = m_callbacks.loadViewers, item] { return load(item); };
    StoryActivityLists::ReactionsLoad reactions;
    if (m_callbacks.loadReactions)
        reactions = [load = m_callbacks.loadReactions, item] { return load(item); };
    return new StoryActivityLists(
        item, m_reactionTypes, std::move(viewers), std::move(reactions), owner ? owner : this);
}

// ---- item actions ---------------------------------------------------------------------------------------------

QVariantList StoryViewerState::flattenCategories(const QJsonObject &answer)
{
    QVariantList out;
    walkCategories(answerItems(answer), out);
    return out;
}

QVariantList StoryViewerState::highlightOptions(const QJsonObject &answer)
{
    QVariantList out;
    for (const QJsonValue &entry : answerItems(answer)) {
        if (!entry.isObject())
            continue;
        const QJsonObject highlight = entry.toObject();
        // An id under "highlight_id" is preferred to one under "id".
        const QJsonValue id = JsonRead::isPresent(highlight.value(u"highlight_id")) ? highlight.value(u"highlight_id")
                                                                                    : highlight.value(u"id");
        // The id goes out as text, unlike the category ids. runAction() parses it back into a
        // number and treats the answer "new" as a wish for a new highlight.
        out.append(QVariantMap{{QStringLiteral("label"), JsonRead::textForm(highlight.value(u"title"))},
            {QStringLiteral("value"), JsonRead::textForm(id)}});
    }
    return out;
}

void StoryViewerState::runItemAction(const QString &key)
{
    if (m_actionBusy || m_story.items().isEmpty() || !m_callbacks.request)
        return;
    // Set before the coroutine starts. While the viewer exists, each way out of runAction() has to
    // clear it again, or the menu would take no further action.
    setActionBusy(true);
    startDetached(runAction(this, key), QStringLiteral("stories:viewer:action"));
}

// Puts a question to the view and suspends until answerPrompt() is called with the same id. The
// result is an invalid QVariant when the view passes none or the viewer is destroyed first, so
// callers test both the answer and the viewer.
QCoro::Task<QVariant> StoryViewerState::ask(QString kind, QVariantMap input)
{
    const int id = m_nextPrompt++;
    QPointer<PromptWaiter> waiter = new PromptWaiter;
    // Registered before the signal goes out, because the view may call answerPrompt() from inside
    // its handler.
    m_prompts.insert(id, waiter.data());
    emit promptRequested(id, kind, input);
    // The view may have answered at once.
    if (waiter && waiter->done) {
        // The waiter's signal has already fired, so waiting for it now would never end.
        const QVariant answer = waiter->answer;
        delete waiter.data();
        co_return answer;
    }
    const std::optional<QVariant> answer = co_await qCoro(waiter.data(), &PromptWaiter::answered);
    // The step may resume from inside a call delivered to the waiter, so the waiter is deleted
    // later and not in the middle of that call.
    if (waiter)
        waiter->deleteLater();
    // No member is touched after the wait, since the viewer may be gone by then.
    co_return answer.value_or(QVariant());
}

void StoryViewerState::answerPrompt(int id, const QVariant &answer)
{
    // take() removes the entry, so an id is good for one answer. An unknown id, or a second answer
    // to the same prompt, finds no waiter and is ignored.
    auto *waiter = qobject_cast<PromptWaiter *>(m_prompts.take(id).data());
    if (!waiter || waiter->done)
        return;
    waiter->done = true;
    waiter->answer = answer;
    emit waiter->answered(answer);
}

QCoro::Task<void> StoryViewerState::runAction(QPointer<StoryViewerState> self, QString key)
{
    // Item and request are copied at the start, so the action stays with the item it was chosen
    // for even if the viewer moves on or gets other callbacks during a question.
    const StoryItem item = self->currentItem();
    const StoryViewerCallbacks::Request request = self->m_callbacks.request;
    QJsonObject body{{QStringLiteral("story_id"), item.storyId()}};
    // Delete and report send to a path equal to their key; the highlight branch replaces it with
    // one of two others.
    QString path = key;
    // Ends the action: the menu takes the next one.
    const auto finish = [&self] {
        if (self)
            self->setActionBusy(false);
    };
    try {
        if (key == QLatin1String("delete")) {
            const QVariant yes = co_await self->ask(QStringLiteral("confirmDelete"), {});
            // Only a true of type bool goes on to delete. No answer, or a value of another type,
            // ends the action without a request.
            if (!self || !(yes.typeId() == QMetaType::Bool && yes.toBool()))
                co_return finish();
        } else if (key == QLatin1String("highlight")) {
            const QJsonObject answer = co_await request(actionBase + QStringLiteral("highlights"), std::nullopt,
                ChatApiClient::Query{{QStringLiteral("story_id"), QString::number(item.storyId())}});
            if (!self)
                co_return;
            const QVariantList highlights = highlightOptions(answer);
            const QVariant chosen
                = co_await self->ask(QStringLiteral("chooseHighlight"), {{QStringLiteral("highlights"), highlights}});
            // Backing out is not an error: the menu is freed and no notice appears.
            if (!self || !chosen.isValid() || chosen.isNull())
                co_return finish();
            if (chosen.toString() == QLatin1String("new")) {
                const QVariant answered = co_await self->ask(QStringLiteral("highlightTitle"), {});
                const QString title = answered.toString().trimmed();
                // The limit applies to the trimmed title and counts UTF-16 units, as
                // QString::size() does.
                if (!self || title.isEmpty() || title.size() > titleLimit)
                    co_return finish();
                body.insert(QStringLiteral("title"), title);
                path = QStringLiteral("create-highlight");
            } else {
                const std::optional<qint64> id = JsonRead::parseDecimalInteger(chosen.toString());
                // Unlike backing out, a choice that is neither "new" nor a number is an error: the
                // throw reaches the catch below, which makes a notice of it.
                if (!id)
                    throw AppException(badHighlightText);
                body.insert(QStringLiteral("highlight_id"), *id);
                path = QStringLiteral("toggle-highlight");
            }
        } else if (key == QLatin1String("report")) {
            const QJsonObject answer
                = co_await request(QStringLiteral("/reports/categories"), std::nullopt, std::nullopt);
            // An answer of the wrong shape throws here and ends as a notice, like a failed
            // request.
            const QVariantList options = flattenCategories(answer);
            if (!self)
                co_return;
            const QVariant chosen
                = co_await self->ask(QStringLiteral("chooseReport"), {{QStringLiteral("options"), options}});
            bool numeric = false;
            // `numeric` turns false for a missing answer as well as for one that is not a number,
            // so this one test covers both.
            const qint64 category = chosen.toLongLong(&numeric);
            if (!self || !numeric)
                co_return finish();
            body.insert(QStringLiteral("category_id"), category);
        }
        // The branches above only fill `path` and `body`; the change itself is sent here. A new
        // highlight titled "Trip" goes to /stories/native/create-highlight with "story_id" and
        // "title".
        co_await request(actionBase + path, body, std::nullopt);
        if (!self)
            co_return;
        self->setActionBusy(false);
        // The close request comes last because its handler may destroy the viewer. Other actions
        // leave it open and confirm with a transient text.
        if (key == QLatin1String("delete"))
            emit self->closeRequested();
        else
            self->showTransient(translate(QStringLiteral("desktop_saved")));
    } catch (...) {
        if (!self)
            co_return;
        // Whatever was thrown, the menu is freed first, so the member can try again while the
        // notice shows.
        self->setActionBusy(false);
        self->setNotice(errorText(std::current_exception()));
    }
}

#include "StoryViewerState.moc"
