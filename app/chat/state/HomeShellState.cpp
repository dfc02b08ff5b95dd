/*
 * Holds the workspace's shared state and drives it from four sides: member actions, realtime
 * events, the poll timer and session changes. Work runs in detached coroutines that take a guard
 * before waiting and drop their answer once the session has changed. Results go into the fields
 * and list models; rebuild() then compares a snapshot with the last one and signals the groups
 * that differ, so a changed field needs a rebuild() to be seen. initialize() starts everything
 * once, resetForSession() empties it for another account, and dispose() ends it for good.
 */
#include "chat/state/HomeShellState.h"

#include "chat/api/ChatApiClient.h"
#include "chat/api/ConversationRepository.h"
#include "chat/api/ReactionService.h"
#include "chat/model/JsonRead.h"
#include "chat/realtime/RealtimeClient.h"
#include "core/ApiConfig.h"
#include "core/AppException.h"
#include "core/DetachedTask.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSet>
#include <QTime>

#include <algorithm>
#include <limits>
#include <utility>

namespace {

// The strip's rows while no stories subsystem is set: none.
class NoStoriesModel : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &) const override { return 0; }
    QVariant data(const QModelIndex &, int) const override { return {}; }
    // The same role names as a stories source, so a view can bind to them before one is set.
    QHash<int, QByteArray> roleNames() const override { return StoryStripSource::roleNames(); }
};

// The realtime client's API calls go through the chat client's pipeline.
QCoro::Task<QJsonObject> callChatApi(QPointer<ChatApiClient> api, QString path, QJsonObject body, QString token)
{
    // The realtime client holds only a weak pointer, so a call made after the chat client was
    // destroyed ends in an exception its caller can handle.
    if (!api)
        throw StateError(QStringLiteral("The chat client is gone."));
    co_return co_await api->request(path, token, body);
}

} // namespace

// Builds and connects the parts but starts no load; that waits for initialize(), so sinks and
// settings can be put in place first.
HomeShellState::HomeShellState(WorkspaceSession *session, QObject *parent)
    : QObject(parent),
      m_session(session),
      m_chatApi(new ChatApiClient(this)),
      m_conversationModel(new ConversationListModel(this)),
      m_filteredModel(new ConversationFilterModel(this)),
      m_contactModel(new ContactListModel(this)),
      m_messageModel(new MessageListModel(this)),
      m_callHistoryModel(new CallHistoryListModel(this)),
      m_stickerModel(new StickerListModel(this)),
      m_stickerPackModel(new StickerPackListModel(this)),
      m_blockedUsersModel(new BlockedUserListModel(this)),
      m_noStories(new NoStoriesModel(this))
{
    // The address is passed as a function and not as a value, so it is looked up when needed and
    // not fixed at construction.
    m_realtime = new RealtimeClient([] { return QUrl(apiBaseUrl()); },
        [api = QPointer<ChatApiClient>(m_chatApi)](QString path, QJsonObject body, QString token) {
            return callChatApi(api, std::move(path), std::move(body), std::move(token));
        },
        this);
    m_repository = std::make_unique<ConversationRepository>(m_chatApi);
    m_reactions = std::make_unique<ReactionService>(m_chatApi);
    m_desktopSink = std::make_unique<DesktopNotificationSink>();
    m_notifications = m_desktopSink.get();
    // Held as a function so that the clock can be replaced; pollTick() reads the second of the
    // minute through it.
    m_wallClockSecond = [] { return QTime::currentTime().second(); };
    m_filteredModel->setSourceModel(m_conversationModel);
    MediaDeviceState::Workspace devices;
    // The device state gets callbacks instead of values, so it sees a recorder or an app id that
    // is set later.
    devices.mounted = [this] { return isMounted(); };
    devices.showError = [this](const QString &text) {
        m_statusText = text;
        rebuild();
    };
    devices.recorder = [this] { return voiceNoteRecorder(); };
    devices.appId = [this] { return m_appSettings.agoraAppId; };
    m_mediaDevices = new MediaDeviceState(devices, this);

    m_refreshDebounce.setSingleShot(true);
    connect(&m_refreshDebounce, &QTimer::timeout, this, [this] {
        // The timer may fire after the workspace has closed.
        if (!isMounted())
            return;
        // One refresh at a time; the running one is followed by one more.
        if (m_refreshing)
            m_refreshDirty = true;
        else
            start(refresh(), "refresh");
    });
    connect(&m_pollTimer, &QTimer::timeout, this, &HomeShellState::pollTick);
    // The baseline for the first rebuild(). It is taken last, so what the constructor has set up
    // is not announced as a change.
    m_announced = current();
}

