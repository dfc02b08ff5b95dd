#pragma once

#include "chat/api/ChatApiClient.h"
#include "chat/model/AppCapabilities.h"
#include "chat/model/ChatCallHistoryEntry.h"
#include "chat/model/ChatContact.h"
#include "chat/model/ChatMessage.h"
#include "chat/model/ChatPages.h"
#include "chat/model/ConversationSummary.h"
#include "chat/model/ConversationThread.h"
#include "chat/model/MessageChanges.h"
#include "chat/model/ReactionType.h"
#include "chat/model/SendMessageResult.h"
#include "chat/model/SharedMedia.h"
#include "chat/model/Stickers.h"
#include "chat/realtime/RealtimeEvent.h"
#include "chat/state/BlockedUserListModel.h"
#include "chat/state/CallHistoryListModel.h"
#include "chat/state/ChatNotificationSink.h"
#include "chat/state/ContactListModel.h"
#include "chat/state/ConversationActionGates.h"
#include "chat/state/ConversationListModel.h"
#include "chat/state/HomeShellDialogs.h"
#include "chat/state/MediaDeviceState.h"
#include "chat/state/MessageListModel.h"
#include "chat/state/StickerListModel.h"
#include "chat/state/StoryStripSource.h"
#include "chat/state/WorkspaceSession.h"
#include "chat/voice/VoiceNoteRecorder.h"
#include "core/AppSettings.h"
#include "core/DesktopPermissions.h"
#include "core/NoticePresenter.h"
#include "core/SystemAccessActions.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class ConversationRepository;
class ReactionService;
class RealtimeClient;

// Every duration of the workspace state, in one place so tests can shorten them.
struct HomeShellDurations
{
    int refreshDebounceMs = 120; // after the last realtime event
    int pollSecondMs = 1000; // one second of the polling interval
    int voiceTickMs = 1000; // the voice-note ticker
};

// One new-message notification to show.
struct MessageNotification
{
    QString conversationId;
    QString messageId;
    QString title;
    QString body;

    bool operator==(const MessageNotification &) const = default;
};

