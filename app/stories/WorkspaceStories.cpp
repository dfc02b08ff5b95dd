/*
 * Keeps the story list of the signed-in member, opens the viewer or the composer on it, and
 * carries out what those two ask for: publishing, replying, reacting and reporting views. Requests
 * go through m_api, and answers land in m_stories, which setStories() copies to the list model.
 * Since a coroutine can resume after sign-out or destruction, a step takes a Guard before its
 * first wait and tests it before touching state again. m_loadGeneration settles which of several
 * overlapping feed loads may write. Reactions and views are patched into the list locally.
 */
#include "stories/WorkspaceStories.h"

#include "chat/api/ChatApiClient.h"
#include "chat/model/JsonRead.h"
#include "chat/state/HomeShellState.h"
#include "core/AppException.h"
#include "core/DetachedTask.h"
#include "i18n/AppTranslations.h"
#include "stories/CreateStoryState.h"
#include "stories/StoryDialogs.h"

namespace {

// The simple dialog's publish action, through the stories state while it lives.
QCoro::Task<void> publishThrough(QPointer<WorkspaceStories> stories, QString caption, StoryComposerMedia media)
{
    // The dialog can call this after the stories state is gone. Throwing lets the awaiting dialog
    // see a failure; a plain return would look like a finished publish.
    if (!stories)
        throw AppException(WorkspaceStories::missingSessionText);
    co_await stories->publishStoryMedia(std::move(caption), std::move(media));
}

} // namespace

// The API client and the model are children of this object and are destroyed with it, so code
// resuming after a wait must check the guard before using them.
WorkspaceStories::WorkspaceStories(
    HomeShellState *shell, StoryDialogs *dialogs, HomeShellDialogs *pickers, QObject *parent)
    : StoryStripSource(parent),
      m_shell(shell),
      m_dialogs(dialogs),
      m_pickers(pickers),
      m_api(new StoriesApiClient(this)),
      m_model(new StoryListModel(this))
{ }

// True when there is nothing left to act on, whichever session is active. Enough for steps that
// take a fresh guard themselves.
bool WorkspaceStories::Guard::gone() const
{
    return !self || !shell || !shell->isMounted();
}

// Stricter than gone(): the session must also still be the one the step began with, so one
// member's answer is not written into another's list. gone() is tested first because the
// comparison dereferences shell.
bool WorkspaceStories::Guard::stale() const
{
    return gone() || shell->sessionToken() != token;
}

// Captures the token at the moment of the call, so take it before the first co_await. The
// const_cast is needed because this method is const while later steps modify the state through
// self.
WorkspaceStories::Guard WorkspaceStories::guard() const
{
    return Guard{QPointer<WorkspaceStories>(const_cast<WorkspaceStories *>(this)), m_shell, sessionToken()};
}

ChatApiClient *WorkspaceStories::chatApi() const
{
    return m_shell ? m_shell->chatApi() : nullptr;
}

// Without a shell the token is empty, which the callers treat the same as not being signed in.
QString WorkspaceStories::sessionToken() const
{
    return m_shell ? m_shell->sessionToken() : QString();
}

QString WorkspaceStories::currentUserId() const
{
    return m_shell ? m_shell->currentUserId() : QString();
}

void WorkspaceStories::start(QCoro::Task<void> task, const char *label)
{
    startDetached(std::move(task), QString::fromLatin1(label));
}

// The model gets the user id before the stories, so the sync runs with the current member.
// changed() is not emitted here; a caller that alters other strip state as well emits it once at
// the end.
void WorkspaceStories::setStories(QList<Story> stories)
{
    m_stories = std::move(stories);
    m_model->setCurrentUserId(currentUserId());
    m_model->sync(m_stories);
}

void WorkspaceStories::setPublishing(bool publishing)
{
    if (publishing == m_publishing)
        return;
    m_publishing = publishing;
    emit publishingChanged();
}

void WorkspaceStories::setProgress(double progress, bool indeterminate)
{
    if (m_progress.set(progress, indeterminate))
        emit publishProgressChanged();
}

// ---- the strip ------------------------------------------------------------------------

void WorkspaceStories::reset()
{
    // Advancing the generation makes a load still in flight drop its answer, which could otherwise
    // refill the list cleared here.
    ++m_loadGeneration;
    setStories({});
    m_hasMyStory = false;
    m_loading = false;
    m_error.reset();
    setPublishing(false);
    setProgress(0, false);
    emit changed();
}