HomeShellState::~HomeShellState()
{
    dispose();
}

void HomeShellState::setNotificationSink(ChatNotificationSink *sink)
{
    // Null returns to the built-in desktop sink, which stays owned here throughout. A sink passed
    // in is not owned and must stay alive while it is set. It should be set before initialize(),
    // which is where the sink gets its name and callback.
    m_notifications = sink ? sink : m_desktopSink.get();
}

void HomeShellState::start(QCoro::Task<void> task, const char *label)
{
    startDetached(std::move(task), QString::fromLatin1(label));
}

// ---- life cycle and session -------------------------------------------------

void HomeShellState::initialize()
{
    if (m_initialized || m_disposed)
        return;
    m_initialized = true;

    // The cast gives null under a plain QCoreApplication. The state then receives no foreground
    // changes.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, &HomeShellState::onApplicationStateChanged);
    }
    // The token this workspace belongs to. sessionChanged() compares with it to tell another
    // account from a mere profile change.
    m_tokenSnapshot = sessionToken();

    m_chatApi->setRealtimeRelay(m_realtime);
    // Connected before the socket is opened, so no early event is missed.
    connect(m_realtime, &RealtimeClient::realtimeEvent, this, &HomeShellState::onRealtimeEvent);
    m_realtime->connect(m_tokenSnapshot);

    start(loadCapabilities(), "loadCapabilities");

    start(loadConversations(false), "loadConversations");
    start(loadStories(false), "loadStories");
    start(loadReactionTypes(), "loadReactionTypes");
    start(loadStickerPacks(), "loadStickerPacks");

    // The sink may call back after this object is gone; the weak pointer then turns the click into
    // nothing.
    m_notifications->initialize(m_appSettings.appName, [self = QPointer<HomeShellState>(this)](const QString &id) {
        if (self)
            self->openConversationById(id);
    });
    restartPollTimer();
}

void HomeShellState::dispose()
{
    if (m_disposed)
        return;
    // Set first: showNotice() and onApplicationStateChanged() test it, and it makes a second call,
    // such as the destructor's, end above.
    m_disposed = true;
    // At program exit the application object may already be gone.
    if (auto *app = QCoreApplication::instance())
        disconnect(app, nullptr, this, nullptr);
    m_realtime->dispose();
    disconnect(m_realtime, &RealtimeClient::realtimeEvent, this, &HomeShellState::onRealtimeEvent);
    m_refreshDebounce.stop();
    m_pollTimer.stop();
    // Also ends a recording in progress, so the microphone is not held after the workspace closes.
    stopVoiceRecording();
}

QString HomeShellState::sessionToken() const
{
    return m_session ? m_session->sessionToken() : QString();
}

QString HomeShellState::currentUserId() const
{
    return m_session ? m_session->currentUserId() : QString();
}

QString HomeShellState::currentUserName() const
{
    // The placeholder stands for a signed-out member. A signed-in one gets the session's name,
    // even when it is empty.
    if (!m_session || m_session->sessionToken().isEmpty())
        return QStringLiteral("You");
    return m_session->currentUserName();
}

QString HomeShellState::currentUserPicture() const
{
    return m_session ? m_session->currentUserPicture() : QString();
}