// The state of the signed-in workspace: the chat service client, the realtime
// connection, the chat data the window shows (conversations, contacts, call
// history, the open conversation and its paging, the composer's text, reply
// and edit targets), every busy flag and every chat timer. It lives exactly
// as long as the workspace is shown.
//
// Each asynchronous step captures the session token (and, where it matters,
// the open conversation or a generation number) when it starts, and after
// every wait drops its result silently when the state is gone or disposed,
// the token changed, or the conversation moved on. Coroutines that nobody
// awaits run through startDetached, which logs what escapes them.
//
// Sections of this class: life cycle and session; realtime, refresh and
// polling; lists; the open conversation; notifications; the composer and the
// list edits shared with the message actions; the neighbouring subsystems'
// entry points.
class HomeShellState : public QObject, public NoticePresenter
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The workspace state is made by the program.")

    // View state.
    Q_PROPERTY(int section READ section WRITE setSection NOTIFY viewChanged)
    Q_PROPERTY(int conversationFilter READ conversationFilter WRITE setConversationFilter NOTIFY viewChanged)
    Q_PROPERTY(bool listRequested READ listRequested WRITE setListRequested NOTIFY viewChanged)
    Q_PROPERTY(bool infoPanelOpen READ infoPanelOpen WRITE setInfoPanelOpen NOTIFY viewChanged)
    Q_PROPERTY(bool doNotDisturb READ doNotDisturb WRITE setDoNotDisturb NOTIFY viewChanged)
    Q_PROPERTY(QString statusText READ statusTextValue NOTIFY viewChanged)
    // Chat state.
    Q_PROPERTY(ConversationListModel *conversations READ conversationModel CONSTANT)
    Q_PROPERTY(ConversationFilterModel *filteredConversations READ filteredConversationModel CONSTANT)
    Q_PROPERTY(ContactListModel *contacts READ contactModel CONSTANT)
    Q_PROPERTY(MessageListModel *messages READ messageModel CONSTANT)
    Q_PROPERTY(CallHistoryListModel *callHistory READ callHistoryModel CONSTANT)
    Q_PROPERTY(BlockedUserListModel *blockedUsers READ blockedUsersModel CONSTANT)
    Q_PROPERTY(bool blockedUsersLoading READ blockedUsersLoading NOTIFY safetyChanged)
    Q_PROPERTY(bool blockedUsersLoadingMore READ blockedUsersLoadingMore NOTIFY safetyChanged)
    Q_PROPERTY(bool blockedUsersHasMore READ blockedUsersHasMore NOTIFY safetyChanged)
    Q_PROPERTY(QString blockedUsersError READ blockedUsersErrorText NOTIFY safetyChanged)
    Q_PROPERTY(QString unblockingUserId READ unblockingUserIdText NOTIFY safetyChanged)
    Q_PROPERTY(bool blockActionBusy READ blockActionBusy NOTIFY safetyChanged)
    Q_PROPERTY(bool reportActionBusy READ reportActionBusy NOTIFY safetyChanged)
    Q_PROPERTY(bool loadingConversations READ loadingConversations NOTIFY listsChanged)
    Q_PROPERTY(bool openingConversation READ openingConversation NOTIFY conversationChanged)
    Q_PROPERTY(bool loadingMoreConversations READ loadingMoreConversations NOTIFY listsChanged)
    Q_PROPERTY(bool loadingMoreContacts READ loadingMoreContacts NOTIFY listsChanged)
    Q_PROPERTY(bool loadingOlderMessages READ loadingOlderMessages NOTIFY conversationChanged)
    Q_PROPERTY(bool conversationsHasMore READ conversationsHasMore NOTIFY listsChanged)
    Q_PROPERTY(bool contactsHasMore READ contactsHasMore NOTIFY listsChanged)
    Q_PROPERTY(bool olderMessagesHasMore READ olderMessagesHasMore NOTIFY conversationChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY composerChanged)
    Q_PROPERTY(bool uploading READ uploading NOTIFY composerChanged)
    Q_PROPERTY(bool recording READ recording NOTIFY recordingChanged)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY listsChanged)
    Q_PROPERTY(QString listError READ listErrorValue NOTIFY listsChanged)
    Q_PROPERTY(QString searchQuery READ searchQuery NOTIFY listsChanged)
    Q_PROPERTY(QString openConversationId READ openConversationIdValue NOTIFY conversationChanged)
    Q_PROPERTY(QString openUserId READ openUserIdValue NOTIFY conversationChanged)
    Q_PROPERTY(bool hasOpenThread READ hasOpenThread NOTIFY conversationChanged)
    Q_PROPERTY(ConversationThread openThread READ openThreadValue NOTIFY conversationChanged)
    Q_PROPERTY(bool loadingSharedMedia READ loadingSharedMedia NOTIFY conversationChanged)
    Q_PROPERTY(QString sharedMediaError READ sharedMediaErrorValue NOTIFY conversationChanged)
    Q_PROPERTY(bool loadingSharedMediaPage READ loadingSharedMediaPage NOTIFY conversationChanged)
    Q_PROPERTY(AppCapabilities capabilities READ capabilities NOTIFY capabilitiesChanged)
    // The view side of the chat state: the rail's unread count, the sidebar's
    // highlighted entry, the pane's action labels and gates.
    Q_PROPERTY(int unreadCount READ unreadCount NOTIFY listsChanged)
    Q_PROPERTY(QString selectedEntryKey READ selectedEntryKey NOTIFY conversationChanged)
    Q_PROPERTY(QVariantMap actionLabels READ actionLabels NOTIFY capabilitiesChanged)
    Q_PROPERTY(ConversationActionGates actionGates READ actionGates NOTIFY capabilitiesChanged)
    // The signed-in member.
    Q_PROPERTY(QString currentUserId READ currentUserId NOTIFY userChanged)
    Q_PROPERTY(QString currentUserName READ currentUserName NOTIFY userChanged)
    Q_PROPERTY(QString currentUserPicture READ currentUserPicture NOTIFY userChanged)
    // The stories strip (empty and idle until the stories subsystem is set).
    Q_PROPERTY(QAbstractItemModel *stories READ storyModel NOTIFY storiesChanged)
    Q_PROPERTY(bool storiesAvailable READ storiesAvailable NOTIFY storiesChanged)
    Q_PROPERTY(bool storiesLoading READ storiesLoading NOTIFY storiesChanged)
    Q_PROPERTY(QString storiesError READ storiesErrorValue NOTIFY storiesChanged)
    Q_PROPERTY(bool hasMyStory READ hasMyStory NOTIFY storiesChanged)
    // Calls can be started (the calls subsystem is set); call buttons show
    // disabled until then.
    Q_PROPERTY(bool callsAvailable READ callsAvailable NOTIFY hooksChanged)
    // The user-safety subsystem's actions on the open conversation's peer;
    // the contact panel's controls show disabled until they are set.
    Q_PROPERTY(bool profileActionAvailable READ profileActionAvailable NOTIFY hooksChanged)
    Q_PROPERTY(bool reportActionAvailable READ reportActionAvailable NOTIFY hooksChanged)
    Q_PROPERTY(bool blockActionAvailable READ blockActionAvailable NOTIFY hooksChanged)
    // Composer.
    Q_PROPERTY(QString composerText READ composerText WRITE setComposerText NOTIFY composerTextChanged)
    Q_PROPERTY(bool hasReplyTarget READ hasReplyTarget NOTIFY composerChanged)
    Q_PROPERTY(ChatMessage replyTarget READ replyTargetValue NOTIFY composerChanged)
    Q_PROPERTY(bool hasEditTarget READ hasEditTarget NOTIFY composerChanged)
    Q_PROPERTY(ChatMessage editTarget READ editTargetValue NOTIFY composerChanged)
    // Sending, voice notes and actions.
    Q_PROPERTY(bool pinning READ pinning NOTIFY conversationChanged)
    Q_PROPERTY(bool archiving READ archiving NOTIFY conversationChanged)
    Q_PROPERTY(bool deletingConversation READ deletingConversation NOTIFY conversationChanged)
    Q_PROPERTY(int recordingSeconds READ recordingSeconds NOTIFY recordingChanged)
    Q_PROPERTY(bool callStarting READ callStarting NOTIFY conversationChanged)
    // The sticker catalog (the composer's panel).
    Q_PROPERTY(StickerListModel *stickerItems READ stickerModel CONSTANT)
    Q_PROPERTY(StickerPackListModel *stickerPacks READ stickerPackModel CONSTANT)
    Q_PROPERTY(bool loadingStickers READ loadingStickers NOTIFY stickersChanged)
    Q_PROPERTY(QString stickersError READ stickersErrorValue NOTIFY stickersChanged)
    // Media devices (their own notifications).
    Q_PROPERTY(MediaDeviceState *mediaDevices READ mediaDevices CONSTANT)