// A silent load shows no loading state and leaves an old error standing until the answer comes,
// but a failed request still sets m_error. Without a token it changes nothing at all.
QCoro::Task<void> WorkspaceStories::loadStories(bool silent)
{
    const Guard g = guard();
    if (g.token.isEmpty()) {
        if (!silent) {
            m_loading = false;
            m_error = missingSessionText;
            emit changed();
        }
        co_return;
    }
    // The latest load wins. If load A takes 1 and load B then takes 2, A's answer finds 2 instead
    // of 1 and is dropped, even if it arrives last.
    const quint64 generation = ++m_loadGeneration;
    if (!silent) {
        m_loading = true;
        m_error.reset();
        emit changed();
    }
    // stale() must come first: it proves self is alive before the generation is read through it.
    const auto overtaken = [&g, generation] { return g.stale() || g.self->m_loadGeneration != generation; };
    try {
        const StoriesFeed feed = co_await m_api->fetchFeed(g.token);
        if (overtaken())
            co_return;
        setStories(feed.stories());
        m_hasMyStory = feed.hasMyStory();
        // Cleared for silent loads too, because one may have overtaken a visible load that will
        // now return without clearing the flag.
        m_loading = false;
        m_error.reset();
        emit changed();
    } catch (...) {
        if (overtaken())
            co_return;
        m_loading = false;
        m_error = errorText(std::current_exception());
        emit changed();
    }
}

// Picks the first story in list order with something unviewed, else the first story, so a fully
// viewed list still opens. Empty only for an empty list.
std::optional<Story> WorkspaceStories::storyToOpen(const QList<Story> &stories, const QString &userId)
{
    if (stories.isEmpty())
        return std::nullopt;
    for (const Story &story : stories) {
        if (story.hasUnviewedFor(userId))
            return story;
    }
    return stories.first();
}

void WorkspaceStories::openStories()
{
    // An empty list has two meanings: with no error recorded there are no stories to show, so the
    // composer opens; after a failure the load is tried again visibly.
    if (const std::optional<Story> story = storyToOpen(m_stories, currentUserId()))
        start(openStoryViewer(*story), "stories:viewer");
    else if (!m_error)
        start(openStoryComposer(), "stories:composer");
    else
        start(loadStories(false), "stories:load");
}

void WorkspaceStories::openComposer()
{
    start(openStoryComposer(), "stories:composer");
}

void WorkspaceStories::openViewer(int row)
{
    if (row >= 0 && row < m_stories.size())
        start(openStoryViewer(m_stories.at(row)), "stories:viewer");
}

QCoro::Task<void> WorkspaceStories::openStoryViewer(Story story)
{
    if (story.items().isEmpty() || !m_dialogs || !m_shell)
        co_return;
    const Guard g = guard();
    StoryViewerRequest request{story, g.token, currentUserId(), m_shell->reactionTypes(), this};
    co_await m_dialogs->showStoryViewer(std::move(request));
    // gone() suffices here, since loadStories() takes its own guard and works with whatever
    // session is then active. The silent reload picks up what changed while the viewer was open.
    if (g.gone())
        co_return;
    co_await g.self->loadStories(true);
}

QCoro::Task<void> WorkspaceStories::openStoryComposer()
{
    const Guard g = guard();
    if (g.token.isEmpty() || m_publishing || !m_dialogs || !m_shell)
        co_return;
    const AppCapabilities capabilities = m_shell->capabilities();
    if (capabilities.isEnabled(QStringLiteral("native")) && m_dialogs->hasLayeredComposer()) {
        const bool published = co_await m_dialogs->showStoryComposer(g.token, capabilities);
        if (published && !g.gone())
            co_await g.self->loadStories(true);
        co_return;
    }
    QString name = m_shell->currentUserName();
    if (name.trimmed().isEmpty())
        name = QStringLiteral("You");
    // The state is a child of this object and may be destroyed while the dialog is open, hence the
    // QPointer and the check before deleteLater(). The publish callback likewise holds a guarded
    // pointer.
    QPointer<CreateStoryState> state = new CreateStoryState(
        name, m_shell->currentUserPicture(),
        [self = g.self](QString caption, StoryComposerMedia media) {
            return publishThrough(self, std::move(caption), std::move(media));
        },
        m_pickers, this);
    // With state as the context object, the connection ends when the state is destroyed.
    connect(this, &WorkspaceStories::publishProgressChanged, state,
        [this, state] { state->setProgress(m_progress.value, m_progress.indeterminate); });
    co_await m_dialogs->showCreateStory(state);
    if (state)
        state->deleteLater();
}