void HomeShellState::sessionChanged()
{
    if (!isMounted())
        return;
    // Signed out: the workspace ends here. It never resets itself for no
    // session, which would only send requests that cannot succeed.
    if (sessionToken().isEmpty()) {
        // Final: initialize() does nothing on a disposed state, so the next sign-in needs a new
        // one.
        dispose();
        return;
    }
    if (m_tokenSnapshot != sessionToken())
        resetForSession();
    else
        rebuild(); // the member's name or picture may have changed
}

void HomeShellState::resetForSession()
{
    if (!isMounted())
        return;
    // Updated before anything else, so a further notice about the same token does not reset a
    // second time.
    m_tokenSnapshot = sessionToken();
    m_realtime->connect(m_tokenSnapshot);

    m_capabilities = AppCapabilities();
    m_replyTarget.reset();
    start(loadCapabilities(), "loadCapabilities");

    // Stopped before the fields are cleared and started again at the end, so no refresh of the
    // earlier session fires in between.
    m_pollTimer.stop();
    m_refreshDebounce.stop();
    // A recording of the earlier account never reaches the new one.
    stopVoiceRecording();
    m_searchQuery.clear();
    m_editTarget.reset();
    m_composerConversationId.clear();
    m_composerUserId.clear();
    clearComposer();
    // Opens of the earlier session are stale.
    ++m_openGeneration;

    m_section = int(WorkspaceSection::chats);
    m_conversationFilter = 0;
    m_filteredModel->setFilter(0);
    m_infoPanelOpen = true;
    m_listRequested = false;
    // Already true when the rebuild below runs, so the views can show a loading list and not an
    // empty one. It also keeps refresh() out.
    m_loadingConversations = true;
    m_openingConversation = false;
    // These flags also act as locks. A step of the earlier session returns on a stale guard
    // without clearing its own, so one left set here would block the same action for the new
    // account.
    m_loadingMoreConversations = false;
    m_loadingMoreContacts = false;
    m_loadingOlderMessages = false;
    m_sending = false;
    m_uploading = false;
    m_recording = false;
    m_pinning = false;
    m_archiving = false;
    m_deletingConversation = false;
    m_loadingReactionTypes = false;
    m_refreshing = false;
    m_refreshDirty = false;
    m_loadingSharedMedia = false;
    m_loadingSharedMediaPage = false;
    m_loadingStickers = false;
    m_statusText.reset();
    m_listError.reset();
    m_recordingDurationMs = 0;
    // Also releases the locks for blocking, unblocking and reporting.
    m_neighbours = NeighbourState();
    // Blocked-list loads still under way no longer match the counter, so their rows cannot reach
    // the emptied model.
    ++m_blockedUsersGeneration;
    m_blockedUsersModel->sync({});
    emit safetyChanged();
    if (m_storyStrip)
        m_storyStrip->reset();
    // Message ids of the earlier account must not decide what is announced for this one. The first
    // load fills both records again.
    m_lastMessageIds.clear();
    m_notifiedMessageIds.clear();
    setConversations({});
    setContacts({});
    setCallHistory({});
    setOpenThread(std::nullopt);
    m_sharedMedia.reset();
    m_openConversationId.reset();
    m_openUserId.reset();
    m_contactsNextOffset.reset();
    m_contactsHasMore = false;
    m_conversationsNextOffset.reset();
    m_conversationsHasMore = false;
    m_olderMessagesOffset.reset();
    m_olderMessagesHasMore = false;
    m_changeCursor = 0;
    m_sharedMediaError.reset();
    m_stickersError.reset();
    // One rebuild after all the fields are set, so its signals show the emptied state and not a
    // half-cleared one.
    rebuild();

    start(loadConversations(false), "loadConversations");
    start(loadStories(false), "loadStories");
    start(loadReactionTypes(), "loadReactionTypes");
    start(loadStickerPacks(), "loadStickerPacks");
    restartPollTimer();
    // Comes last, when the new loads have begun and the fields are consistent.
    emit sessionReset();
}