public:
    enum class WorkspaceSection { chats, calls, contacts, settings, helpSupport };
    Q_ENUM(WorkspaceSection)

    static inline const QString missingSessionText = QStringLiteral("Missing session token. Please sign in again.");
    static constexpr int sharedMediaOverviewLimit = 120;
    static constexpr int sharedMediaPageLimit = 72;
    static constexpr int changeFeedPassLimit = 8;

    // The session is not owned and must outlive the state.
    explicit HomeShellState(WorkspaceSession *session, QObject *parent = nullptr);
    ~HomeShellState() override;

    // ---- configuration (before initialize) -------------------------------
    void setDurations(const HomeShellDurations &durations) { m_durations = durations; }
    const HomeShellDurations &durations() const { return m_durations; }
    // The sink is not owned; nullptr goes back to the desktop's notifications.
    void setNotificationSink(ChatNotificationSink *sink);
    void setNoticePresenter(NoticePresenter *presenter) { m_noticePresenter = presenter; }
    // The local wall-clock second (0-59) that the polling rule reads.
    void setWallClockSecond(std::function<int()> clock) { m_wallClockSecond = std::move(clock); }
    // The calls subsystem's check for a new incoming call; it completes only
    // after a call screen it presents has closed. Unset: nothing to check.
    void setIncomingCallCheck(std::function<QCoro::Task<void>()> check) { m_incomingCallCheck = std::move(check); }
    // The stories subsystem's strip; not owned. Unset: the strip stays empty
    // and its actions do nothing.
    void setStoryStrip(StoryStripSource *strip);
    StoryStripSource *storyStrip() const { return m_storyStrip; }

    // The calls subsystem's start of an outgoing call, to the given user or
    // (none) to the open conversation's peer. Unset: calls cannot start.
    using CallStarter = std::function<void(std::optional<QString> userId, bool video)>;
    void setCallStarter(CallStarter starter);
    bool callsAvailable() const { return bool(m_callStarter); }
    // The calls subsystem's flags; each change is one rebuild. Starting a
    // call clears the error text with the same rebuild.
    void setCallStarting(bool starting);
    void setCallScreenShown(bool shown);
    // The workspace's error line (statusText) without a notice.
    void setErrorText(const QString &text);
    // The notice action "Open Settings" that runs the camera access action.
    NoticeAction cameraSettingsAction();

    // The user-safety subsystem's actions on the open conversation's peer:
    // its profile page, a report, a block or unblock. Each unset one leaves
    // its control disabled.
    struct UserSafetyActions
    {
        std::function<void()> openProfile;
        std::function<void()> report;
        std::function<void()> toggleBlock;
    };
    void setUserSafetyActions(UserSafetyActions actions);
    bool profileActionAvailable() const { return bool(m_safetyActions.openProfile); }
    bool reportActionAvailable() const { return bool(m_safetyActions.report); }
    bool blockActionAvailable() const { return bool(m_safetyActions.toggleBlock); }
    // The contact panel's entries (nothing while unset).
    Q_INVOKABLE void requestOpenProfile();
    Q_INVOKABLE void requestReport();
    Q_INVOKABLE void requestToggleBlock();

    ChatApiClient *chatApi() const { return m_chatApi; }
    RealtimeClient *realtime() const { return m_realtime; }

    // ---- life cycle and session ------------------------------------------
    // Starts the workspace: lifecycle observer, token snapshot, realtime
    // connection, loads, notifications and polling. Once.
    void initialize();
    // Ends it: the realtime client, its events and every timer. Results that
    // arrive later are dropped. Also run by the destructor.
    void dispose();
    bool isMounted() const { return m_initialized && !m_disposed; }

    // The session controller changed: when the token differs from the
    // snapshot, the workspace resets itself for the new session.
    void sessionChanged();
    // Resets the workspace for the current session (account switch).
    void resetForSession();
    // The asynchronous form handed to the accounts dialog: it resets the
    // workspace unless it has already reset itself for the current token.
    QCoro::Task<void> reloadWorkspace();
    // New app settings from the root: the notification app name and the
    // polling settings take effect.
    void setAppSettings(const AppSettings &settings);
    const AppSettings &appSettings() const { return m_appSettings; }
    // A new UI language: the capability labels are reloaded.
    void setLanguage(const QString &languageCode);
    void onApplicationStateChanged(Qt::ApplicationState state);

    QString sessionToken() const;
    QString currentUserId() const;
    // The member's user name ("You" without a session) and picture address.
    QString currentUserName() const;
    QString currentUserPicture() const;
    const QString &tokenSnapshot() const { return m_tokenSnapshot; }
    bool appInForeground() const { return m_appInForeground; }

    // ---- realtime, refresh and polling -----------------------------------
    void onRealtimeEvent(const RealtimeEvent &event);
    static bool isCallRealtimeEvent(const RealtimeEvent &event);
    // The event's conversation id and message id as the dispatch reads them.
    static QString eventConversationId(const QJsonObject &payload);
    static QString eventMessageId(const QJsonObject &payload);
    QCoro::Task<void> refresh();
    Q_INVOKABLE void startRefresh();
    void restartPollTimer();
    // One polling tick (the timer's action).
    void pollTick();
    bool pollTimerActive() const { return m_pollTimer.isActive(); }
    int pollIntervalMs() const { return m_pollTimer.interval(); }
    bool refreshPending() const { return m_refreshDebounce.isActive(); }
    // Events came during the running refresh: one more follows it.
    bool refreshQueued() const { return m_refreshDirty; }
    // Refreshes that ran past their guards, since construction.
    quint64 refreshRuns() const { return m_refreshRuns; }
    QCoro::Task<void> loadCapabilities();

    // ---- lists -----------------------------------------------------------
    QCoro::Task<void> loadConversations(bool keepSelection = false);
    QCoro::Task<QList<ConversationSummary>> fetchConversations(bool merge = false);
    // Fetches the first conversation page and, while the session is
    // unchanged, makes it the list; a failed request reaches the caller.
    QCoro::Task<void> reloadFirstConversationPage();
    QCoro::Task<void> searchConversations(QString query);
    QCoro::Task<void> loadMoreConversations();
    QCoro::Task<void> loadMoreContacts();
    QCoro::Task<void> reloadListsAndStories();
    Q_INVOKABLE void startSearch(const QString &query);
    Q_INVOKABLE void startLoadMoreConversations();
    Q_INVOKABLE void startLoadMoreContacts();
    Q_INVOKABLE void startReloadListsAndStories();

    // ---- the open conversation -------------------------------------------
    QCoro::Task<void> openConversation(
        std::optional<QString> conversationId, std::optional<QString> userId, bool silent = false);
    // A notification click: the chats section, then the conversation.
    void openConversationById(const QString &conversationId);
    QCoro::Task<void> syncOpenConversation();
    QCoro::Task<void> reloadLatestMessages(QString conversationId);
    QCoro::Task<void> pullMessageChanges(QString conversationId);
    QCoro::Task<void> loadOlderMessages();
    QCoro::Task<void> loadSharedMedia(QString conversationId = QString());
    QCoro::Task<std::optional<SharedMediaPage>> loadSharedMediaPage(QString category, qint64 offset = 0);
    void applyPagePresence(const MessagePage &page);
    void applyLoadedMessages(const QList<ChatMessage> &messages);
    void applyMessageChanges(const MessageChanges &changes);
    Q_INVOKABLE void startOpenConversation(const QString &conversationId, const QString &userId);
    Q_INVOKABLE void startLoadOlderMessages();
    // The shared-content overview of the open conversation again (the
    // contact panel's "Retry").
    Q_INVOKABLE void startLoadSharedMedia();

    // ---- notifications ---------------------------------------------------
    void seedNotificationTracking(const QList<ConversationSummary> &conversations);
    QList<MessageNotification> collectConversationNotifications(const QList<ConversationSummary> &conversations);
    QList<MessageNotification> collectThreadNotifications(
        const QList<ChatMessage> &messages, const ConversationThread &thread);
    void showNotifications(const QList<MessageNotification> &notifications);
    static QString notificationTitle(const ChatMessage &message, const ConversationThread &thread);
    const QHash<QString, QString> &lastMessageIds() const { return m_lastMessageIds; }
    const QSet<QString> &notifiedMessageIds() const { return m_notifiedMessageIds; }

    // ---- composer and shared list edits ----------------------------------
    const QString &composerText() const { return m_composerText; }
    void setComposerText(const QString &text);
    void clearComposer() { setComposerText(QString()); }
    const std::optional<ChatMessage> &replyTarget() const { return m_replyTarget; }
    const std::optional<ChatMessage> &editTarget() const { return m_editTarget; }
    void setReplyTarget(std::optional<ChatMessage> message);
    void setEditTarget(std::optional<ChatMessage> message);
    // Edits of the open thread: drop one message; replace one by id.
    void removeMessage(const QString &messageId);
    void replaceMessage(const ChatMessage &message);
    QCoro::Task<void> loadStickerPacks();
    Q_INVOKABLE void startLoadStickerPacks();
    QCoro::Task<void> loadReactionTypes();

    // ---- sending, voice notes and actions (HomeShellState_*.cpp) -----------
    // The views' side (confirmations, pickers, panels, focus); not owned.
    void setDialogs(HomeShellDialogs *dialogs) { m_dialogs = dialogs; }
    // The recorder is not owned; nullptr goes back to the desktop recorder.
    void setVoiceNoteRecorder(VoiceNoteRecorder *recorder) { m_voiceRecorder = recorder; }
    VoiceNoteRecorder *voiceNoteRecorder();
    // The host's microphone access request (tests replace it).
    void setMicrophoneAccessRequest(std::function<QCoro::Task<DesktopMicrophonePermissionStatus>()> request)
    {
        m_microphoneAccessRequest = std::move(request);
    }
    // The voice-note input chosen in the settings (none: the default input).
    const std::optional<QString> &voiceNoteInputDeviceId() const
    {
        return m_mediaDevices->current().voiceNoteInputDeviceId;
    }
    void setVoiceNoteInputDeviceId(std::optional<QString> id)
    {
        m_mediaDevices->setVoiceNoteInputDeviceId(std::move(id));
    }
    static bool isValidGifUrl(const QString &url);

    QCoro::Task<void> submitComposer();
    Q_INVOKABLE void startEditing(const ChatMessage &message);
    Q_INVOKABLE void cancelEditing();
    QCoro::Task<void> saveEditedMessage(QString text);
    QCoro::Task<void> sendSticker(ChatSticker sticker);
    QCoro::Task<void> sendGifUrl(QString url);
    QCoro::Task<void> pickGif();
    QCoro::Task<void> sendGifFile(QString path);
    QCoro::Task<void> attachImage();
    QCoro::Task<void> attachVideo();
    QCoro::Task<void> attachFile();
    QCoro::Task<void> openStoryManager();
    QCoro::Task<void> openPagesInbox();
    QCoro::Task<void> openGroupMembers();
    QCoro::Task<void> toggleVoiceRecording();
    QCoro::Task<void> stopAndSendVoiceNote();
    QCoro::Task<void> deleteMessage(ChatMessage message);
    QCoro::Task<void> toggleReaction(ChatMessage message, ReactionType type);
    // With a message, pins it; without, unpins the conversation's pin.
    QCoro::Task<void> pinMessage(std::optional<ChatMessage> message);
    QCoro::Task<void> deleteConversation();
    QCoro::Task<void> toggleArchive();
    QCoro::Task<void> togglePin();
    Q_INVOKABLE void chooseReply(const ChatMessage &message);
    Q_INVOKABLE void cancelReply();
    // The views' starters (nothing waits for them).
    Q_INVOKABLE void startSubmitComposer();
    Q_INVOKABLE void startSendSticker(const ChatSticker &sticker);
    Q_INVOKABLE void startSendGifUrl(const QString &url);
    Q_INVOKABLE void startPickGif();
    Q_INVOKABLE void startAttach(int kind); // 0 image, 1 video, 2 file
    Q_INVOKABLE void composerMicPressed();
    Q_INVOKABLE void startDeleteMessage(const ChatMessage &message);
    Q_INVOKABLE void startToggleReaction(const ChatMessage &message, const ReactionType &type);
    Q_INVOKABLE void startPinMessage(const ChatMessage &message);
    Q_INVOKABLE void startUnpinMessage();
    Q_INVOKABLE void startDeleteConversation();
    Q_INVOKABLE void startToggleArchive();
    Q_INVOKABLE void startTogglePin();
    Q_INVOKABLE void startOpenStoryManager();
    Q_INVOKABLE void startOpenPagesInbox();
    Q_INVOKABLE void startOpenGroupMembers();

    // ---- neighbouring subsystems -----------------------------------------
    QCoro::Task<void> checkIncomingCall();
    QCoro::Task<void> loadStories(bool silent = false);
    // The stored device choices and the device lists (never throws).
    QCoro::Task<void> loadMediaDevices();
    MediaDeviceState *mediaDevices() const { return m_mediaDevices; }
    // The blocked users from offset 0, or the next page with loadMore.
    QCoro::Task<void> loadBlockedUsers(bool loadMore = false, bool silent = false);
    // Whether the settings section has nothing yet of the device lists and
    // of the blocked users (the calls and user-safety subsystems fill them).
    bool mediaDeviceListsEmpty() const;
    bool blockedUsersEmpty() const;

    // ---- user safety (HomeShellSafety.cpp) --------------------------------
    BlockedUserListModel *blockedUsersModel() const { return m_blockedUsersModel; }
    bool blockedUsersLoading() const { return m_neighbours.blockedUsersLoading; }
    bool blockedUsersLoadingMore() const { return m_neighbours.blockedUsersLoadingMore; }
    bool blockedUsersHasMore() const { return m_neighbours.blockedUsersHasMore; }
    QString blockedUsersErrorText() const { return m_neighbours.blockedUsersError.value_or(QString()); }
    QString unblockingUserIdText() const { return m_neighbours.unblockingUserId.value_or(QString()); }
    bool blockActionBusy() const { return m_neighbours.blocking; }
    bool reportActionBusy() const { return m_neighbours.reporting; }
    QCoro::Task<void> loadMoreBlockedUsers();
    // Unblocks one listed account (one at a time).
    QCoro::Task<void> unblockUser(BlockedUser user);
    // Blocks the open one-to-one conversation's peer after confirmation, or
    // unblocks them when the member has blocked them already.
    QCoro::Task<void> toggleBlockActiveUser();
    // Reports the open one-to-one conversation's peer with a chosen reason.
    QCoro::Task<void> reportActiveUser();
    Q_INVOKABLE void startLoadBlockedUsers();
    Q_INVOKABLE void startLoadMoreBlockedUsers();
    Q_INVOKABLE void startUnblockUser(const QString &userId);
    // The contact panel's hooks: its "block"/"unblock" menu entry, its
    // "report" entry (both for the open one-to-one conversation; the menu
    // stays disabled while blockActionBusy) and its "profile" button.
    Q_INVOKABLE void startToggleBlockActiveUser();
    Q_INVOKABLE void startReportActiveUser();
    // Opens the open conversation's profile page in the browser (http and
    // https only), or tells the member why it cannot.
    Q_INVOKABLE void openActiveProfilePage();
    // The conversation's profile page: its profile URL, else the site's
    // address of its user name, else empty.
    static QString profileUrlFor(const ConversationThread &thread);
    // The call buttons (nothing while calls are not available); a blank user
    // id means the open conversation's peer.
    Q_INVOKABLE void startAudioCall(const QString &userId = QString());
    Q_INVOKABLE void startVideoCall(const QString &userId = QString());
    // The strip's actions (nothing without a strip).
    Q_INVOKABLE void openStories();
    Q_INVOKABLE void openStoryComposer();
    Q_INVOKABLE void openStoryViewer(int row);
    // Ends a running voice recording and its ticker (nothing is sent).
    void stopVoiceRecording();
    // The settings page's system access buttons: each runs its
    // SystemAccessActions action for this workspace, which shows the outcome
    // as a notice (a granted camera or microphone reloads the devices).
    Q_INVOKABLE void grantMicrophoneAccess();
    Q_INVOKABLE void grantCameraAccess();
    Q_INVOKABLE void enableNotifications();
    Q_INVOKABLE void openSoundSettings();

    // The workspace's transient notice; the text also goes to statusText.
    void showNotice(const QString &text, int durationMs = NoticeDurations::standardMs,
        std::optional<NoticeAction> action = std::nullopt) override;

    // ---- the view side (HomeShellView.cpp) ----------------------------------
    // Switches the section: chats and contacts show the list with the filter
    // back at "All", the others hide it; settings starts its first loads.
    Q_INVOKABLE void selectSection(int index);
    // Conversations whose seen flag is false, archived ones included.
    int unreadCount() const { return m_unreadCount; }
    // "c:" and the selected conversation id, else "u:" and the selected user
    // id, else "".
    QString selectedEntryKey() const { return selectedEntryKeyFor(openConversationIdValue(), openUserIdValue()); }
    static QString selectedEntryKeyFor(const QString &conversationId, const QString &userId);
    // The labels of the chat actions: the server's, else the "desktop_" keys'.
    QVariantMap actionLabels() const { return actionLabelsFor(m_capabilities); }
    static QVariantMap actionLabelsFor(const AppCapabilities &capabilities);
    ConversationActionGates actionGates() const { return ConversationActionGates::of(m_capabilities, m_openThread); }
    QAbstractItemModel *storyModel() const;
    bool storiesAvailable() const { return m_storyStrip != nullptr; }
    bool storiesLoading() const { return m_storyStrip && m_storyStrip->loading(); }
    std::optional<QString> storiesError() const;
    QString storiesErrorValue() const { return storiesError().value_or(QString()); }
    bool hasMyStory() const { return m_storyStrip && m_storyStrip->hasMyStory(); }

    // ---- readable state --------------------------------------------------
    int section() const { return m_section; }
    void setSection(int section);
    int conversationFilter() const { return m_conversationFilter; }
    void setConversationFilter(int filter);
    bool listRequested() const { return m_listRequested; }
    void setListRequested(bool requested);
    bool infoPanelOpen() const { return m_infoPanelOpen; }
    void setInfoPanelOpen(bool open);
    bool doNotDisturb() const { return m_doNotDisturb; }
    void setDoNotDisturb(bool on);
    const std::optional<QString> &statusText() const { return m_statusText; }
    QString statusTextValue() const { return m_statusText.value_or(QString()); }

    ConversationListModel *conversationModel() const { return m_conversationModel; }
    ConversationFilterModel *filteredConversationModel() const { return m_filteredModel; }
    ContactListModel *contactModel() const { return m_contactModel; }
    MessageListModel *messageModel() const { return m_messageModel; }
    CallHistoryListModel *callHistoryModel() const { return m_callHistoryModel; }

    const QList<ConversationSummary> &conversations() const { return m_conversations; }
    const QList<ChatContact> &contacts() const { return m_contacts; }
    const QList<ChatCallHistoryEntry> &callHistory() const { return m_callHistory; }
    const QList<ReactionType> &reactionTypes() const { return m_reactionTypes; }
    const StickerCatalog &stickers() const { return m_stickers; }
    const std::optional<ConversationThread> &openThread() const { return m_openThread; }
    bool hasOpenThread() const { return m_openThread.has_value(); }
    ConversationThread openThreadValue() const { return m_openThread.value_or(ConversationThread()); }
    const std::optional<SharedMediaPage> &sharedMedia() const { return m_sharedMedia; }
    const std::optional<QString> &openConversationId() const { return m_openConversationId; }
    const std::optional<QString> &openUserId() const { return m_openUserId; }
    QString openConversationIdValue() const { return m_openConversationId.value_or(QString()); }
    QString openUserIdValue() const { return m_openUserId.value_or(QString()); }
    const AppCapabilities &capabilities() const { return m_capabilities; }

    bool loadingConversations() const { return m_loadingConversations; }
    bool openingConversation() const { return m_openingConversation; }
    bool loadingMoreConversations() const { return m_loadingMoreConversations; }
    bool loadingMoreContacts() const { return m_loadingMoreContacts; }
    bool loadingOlderMessages() const { return m_loadingOlderMessages; }
    bool sending() const { return m_sending; }
    bool uploading() const { return m_uploading; }
    bool recording() const { return m_recording; }
    bool pinning() const { return m_pinning; }
    bool archiving() const { return m_archiving; }
    bool deletingConversation() const { return m_deletingConversation; }
    int recordingSeconds() const { return int(m_recordingDurationMs / 1000); }
    bool refreshing() const { return m_refreshing; }
    bool loadingSharedMedia() const { return m_loadingSharedMedia; }
    bool loadingSharedMediaPage() const { return m_loadingSharedMediaPage; }
    bool loadingStickers() const { return m_loadingStickers; }
    bool loadingReactionTypes() const { return m_loadingReactionTypes; }
    const std::optional<QString> &listError() const { return m_listError; }
    QString listErrorValue() const { return m_listError.value_or(QString()); }
    const std::optional<QString> &sharedMediaError() const { return m_sharedMediaError; }
    QString sharedMediaErrorValue() const { return m_sharedMediaError.value_or(QString()); }
    const std::optional<QString> &stickersError() const { return m_stickersError; }
    QString stickersErrorValue() const { return m_stickersError.value_or(QString()); }
    StickerListModel *stickerModel() const { return m_stickerModel; }
    StickerPackListModel *stickerPackModel() const { return m_stickerPackModel; }
    bool callStarting() const { return m_neighbours.callStarting; }
    const QString &searchQuery() const { return m_searchQuery; }
    qint64 recordingDurationMs() const { return m_recordingDurationMs; }

    const std::optional<qint64> &conversationsNextOffset() const { return m_conversationsNextOffset; }
    bool conversationsHasMore() const { return m_conversationsHasMore; }
    const std::optional<qint64> &contactsNextOffset() const { return m_contactsNextOffset; }
    bool contactsHasMore() const { return m_contactsHasMore; }
    const std::optional<qint64> &olderMessagesOffset() const { return m_olderMessagesOffset; }
    bool olderMessagesHasMore() const { return m_olderMessagesHasMore; }
    qint64 changeCursor() const { return m_changeCursor; }
    // Which conversation an open has reached; a later open makes an earlier
    // one's answer stale.
    quint64 openGeneration() const { return m_openGeneration; }

    bool hasReplyTarget() const { return m_replyTarget.has_value(); }
    ChatMessage replyTargetValue() const { return m_replyTarget.value_or(ChatMessage()); }
    bool hasEditTarget() const { return m_editTarget.has_value(); }
    ChatMessage editTargetValue() const { return m_editTarget.value_or(ChatMessage()); }

    // The neighbouring subsystems' fields that a session reset clears.
    struct NeighbourState
    {
        // Calls.
        bool callStarting = false;
        bool callScreenShown = false;
        QSet<QString> presentedCallIds;
        // User safety.
        bool blockedUsersLoading = false;
        bool blockedUsersLoadingMore = false;
        std::optional<qint64> blockedUsersNextOffset;
        bool blockedUsersHasMore = false;
        std::optional<QString> blockedUsersError;
        std::optional<QString> unblockingUserId;
        bool blocking = false;
        bool reporting = false;
    };
    NeighbourState &neighbours() { return m_neighbours; }
    const NeighbourState &neighbours() const { return m_neighbours; }