QCoro::Task<void> WorkspaceStories::publishStoryMedia(QString caption, StoryComposerMedia media)
{
    const Guard g = guard();
    if (g.token.isEmpty() || !m_shell)
        throw AppException(missingSessionText);
    // m_publishing acts as the lock. It is tested and set with no wait in between, so two calls
    // cannot both pass.
    if (m_publishing)
        throw AppException(publishBusyText);
    setProgress(0, false);
    setPublishing(true);
    m_error.reset();
    emit changed();
    try {
        // Reports can arrive late, so they count only during a publish of the same session. Total
        // must be positive to avoid dividing by zero; 25 of 100 bytes gives 0.25.
        const auto progress = [self = g.self, token = g.token](qint64 sent, qint64 total) {
            if (self && total > 0 && self->m_publishing && self->sessionToken() == token)
                self->setProgress(double(sent) / double(total), false);
        };
        ChatApiClient *chat = m_shell->chatApi();
        const UploadResult upload = media.isVideo() ? co_await chat->uploadVideo(media.path(), g.token, progress)
                                                    : co_await chat->uploadPhoto(media.path(), g.token, progress);
        if (g.stale())
            co_return;
        // The upload is done but the publish request and the feed fetch remain, with no measurable
        // progress, so the bar turns indeterminate.
        g.self->setProgress(1, true);
        QString source = upload.source().trimmed();
        if (source.isEmpty())
            source = upload.url().trimmed();
        if (source.isEmpty())
            throw AppException(noUploadedMediaText);
        const QStringList sources{source};
        // The single source goes into the video list or the photo list, and the other stays empty.
        co_await g.self->m_api->publishMedia(
            caption, media.isVideo() ? QStringList() : sources, media.isVideo() ? sources : QStringList(), g.token);
        if (g.stale())
            co_return;
        const StoriesFeed feed = co_await g.self->m_api->fetchFeed(g.token);
        if (g.stale())
            co_return;
        // The fresh feed overtakes every load still under way.
        ++g.self->m_loadGeneration;
        // The new list is in place before publishing is switched off, so listeners of
        // publishingChanged() already find the fresh feed.
        g.self->setStories(feed.stories());
        g.self->m_hasMyStory = feed.hasMyStory();
        g.self->m_loading = false;
        g.self->m_error.reset();
        g.self->setPublishing(false);
        g.self->setProgress(0, false);
        emit g.self->changed();
        g.shell->showNotice(translate(QStringLiteral("story_published")), NoticeDurations::standardMs);
    } catch (...) {
        // After a session change these flags may belong to a newer publish, so they are left
        // alone. The exception is rethrown either way for the dialog to handle.
        if (!g.stale()) {
            g.self->setPublishing(false);
            g.self->setProgress(0, false);
        }
        throw;
    }
}

// ---- the viewer's actions ------------------------------------------------------------------

QCoro::Task<StoryViewersPage> WorkspaceStories::loadStoryViewers(StoryItem item)
{
    co_return co_await m_api->fetchViewers(item.storyId(), item.storyMediaId(), sessionToken());
}

QCoro::Task<StoryReactionsPage> WorkspaceStories::loadStoryReactions(StoryItem item)
{
    co_return co_await m_api->fetchReactions(item.storyId(), item.storyMediaId(), sessionToken());
}

QCoro::Task<void> WorkspaceStories::replyToStory(StoryItem item, QString text)
{
    const Guard g = guard();
    const QString trimmed = text.trimmed();
    if (g.token.isEmpty() || !item.isAddressable() || trimmed.isEmpty())
        co_return;
    co_await m_api->reply(trimmed, item.storyId(), item.storyMediaId(), g.token);
    if (g.stale())
        co_return;
    // The refresh catches its own failures, so a reply that was sent is not reported as failed
    // because of it.
    co_await g.self->refreshConversationsAfterStoryAction();
}