QCoro::Task<void> HomeShellState::reloadWorkspace()
{
    // After an account switch the workspace has usually reset itself already
    // on the controller's notice; a second reset would only load it all twice.
    if (m_tokenSnapshot != sessionToken())
        resetForSession();
    // Makes the function a coroutine although it waits for nothing. The loads that a reset starts
    // go on after it has completed.
    co_return;
}

void HomeShellState::setAppSettings(const AppSettings &settings)
{
    // The old values are kept for comparison, so only the parts whose settings changed are set up
    // again.
    const AppSettings previous = m_appSettings;
    m_appSettings = settings;
    if (!isMounted())
        return;
    if (previous.appName != settings.appName) {
        m_notifications->initialize(settings.appName, [self = QPointer<HomeShellState>(this)](const QString &id) {
            if (self)
                self->openConversationById(id);
        });
    }
    if (previous.chatPollingEnabled != settings.chatPollingEnabled
        || previous.chatPollingIntervalSeconds != settings.chatPollingIntervalSeconds) {
        restartPollTimer();
    }
}

void HomeShellState::setLanguage(const QString &languageCode)
{
    // Compared before the assignment, so setting the same language again reloads nothing.
    const bool changed = languageCode != m_languageCode;
    m_languageCode = languageCode;
    rebuild(); // the labels' fallback texts
    if (changed && isMounted())
        start(loadCapabilities(), "loadCapabilities");
}

void HomeShellState::onApplicationStateChanged(Qt::ApplicationState state)
{
    if (m_disposed)
        return;
    // Only an active application counts as foreground. A visible window without focus is inactive
    // in Qt, so messages arriving then can be announced.
    m_appInForeground = state == Qt::ApplicationActive;
    m_realtime->setForeground(m_appInForeground);
}

// ---- realtime, refresh and polling ------------------------------------------

bool HomeShellState::isCallRealtimeEvent(const RealtimeEvent &event)
{
    // Either sign is enough: the event's name or the type in its payload.
    return event.name().startsWith(QLatin1String("event_server_call_"))
        || JsonRead::text(event.payload(), u"type") == QLatin1String("call");
}

QString HomeShellState::eventConversationId(const QJsonObject &payload)
{
    // The id is looked for in three places, the most direct first. scope_id counts only for
    // messages, so {"type": "message", "scope_id": 12} gives 12, while another type goes on to the
    // nested conversation object. Without any of them the result is empty and the event belongs to
    // no known conversation.
    if (JsonRead::isPresent(payload.value(QLatin1String("conversation_id"))))
        return JsonRead::idText(payload, u"conversation_id");
    if (JsonRead::text(payload, u"type") == QLatin1String("message")
        && JsonRead::isPresent(payload.value(QLatin1String("scope_id")))) {
        return JsonRead::idText(payload, u"scope_id");
    }
    const QJsonValue conversation = payload.value(QLatin1String("conversation"));
    if (conversation.isObject())
        return JsonRead::idText(conversation.toObject(), u"conversation_id");
    return QString();
}

QString HomeShellState::eventMessageId(const QJsonObject &payload)
{
    // entity_id is read only when message_id is absent.
    if (JsonRead::isPresent(payload.value(QLatin1String("message_id"))))
        return JsonRead::idText(payload, u"message_id");
    return JsonRead::idText(payload, u"entity_id");
}