signals:
    // The views' properties notify per group, so that a ticking recording or
    // a typing line re-evaluates only the bindings that show it (the lists
    // change through their models).
    void viewChanged(); // section, filter, list and panel flags, status text
    void listsChanged(); // list loading and paging flags, list error, query
    void conversationChanged(); // the open conversation, its paging and actions
    void composerChanged(); // reply and edit targets, sending, uploading
    void recordingChanged(); // the voice recording and its ticker
    void capabilitiesChanged(); // capabilities, labels and gates
    void userChanged(); // the signed-in member's id, name and picture
    void storiesChanged(); // the strip's flags (its rows change through its model)
    void hooksChanged(); // a neighbouring subsystem was set
    void reactionTypesChanged(); // the offered reactions arrived
    void safetyChanged(); // the blocked list's flags, the block and report actions
    void composerTextChanged();
    void stickersChanged(); // the catalog's loading flag and error (its rows change through its models)
    // The workspace was reset for a new session.
    void sessionReset();

private:
    // What a step captured when it started; stale() after a wait tells it to
    // drop its result.
    struct Guard
    {
        QPointer<HomeShellState> self;
        QString token;
        bool stale() const { return !self || !self->isMounted() || self->sessionToken() != token; }
        bool gone() const { return !self || !self->isMounted(); }
    };
    Guard guard() { return Guard{QPointer<HomeShellState>(this), sessionToken()}; }

    // Tells the views what changed since the last call: each group whose
    // values differ from what was last announced emits its signal.
    void rebuild();
    // What the views were last told, one value per group.
    struct ViewGroup
    {
        int section = 0;
        int conversationFilter = 0;
        bool listRequested = false;
        bool infoPanelOpen = true;
        bool doNotDisturb = false;
        std::optional<QString> statusText;
        bool operator==(const ViewGroup &) const = default;
    };
    struct ListsGroup
    {
        bool loadingConversations = true;
        bool loadingMoreConversations = false;
        bool loadingMoreContacts = false;
        bool conversationsHasMore = false;
        bool contactsHasMore = false;
        bool refreshing = false;
        std::optional<QString> listError;
        QString searchQuery;
        int unreadCount = 0;
        bool operator==(const ListsGroup &) const = default;
    };
    struct ConversationGroup
    {
        bool openingConversation = false;
        bool loadingOlderMessages = false;
        bool olderMessagesHasMore = false;
        std::optional<QString> openConversationId;
        std::optional<QString> openUserId;
        quint64 threadRevision = 0;
        bool loadingSharedMedia = false;
        std::optional<QString> sharedMediaError;
        bool pinning = false;
        bool archiving = false;
        bool deletingConversation = false;
        bool callStarting = false;
        bool loadingSharedMediaPage = false;
        bool operator==(const ConversationGroup &) const = default;
    };
    struct ComposerGroup
    {
        std::optional<ChatMessage> replyTarget;
        std::optional<ChatMessage> editTarget;
        bool sending = false;
        bool uploading = false;
        bool operator==(const ComposerGroup &) const = default;
    };
    struct RecordingGroup
    {
        bool recording = false;
        int recordingSeconds = 0;
        bool operator==(const RecordingGroup &) const = default;
    };
    struct CapabilitiesGroup
    {
        AppCapabilities capabilities;
        ConversationActionGates gates;
        QString languageCode; // the labels' fallback texts
        bool operator==(const CapabilitiesGroup &) const = default;
    };
    struct StickersGroup
    {
        bool loading = false;
        std::optional<QString> error;
        bool operator==(const StickersGroup &) const = default;
    };
    struct UserGroup
    {
        QString id;
        QString name;
        QString picture;
        bool operator==(const UserGroup &) const = default;
    };
    struct Announced
    {
        ViewGroup view;
        ListsGroup lists;
        ConversationGroup conversation;
        ComposerGroup composer;
        RecordingGroup recording;
        CapabilitiesGroup capabilities;
        UserGroup user;
        StickersGroup stickers;
    };
    Announced current() const;
    void setConversations(QList<ConversationSummary> conversations);
    void setContacts(QList<ChatContact> contacts);
    void setCallHistory(QList<ChatCallHistoryEntry> entries);
    // The open thread; its messages go to the list model unless the model
    // holds them already (a change of the thread's own fields).
    void setOpenThread(std::optional<ConversationThread> thread);
    // What of the open thread follows its messages: the count and the times
    // of the last message, the count alone (an older page), or neither (a
    // message replaced in place).
    enum class ThreadFollows { countAndTimes, count, nothing };
    // Changes the open thread's messages in the list model, which holds the
    // one copy of them, then shows them in the thread. Returns whether a row
    // changed; nothing without an open thread.
    bool changeMessages(
        const std::function<bool(MessageListModel &)> &change, ThreadFollows follows = ThreadFollows::countAndTimes);
    void armRefresh();
    QCoro::Task<void> refetchMessage(QString conversationId, QString messageId);
    void start(QCoro::Task<void> task, const char *label);
    // Sending, voice notes and actions.
    enum class AttachmentKind { image, video, file };
    // Where a send goes, and the session it was started in.
    struct SendTarget
    {
        QString token;
        std::optional<QString> conversationId;
        std::optional<QString> userId;
    };
    SendTarget sendTarget() const { return SendTarget{sessionToken(), m_openConversationId, m_openUserId}; }
    bool hasSendTarget() const;
    // Whether there is a send target; without one the status asks for one.
    bool requireSendTarget();
    // The target is still the open conversation (an answer belongs on screen).
    bool stillOpen(const SendTarget &target) const;
    void beginSend(bool *busy);
    // After the server accepted a send: the message on screen, the list, the
    // conversation reopened, the busy flag cleared.
    struct AfterSend
    {
        bool HomeShellState::*busy = nullptr;
        bool clearComposer = false;
        bool clearReply = false;
        bool voiceNote = false;
        QString sentText;
    };
    QCoro::Task<void> afterSend(SendMessageResult result, SendTarget target, AfterSend options);
    // A failed send: the busy flag cleared and the error shown (the composer kept).
    void sendFailed(const SendTarget &target, bool HomeShellState::*busy, std::exception_ptr error);
    // One send from the composer to the open conversation: its busy flag,
    // what clears after it, and how its message is made once the send has
    // started (an upload may come first; nothing made, nothing sent).
    struct SendJob
    {
        bool HomeShellState::*busy = nullptr;
        bool clearComposer = false;
        bool clearReply = false;
        std::function<QCoro::Task<std::optional<OutgoingMessage>>(SendTarget)> message;
    };
    // A delivered send that the server did not confirm: logged and told.
    void noteUnconfirmed(const SendMessageResult &result);
    // The composer's text for a send to the target (empty once another
    // conversation is open).
    QString composerTextFor(const SendTarget &target) const;
    // The guarded send path every composer send takes: a send target, the
    // busy flag, the message, the send, then afterSend or sendFailed.
    QCoro::Task<void> runSend(SendJob job);
    QCoro::Task<void> toggleMark(bool archive);
    QCoro::Task<void> attach(AttachmentKind kind);
    QCoro::Task<UploadResult> uploadAttachment(AttachmentKind kind, QString path, QString token);
    QCoro::Task<void> attachMany(AttachmentKind kind);
    void voiceTick();
    void showPlainNotice(const QString &text);
    // What the system access actions need of this workspace.
    SystemAccessActions::Workspace systemAccessWorkspace();
    // An "Open Settings" notice action that runs one of the access actions.
    NoticeAction accessSettingsAction(QCoro::Task<void> (*grant)(SystemAccessActions::Workspace workspace));
    // Whether an open targets the conversation the composer belongs to.
    bool composerBelongsTo(const std::optional<QString> &conversationId, const std::optional<QString> &userId) const;

    WorkspaceSession *m_session;
    ChatApiClient *m_chatApi;
    RealtimeClient *m_realtime;
    std::unique_ptr<ConversationRepository> m_repository;
    std::unique_ptr<ReactionService> m_reactions;
    std::unique_ptr<ChatNotificationSink> m_desktopSink;
    ChatNotificationSink *m_notifications;
    NoticePresenter *m_noticePresenter = nullptr;
    HomeShellDurations m_durations;
    std::function<int()> m_wallClockSecond;
    std::function<QCoro::Task<void>()> m_incomingCallCheck;
    QPointer<StoryStripSource> m_storyStrip;
    CallStarter m_callStarter;
    UserSafetyActions m_safetyActions;
    AppSettings m_appSettings;
    QString m_languageCode;

    ConversationListModel *m_conversationModel;
    ConversationFilterModel *m_filteredModel;
    ContactListModel *m_contactModel;
    MessageListModel *m_messageModel;
    CallHistoryListModel *m_callHistoryModel;
    StickerListModel *m_stickerModel;
    StickerPackListModel *m_stickerPackModel;
    BlockedUserListModel *m_blockedUsersModel;
    // A first-page load of the blocked list starts a new generation; answers
    // of older loads are dropped.
    quint64 m_blockedUsersGeneration = 0;
    MediaDeviceState *m_mediaDevices = nullptr;
    // The rows of the strip while no stories subsystem is set.
    QAbstractItemModel *m_noStories;

    QTimer m_refreshDebounce;
    QTimer m_pollTimer;
    QTimer m_voiceTicker;

    bool m_initialized = false;
    bool m_disposed = false;

    // View state.
    int m_section = 0;
    int m_conversationFilter = 0;
    bool m_listRequested = false;
    bool m_infoPanelOpen = true;
    bool m_doNotDisturb = false;
    std::optional<QString> m_statusText;

    // Chat state.
    QString m_composerText;
    AppCapabilities m_capabilities;
    std::optional<ChatMessage> m_replyTarget;
    bool m_loadingConversations = true;
    bool m_openingConversation = false;
    bool m_loadingMoreConversations = false;
    bool m_loadingMoreContacts = false;
    bool m_loadingOlderMessages = false;
    bool m_sending = false;
    bool m_uploading = false;
    bool m_recording = false;
    bool m_pinning = false;
    bool m_archiving = false;
    bool m_deletingConversation = false;
    bool m_loadingReactionTypes = false;
    bool m_refreshing = false;
    std::optional<QString> m_listError;
    QString m_searchQuery;
    qint64 m_recordingDurationMs = 0;
    QList<ConversationSummary> m_conversations;
    QList<ChatContact> m_contacts;
    QList<ChatCallHistoryEntry> m_callHistory;
    QList<ReactionType> m_reactionTypes;
    StickerCatalog m_stickers;
    std::optional<ConversationThread> m_openThread;
    std::optional<SharedMediaPage> m_sharedMedia;
    std::optional<ChatMessage> m_editTarget;
    std::optional<QString> m_openConversationId;
    std::optional<QString> m_openUserId;
    std::optional<qint64> m_contactsNextOffset;
    bool m_contactsHasMore = false;
    std::optional<qint64> m_conversationsNextOffset;
    bool m_conversationsHasMore = false;
    std::optional<qint64> m_olderMessagesOffset;
    bool m_olderMessagesHasMore = false;
    qint64 m_changeCursor = 0;
    bool m_loadingSharedMedia = false;
    bool m_loadingSharedMediaPage = false;
    bool m_loadingStickers = false;
    std::optional<QString> m_sharedMediaError;
    std::optional<QString> m_stickersError;
    QString m_tokenSnapshot;
    bool m_appInForeground = true;
    QHash<QString, QString> m_lastMessageIds;
    QSet<QString> m_notifiedMessageIds;
    quint64 m_openGeneration = 0;
    quint64 m_refreshRuns = 0;
    // An event came while a refresh ran: one more refresh follows it.
    bool m_refreshDirty = false;
    int m_pollIntervalSeconds = 3;
    // The conversation the composer's text and targets belong to.
    QString m_composerConversationId;
    QString m_composerUserId;

    NeighbourState m_neighbours;
    // Counts every replacement of the open thread (the views re-read it).
    quint64 m_threadRevision = 0;
    int m_unreadCount = 0;
    Announced m_announced;

    // Sending, voice notes and actions.
    HomeShellDialogs *m_dialogs = nullptr;
    VoiceNoteRecorder *m_voiceRecorder = nullptr;
    std::unique_ptr<VoiceNoteRecorder> m_desktopRecorder;
    std::function<QCoro::Task<DesktopMicrophonePermissionStatus>()> m_microphoneAccessRequest;
    // The session and conversation a running recording goes to.
    std::optional<SendTarget> m_voiceTarget;
};