QCoro::Task<void> WorkspaceStories::reactToStory(StoryItem item, ReactionType type)
{
    const Guard g = guard();
    if (g.token.isEmpty() || !item.isAddressable())
        co_return;
    co_await m_api->react(type.key(), item.storyId(), item.storyMediaId(), g.token);
    if (g.stale())
        co_return;
    // The local patch shows the reaction at once, and the silent load then replaces it with the
    // server's counts. Both follow-ups run detached, so the caller does not wait for them.
    g.self->setStories(withReaction(g.self->m_stories, item.storyMediaId(), type.key()));
    g.self->start(g.self->refreshConversationsAfterStoryAction(), "stories:refreshConversations");
    g.self->start(g.self->loadStories(true), "stories:load");
}

QCoro::Task<void> WorkspaceStories::refreshConversationsAfterStoryAction()
{
    const Guard g = guard();
    if (g.gone())
        co_return;
    try {
        co_await m_shell->reloadFirstConversationPage();
    } catch (...) {
        qWarning().noquote() << refreshFailurePrefix + errorText(std::current_exception());
    }
}

QCoro::Task<void> WorkspaceStories::markStoryViewed(StoryItem item)
{
    const Guard g = guard();
    const QString owner = item.ownerUserId().trimmed();
    // A blank owner is not taken as the member's own, so such an item is still reported.
    const bool own = !owner.isEmpty() && owner == currentUserId();
    if (g.token.isEmpty() || !item.isAddressable() || own || item.viewerHasViewed())
        co_return;
    try {
        const QJsonObject payload = co_await m_api->markViewed(item.storyId(), item.storyMediaId(), g.token);
        if (g.stale())
            co_return;
        const qint64 views = JsonRead::integerOf(payload.value(u"views_count"), item.viewsCount());
        const qint64 reactions = JsonRead::integerOf(payload.value(u"reactions_count"), item.reactionsCount());
        // Only the list is patched, without advancing the generation, so a feed load already under
        // way can still replace it.
        g.self->setStories(withView(g.self->m_stories, item.storyMediaId(), views, reactions));
    } catch (...) {
        qWarning().noquote() << viewFailurePrefix + errorText(std::current_exception());
    }
}

// ---- the list updates --------------------------------------------------------------------------

namespace {

// The stories with every item of the media id replaced by change(item); a
// story that held one becomes finish(story, items).
template<typename Change, typename Finish>
QList<Story> replaceItems(const QList<Story> &stories, qint64 storyMediaId, Change change, Finish finish)
{
    // Builds a new list and leaves the input untouched. Stories without a match are passed on as
    // they are, and an unknown media id yields an equal list.
    QList<Story> out;
    out.reserve(stories.size());
    for (const Story &story : stories) {
        bool touched = false;
        QList<StoryItem> items;
        items.reserve(story.items().size());
        for (const StoryItem &item : story.items()) {
            if (item.storyMediaId() == storyMediaId) {
                items.append(change(item));
                touched = true;
            } else {
                items.append(item);
            }
        }
        out.append(touched ? finish(story, std::move(items)) : story);
    }
    return out;
}

} // namespace

QList<Story> WorkspaceStories::withReaction(const QList<Story> &stories, qint64 storyMediaId, const QString &reaction)
{
    return replaceItems(
        stories, storyMediaId,
        [&reaction](const StoryItem &item) {
            // Only a first reaction raises the count: 4 becomes 5 when none was set, but stays 4
            // when one reaction is swapped for another.
            const bool first = item.currentUserReaction().value_or(QString()).trimmed().isEmpty();
            return item.copyWith(
                {.reactionsCount = item.reactionsCount() + (first ? 1 : 0), .currentUserReaction = reaction});
        },
        [](const Story &story, QList<StoryItem> items) { return story.copyWith(std::move(items)); });
}

QList<Story> WorkspaceStories::withView(
    const QList<Story> &stories, qint64 storyMediaId, qint64 views, qint64 reactions)
{
    return replaceItems(
        stories, storyMediaId,
        [views, reactions](const StoryItem &item) {
            return item.copyWith({.reactionsCount = reactions, .viewerHasViewed = true, .viewsCount = views});
        },
        [](const Story &story, QList<StoryItem> items) {
            // The story's total is recomputed from its items, so it cannot drift from them: with
            // views of 3 and 5, raising the first to 4 gives 9.
            qint64 sum = 0;
            for (const StoryItem &item : items)
                sum += item.viewsCount();
            return story.copyWith(std::move(items), sum);
        });
}