void HomeShellState::onRealtimeEvent(const RealtimeEvent &event)
{
    if (!isMounted() || sessionToken().isEmpty())
        return;
    // No return follows: a call event also goes through the steps below and arms the refresh.
    if (isCallRealtimeEvent(event))
        start(checkIncomingCall(), "checkIncomingCall");

    const QJsonObject &payload = event.payload();
    const QString &name = event.name();
    const QString conversationId = eventConversationId(payload);
    const bool ofOpenConversation = m_openConversationId && conversationId == *m_openConversationId;

    // Typing and seen events carry all they change, so they return before the refresh is armed and
    // cost no request. For a conversation that is not open they fall through and lead to a
    // refresh.
    if (ofOpenConversation && m_openThread) {
        if (name == QLatin1String("event_server_typing")) {
            setOpenThread(m_openThread->copyWith({.typingNameList = JsonRead::text(payload, u"typing_name_list")}));
            rebuild();
            return;
        }
        if (name == QLatin1String("event_server_seen")) {
            setOpenThread(m_openThread->copyWith({.seenNameList = JsonRead::text(payload, u"seen_name_list")}));
            rebuild();
            return;
        }
        if (name.contains(QLatin1String("pinned")) || name.contains(QLatin1String("conversation_updated")))
            start(openConversation(conversationId, m_openUserId, true), "openConversation");
    }

    const QString messageId = eventMessageId(payload);
    if (ofOpenConversation && !messageId.isEmpty()) {
        // A deletion needs only the id and is applied at once; a reaction needs the message
        // fetched again, because the new content is taken from the server.
        if (name == QLatin1String("event_server_message_deleted")
            || JsonRead::text(payload, u"action") == QLatin1String("deleted_for_everyone")) {
            removeMessage(messageId);
        } else if (name == QLatin1String("event_server_message_reacted") || name == QLatin1String("tessaryn_event")) {
            start(refetchMessage(conversationId, messageId), "refetchMessage");
        }
    }
    armRefresh();
}

void HomeShellState::armRefresh()
{
    // Replaced, never stacked: a burst ends in one refresh after its last event.
    m_refreshDebounce.start(m_durations.refreshDebounceMs);
}

QCoro::Task<void> HomeShellState::refetchMessage(QString conversationId, QString messageId)
{
    const Guard g = guard();
    try {
        const std::optional<ChatMessage> message = co_await m_chatApi->fetchMessage(g.token, conversationId, messageId);
        // The member may have moved to another conversation during the request, and its thread
        // must not receive this message.
        if (g.stale() || !m_openConversationId || *m_openConversationId != conversationId || !message)
            co_return;
        replaceMessage(*message);
    } catch (...) {
        // The next refresh brings the message anyway.
    }
}

void HomeShellState::startRefresh()
{
    start(refresh(), "refresh");
}

QCoro::Task<void> HomeShellState::refresh()
{
    // Skipped during a full load, which starts a refresh of its own when it ends, and while
    // another refresh runs.
    if (!isMounted() || sessionToken().isEmpty() || m_loadingConversations || m_refreshing)
        co_return;
    const Guard g = guard();
    // No wait lies between the check above and this line, so two refreshes cannot both pass.
    m_refreshing = true;
    ++m_refreshRuns;
    try {
        const QList<ConversationSummary> list = co_await fetchConversations(true);
        if (!g.stale()) {
            // Reads the fetched list, so it also works when fetchConversations() gave back the
            // held rows after a search change: their last ids match the records and nothing is
            // announced. The notes are shown after the rebuild, when the lists are already up to
            // date.
            const QList<MessageNotification> notes = collectConversationNotifications(list);
            setConversations(list);
            rebuild();
            showNotifications(notes);
            // A copy, because the member may open another conversation during the waits below.
            const QString id = m_openConversationId.value_or(QString()).trimmed();
            if (!id.isEmpty() && m_section != int(WorkspaceSection::calls) && m_openThread) {
                // Caught separately, so a failed pull of changes does not skip the newest messages
                // or the call check.
                try {
                    co_await pullMessageChanges(id);
                } catch (...) {
                    // The newest messages below catch up.
                }
                if (!g.stale())
                    co_await reloadLatestMessages(id);
            }
            if (!g.stale())
                co_await checkIncomingCall();
        }
    } catch (...) {
        // A failed refresh shows nothing; the next event or tick tries again.
    }
    // The pointer is tested first, because the state may have been destroyed during a wait. The
    // token test keeps a refresh of an earlier session from clearing the flag of one the new
    // session has started.
    if (g.self && g.self->sessionToken() == g.token) {
        g.self->m_refreshing = false;
        g.self->rebuild();
        // Events that came meanwhile may have changed what it read.
        if (std::exchange(g.self->m_refreshDirty, false) && g.self->isMounted())
            g.self->armRefresh();
    }
}

void HomeShellState::restartPollTimer()
{
    m_pollTimer.stop();
    if (!isMounted() || !m_appSettings.chatPollingEnabled)
        return;
    // An unset or negative interval falls back: 0 and -5 both poll every 3 seconds.
    int seconds = m_appSettings.chatPollingIntervalSeconds;
    if (seconds < 1)
        seconds = 3;
    // Kept in seconds for pollTick(), which compares it with the clock.
    m_pollIntervalSeconds = seconds;
    // A server value beyond what a timer counts polls as rarely as it can.
    const qint64 ms = qint64(seconds) * m_durations.pollSecondMs;
    // Multiplied in 64 bits and then capped. At 1000 ms per second, 3,000,000 seconds would be
    // 3,000,000,000 ms, more than the 2,147,483,647 an int holds.
    m_pollTimer.start(int(std::min<qint64>(ms, std::numeric_limits<int>::max())));
}

// With an interval of 3 and a live socket, a tick passes only in seconds 0 to 2 and 30 to 32 of
// the minute, which ticks 3 seconds apart hit about once per half minute. From an interval of 30
// on, the remainder is never large enough to skip one.
void HomeShellState::pollTick()
{
    if (!isMounted())
        return;
    // While the socket is live, polling only backs it up about twice a minute.
    if (m_realtime->readyToEmit() && m_wallClockSecond() % 30 >= m_pollIntervalSeconds)
        return;
    start(refresh(), "refresh");
}

QCoro::Task<void> HomeShellState::loadCapabilities()
{
    const Guard g = guard();
    if (g.token.isEmpty())
        co_return;
    try {
        const QJsonObject answer = co_await m_chatApi->request(QStringLiteral("/app/capabilities"), g.token);
        if (g.stale())
            co_return;
        // Replaces the whole set, so a capability missing from the new answer does not live on
        // from the old one.
        m_capabilities = AppCapabilities::fromAnswer(answer);
        rebuild();
    } catch (...) {
        // The capabilities in force stay.
    }
}

// ---- composer ---------------------------------------------------------------

void HomeShellState::setComposerText(const QString &text)
{
    // Stops the echo when a text field writes back the text it has just received.
    if (text == m_composerText)
        return;
    m_composerText = text;
    emit composerTextChanged();
    if (isMounted())
        m_realtime->onComposerTextChanged(text);
}

void HomeShellState::setReplyTarget(std::optional<ChatMessage> message)
{
    m_replyTarget = std::move(message);
    rebuild();
}

void HomeShellState::setEditTarget(std::optional<ChatMessage> message)
{
    m_editTarget = std::move(message);
    rebuild();
}

// ---- view state ---------------------------------------------------------------

void HomeShellState::setSection(int section)
{
    if (section == m_section)
        return;
    m_section = section;
    rebuild();
}

void HomeShellState::setConversationFilter(int filter)
{
    if (filter == m_conversationFilter)
        return;
    m_conversationFilter = filter;
    // The model is filtered before the rebuild, so handlers of the signal already see the matching
    // rows.
    m_filteredModel->setFilter(filter);
    rebuild();
}

void HomeShellState::setListRequested(bool requested)
{
    if (requested == m_listRequested)
        return;
    m_listRequested = requested;
    rebuild();
}

void HomeShellState::setInfoPanelOpen(bool open)
{
    if (open == m_infoPanelOpen)
        return;
    m_infoPanelOpen = open;
    rebuild();
}

void HomeShellState::setDoNotDisturb(bool on)
{
    if (on == m_doNotDisturb)
        return;
    m_doNotDisturb = on;
    rebuild();
}

void HomeShellState::showNotice(const QString &text, int durationMs, std::optional<NoticeAction> action)
{
    // A step that ends after the workspace closed has nobody to tell.
    if (m_disposed)
        return;
    // The text is kept in the state too, so it is shown even when no presenter is set.
    m_statusText = text;
    rebuild();
    if (m_noticePresenter)
        m_noticePresenter->showNotice(text, durationMs, std::move(action));
}

// ---- change notification ------------------------------------------------------

HomeShellState::Announced HomeShellState::current() const
{
    // A field is announced only if it belongs to one of these groups; a new one that views depend
    // on must be added here. The open thread is represented by m_threadRevision, which spares
    // comparing its messages.
    Announced now;
    now.view
        = ViewGroup{m_section, m_conversationFilter, m_listRequested, m_infoPanelOpen, m_doNotDisturb, m_statusText};
    now.lists = ListsGroup{m_loadingConversations, m_loadingMoreConversations, m_loadingMoreContacts,
        m_conversationsHasMore, m_contactsHasMore, m_refreshing, m_listError, m_searchQuery, m_unreadCount};
    now.conversation = ConversationGroup{m_openingConversation, m_loadingOlderMessages, m_olderMessagesHasMore,
        m_openConversationId, m_openUserId, m_threadRevision, m_loadingSharedMedia, m_sharedMediaError, m_pinning,
        m_archiving, m_deletingConversation, m_neighbours.callStarting, m_loadingSharedMediaPage};
    now.composer = ComposerGroup{m_replyTarget, m_editTarget, m_sending, m_uploading};
    now.recording = RecordingGroup{m_recording, recordingSeconds()};
    now.capabilities = CapabilitiesGroup{m_capabilities, actionGates(), m_languageCode};
    now.user = UserGroup{currentUserId(), currentUserName(), currentUserPicture()};
    now.stickers = StickersGroup{m_loadingStickers, m_stickersError};
    return now;
}

void HomeShellState::rebuild()
{
    // Everything is compared before anything is emitted: a handler may change
    // the state again, and its own rebuild then compares with this one.
    Announced now = current();
    const Announced before = std::exchange(m_announced, now);
    // All differences are settled in locals first, because a handler's own rebuild() replaces
    // m_announced while the signals below are still going out.
    const bool view = !(now.view == before.view);
    const bool lists = !(now.lists == before.lists);
    const bool conversation = !(now.conversation == before.conversation);
    const bool composer = !(now.composer == before.composer);
    const bool recording = !(now.recording == before.recording);
    const bool capabilities = !(now.capabilities == before.capabilities);
    const bool user = !(now.user == before.user);
    const bool stickers = !(now.stickers == before.stickers);
    if (view)
        emit viewChanged();
    if (lists)
        emit listsChanged();
    if (conversation)
        emit conversationChanged();
    if (composer)
        emit composerChanged();
    if (recording)
        emit recordingChanged();
    if (capabilities)
        emit capabilitiesChanged();
    if (user)
        emit userChanged();
    if (stickers)
        emit stickersChanged();
}

// ---- model fields -------------------------------------------------------------

void HomeShellState::setConversations(QList<ConversationSummary> conversations)
{
    // A conversation is listed once, whatever form its id came in ("7", 7,
    // " 7") and however pages overlapped: the first row, the newest, stays.
    QSet<QString> listed;
    conversations.removeIf([&listed](const ConversationSummary &conversation) {
        const QString id = conversation.conversationId().trimmed();
        // Rows without an id cannot be told apart, so none of them is dropped as a duplicate.
        if (id.isEmpty())
            return false;
        if (listed.contains(id))
            return true;
        listed.insert(id);
        return false;
    });
    m_conversations = std::move(conversations);
    m_conversationModel->sync(m_conversations);
    // Counts conversations with something unread, not messages, and only among the rows loaded so
    // far.
    m_unreadCount = int(std::count_if(m_conversations.cbegin(), m_conversations.cend(),
        [](const ConversationSummary &conversation) { return !conversation.seen(); }));
}

void HomeShellState::setContacts(QList<ChatContact> contacts)
{
    m_contacts = std::move(contacts);
    m_contactModel->sync(m_contacts);
}

void HomeShellState::setCallHistory(QList<ChatCallHistoryEntry> entries)
{
    m_callHistory = std::move(entries);
    m_callHistoryModel->sync(m_callHistory);
}

void HomeShellState::setOpenThread(std::optional<ConversationThread> thread)
{
    m_openThread = std::move(thread);
    // Raised on every call, so the next rebuild() signals the conversation even when only a typing
    // name changed.
    ++m_threadRevision;
    const QList<ChatMessage> messages = m_openThread ? m_openThread->messages() : QList<ChatMessage>();
    // Lists that share one storage are the same list. A typing or seen update keeps the messages,
    // so the model is left alone and its rows are not set again.
    if (!messages.isSharedWith(m_messageModel->values()))
        m_messageModel->setMessages(messages);
}

// Changes the rows through the model and then gives the thread the resulting list, so the two stay
// the same. Without an open thread it returns false and does not call the change. The caller must
// call rebuild().
bool HomeShellState::changeMessages(const std::function<bool(MessageListModel &)> &change, ThreadFollows follows)
{
    if (!m_openThread)
        return false;
    // The thread lets go of the list, so the model changes its one copy in place.
    m_openThread = m_openThread->copyWith({.messages = QList<ChatMessage>()});
    const bool changed = change(*m_messageModel);
    const QList<ChatMessage> &messages = m_messageModel->values();
    ConversationThread::Changes shown;
    shown.messages = messages;
    // The count follows the list only when asked for; otherwise the thread keeps the number it
    // had, which need not match the rows loaded.
    if (follows != ThreadFollows::nothing)
        shown.messagesCount = messages.size();
    if (follows == ThreadFollows::countAndTimes) {
        // When the last message is gone, the thread keeps its earlier times, since there is no
        // message left to take them from.
        shown.time = messages.isEmpty() ? m_openThread->time() : messages.last().time();
        shown.timeAgo = messages.isEmpty() ? m_openThread->timeAgo() : messages.last().timeAgo();
    }
    m_openThread = m_openThread->copyWith(shown);
    ++m_threadRevision;
    return changed;
}

// ---- neighbouring subsystems ----------------------------------------------------

QCoro::Task<void> HomeShellState::checkIncomingCall()
{
    // No check is made while the call screen is shown, or when no check has been set.
    if (m_neighbours.callScreenShown || sessionToken().isEmpty() || !m_incomingCallCheck)
        co_return;
    co_await m_incomingCallCheck();
}

QCoro::Task<void> HomeShellState::loadStories(bool silent)
{
    // Without a stories subsystem this completes at once, so callers need not test for one.
    if (!m_storyStrip)
        co_return;
    co_await m_storyStrip->load(silent);
}

QCoro::Task<void> HomeShellState::loadMediaDevices()
{
    co_await m_mediaDevices->load();
}

void HomeShellState::stopVoiceRecording()
{
    // A running capture is dropped with its file; nothing is sent.
    m_voiceTicker.stop();
    // Also called when nothing is being recorded, on reset and on dispose; then only the fields
    // are cleared.
    if (m_recording) {
        // A recorder that was set from outside comes before the built-in one, and either may be
        // missing.
        if (VoiceNoteRecorder *recorder = m_voiceRecorder ? m_voiceRecorder : m_desktopRecorder.get())
            recorder->dispose();
    }
    m_voiceTarget.reset();
    m_recording = false;
    m_recordingDurationMs = 0;
}
