#pragma once

#include "calls/CallScreenPresenter.h"
#include "calls/CallsWorkspace.h"
#include "chat/state/HomeShellDialogs.h"
#include "chat/state/HomeShellState.h"
#include "chat/state/WorkspaceSession.h"
#include "core/AppRootState.h"
#include "core/NoticePresenter.h"
#include "stories/StoryDialogs.h"
#include "workspace/ConversationEntryModel.h"
#include "workspace/SharedDownloads.h"
#include "workspace/WorkspaceLayout.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>

class AuthController;
class WorkspaceStories;

// The owner of the signed-in workspace, created by HomeShell.qml: it takes
// the session controller of the root state, runs one HomeShellState for that
// session and is the window's side of it: the session it reads, the notice
// bar, the dialogs it asks for, the column layout for the frame's width, the
// section router and the sidebar's rows.
//
// It ends the workspace the moment the session is no longer authenticated
// (sign-out): the realtime connection closes and the timers stop before the
// root view swaps the screen, and nothing is sent for the ended session.
//
// Features that arrive later plug in here: section pages are found by their
// QML file (sectionPageUrl), modal views open through openModal(), and the
// connected-accounts dialog through its hook. The stories are composed here:
// their state fills the sidebar's strip, and their dialogs open as modal
// views once their views are part of the program.
class WorkspaceController : public QObject,
                            public QQmlParserStatus,
                            public WorkspaceSession,
                            public NoticePresenter,
                            public HomeShellDialogs,
                            public StoryDialogs,
                            public CallScreenPresenter,
                            public SaveFileChooser
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(AppRootState *rootState READ rootState WRITE setRootState NOTIFY rootChanged)
    Q_PROPERTY(HomeShellState *state READ state CONSTANT)
    Q_PROPERTY(ConversationEntryModel *conversationEntries READ conversationEntries CONSTANT)
    Q_PROPERTY(ConversationEntryModel *contactEntries READ contactEntries CONSTANT)
    Q_PROPERTY(QVariantList sectionItems READ sectionItems CONSTANT)
    Q_PROPERTY(QVariantList filterLabels READ filterLabels CONSTANT)
    // The root's choices the window shows.
    Q_PROPERTY(QString themeMode READ themeMode NOTIFY rootChanged)
    Q_PROPERTY(AppSettings appSettings READ appSettings NOTIFY rootChanged)
    // The session.
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY sessionUpdated)
    Q_PROPERTY(QString sessionToken READ sessionToken NOTIFY sessionUpdated)
    Q_PROPERTY(bool disposed READ disposed NOTIFY sessionUpdated)
    // The columns for the width inside the frame.
    Q_PROPERTY(double innerWidth READ innerWidth WRITE setInnerWidth NOTIFY layoutChanged)
    Q_PROPERTY(int railWidth READ railWidth NOTIFY layoutChanged)
    Q_PROPERTY(bool compactRail READ compactRail NOTIFY layoutChanged)
    Q_PROPERTY(bool singlePane READ singlePane NOTIFY layoutChanged)
    Q_PROPERTY(bool showList READ showList NOTIFY layoutChanged)
    Q_PROPERTY(bool showMain READ showMain NOTIFY layoutChanged)
    Q_PROPERTY(bool showInfo READ showInfo NOTIFY layoutChanged)
    Q_PROPERTY(double listWidth READ listWidth NOTIFY layoutChanged)
    Q_PROPERTY(double mainWidth READ mainWidth NOTIFY layoutChanged)
    Q_PROPERTY(int infoWidth READ infoWidth NOTIFY layoutChanged)
    Q_PROPERTY(bool infoPanelDocks READ infoPanelDocks NOTIFY layoutChanged)
    // The section router: the main pane's page (empty: the section's
    // placeholder) and the section's title key.
    Q_PROPERTY(QUrl mainPaneSource READ mainPaneSource NOTIFY sectionRouted)
    Q_PROPERTY(bool hasMainPage READ hasMainPage NOTIFY sectionRouted)
    Q_PROPERTY(QString sectionTitleKey READ sectionTitleKey NOTIFY sectionRouted)
    Q_PROPERTY(bool chatsOrContacts READ chatsOrContacts NOTIFY sectionRouted)
    // The sidebar's search text (it outlives the sidebar's rebuilds).
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    // The notice bar.
    Q_PROPERTY(bool noticeShown READ noticeShown NOTIFY noticeChanged)
    Q_PROPERTY(QString noticeText READ noticeText NOTIFY noticeChanged)
    Q_PROPERTY(QString noticeActionLabel READ noticeActionLabel NOTIFY noticeChanged)
    Q_PROPERTY(bool noticeSticky READ noticeSticky NOTIFY noticeChanged)
    // Hooks of features that arrive later; their controls show disabled
    // while unset.
    Q_PROPERTY(bool accountsAvailable READ accountsAvailable NOTIFY hooksChanged)
    // The optional panels a feature registered (see setPanel).
    Q_PROPERTY(bool groupMembersAvailable READ groupMembersAvailable NOTIFY hooksChanged)
    Q_PROPERTY(bool pagesInboxAvailable READ pagesInboxAvailable NOTIFY hooksChanged)
    Q_PROPERTY(bool storyManagerAvailable READ storyManagerAvailable NOTIFY hooksChanged)
    // The emoji the member chose last, newest first (the picker's recent tab).
    Q_PROPERTY(QStringList recentEmoji READ recentEmoji NOTIFY recentEmojiChanged)

public:
    explicit WorkspaceController(QObject *parent = nullptr);
    ~WorkspaceController() override;

    // ---- set-up ----------------------------------------------------------------
    AppRootState *rootState() const { return m_root; }
    // Once, before the component is complete.
    void setRootState(AppRootState *root);
    // Starts the workspace (QML calls it when the component is complete; C++
    // owners call start() themselves).
    void classBegin() override { }
    void componentComplete() override { start(); }
    void start();
    // Ends the workspace for good (sign-out, the window going away).
    void dispose();
    bool disposed() const { return m_disposed; }

    HomeShellState *state() const { return m_state; }
    WorkspaceStories *stories() const { return m_stories; }
    // The calls of this workspace (starts, the incoming-call check, the call pages).
    CallsWorkspace *calls() const { return m_calls; }
    ConversationEntryModel *conversationEntries() const { return m_conversationEntries; }
    ConversationEntryModel *contactEntries() const { return m_contactEntries; }
    static QVariantList sectionItems();
    static QVariantList filterLabels();

    // The connected-accounts dialog; it completes when the dialog closed.
    using AccountsDialogOpener = std::function<QCoro::Task<void>(WorkspaceController *workspace)>;
    void setAccountsDialog(AccountsDialogOpener open);
    bool accountsAvailable() const { return bool(m_openAccounts); }

    // The optional panels (group members, pages inbox, story manager): a
    // feature registers its opener; the conversation menu offers a panel only
    // while it is registered. The opener completes when the panel closed.
    using PanelOpener = std::function<QCoro::Task<void>(QString token, std::optional<ConversationThread> thread)>;
    void setPanel(WorkspacePanel panel, PanelOpener open);
    bool groupMembersAvailable() const { return panelAvailable(WorkspacePanel::groupMembers); }
    bool pagesInboxAvailable() const { return panelAvailable(WorkspacePanel::pagesInbox); }
    bool storyManagerAvailable() const { return panelAvailable(WorkspacePanel::storyManager); }

    // The picker's recent emoji, kept in the preferences.
    static inline const QString recentEmojiKey = QStringLiteral("desktop_recent_emoji");
    QStringList recentEmoji() const;
    Q_INVOKABLE void recordEmoji(const QString &emoji);

    // ---- WorkspaceSession --------------------------------------------------------
    QString sessionToken() const override;
    QString currentUserId() const override;
    QString currentUserName() const override;
    QString currentUserPicture() const override;
    bool signedIn() const;

    // ---- the root's choices ------------------------------------------------------
    QString themeMode() const;
    AppSettings appSettings() const;

    // ---- layout and router -------------------------------------------------------
    double innerWidth() const { return m_innerWidth; }
    void setInnerWidth(double width);
    const WorkspaceLayout &layout() const { return m_layout; }
    int railWidth() const { return m_layout.metrics.railWidth; }
    bool compactRail() const { return m_layout.metrics.compactRail(); }
    bool singlePane() const { return m_layout.singlePane; }
    bool showList() const { return m_layout.showList; }
    bool showMain() const { return m_layout.showMain; }
    bool showInfo() const { return m_layout.showInfo; }
    double listWidth() const { return m_layout.listWidth; }
    double mainWidth() const { return m_layout.mainWidth; }
    int infoWidth() const { return m_layout.metrics.infoWidth; }
    bool infoPanelDocks() const { return m_layout.metrics.infoPanelDocks; }
    bool chatsOrContacts() const;
    QUrl mainPaneSource() const { return sectionPageUrl(m_state->section()); }
    bool hasMainPage() const { return !mainPaneSource().isEmpty(); }
    QString sectionTitleKey() const;
    // The page of a section's main pane, when its feature is built: the
    // conversation pane for chats and contacts, the call history, the
    // settings page, the support center; empty otherwise.
    static QUrl sectionPageUrl(int section);

    // ---- actions the window's views call ---------------------------------------------
    // Ctrl+K / Cmd+K: the list of chats or contacts, then the search field.
    Q_INVOKABLE void focusSearch();
    Q_INVOKABLE void selectSection(int index);
    // Enter in the search field.
    Q_INVOKABLE void submitSearch();
    // A list row: the narrow window goes to the conversation.
    Q_INVOKABLE void selectEntry(const QString &conversationId, const QString &userId);
    // The sidebar's start-conversation button: contacts, then the search field.
    Q_INVOKABLE void startConversation();
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void setFilter(int index);
    Q_INVOKABLE void loadMore();
    // The pane's back control in a narrow window.
    Q_INVOKABLE void showListColumn();
    // Docked when the panel fits beside the conversation, else as a dialog.
    Q_INVOKABLE void openInfoPanel();
    Q_INVOKABLE void closeInfoPanel();
    // An app menu entry: "light", "system", "dark", "dnd", "accounts",
    // "signout"; anything else does nothing.
    Q_INVOKABLE void chooseMenuEntry(const QString &value);

    // ---- notices (NoticePresenter) -------------------------------------------------
    void showNotice(const QString &text, int durationMs, std::optional<NoticeAction> action) override;
    bool noticeShown() const { return m_notice.shown; }
    QString noticeText() const { return m_notice.text; }
    QString noticeActionLabel() const { return m_notice.action ? m_notice.action->label : QString(); }
    bool noticeSticky() const { return m_notice.action.has_value(); }
    Q_INVOKABLE void takeNoticeAction();
    Q_INVOKABLE void dismissNotice();

    // ---- modal views -----------------------------------------------------------------
    // Opens a QML view over the window with the given properties and completes
    // with what it finished with (an invalid value when it was dismissed or the
    // workspace ended). The view has a signal finished(var result).
    QCoro::Task<QVariant> openModal(QUrl view, QVariantMap properties);
    Q_INVOKABLE void finishModal(int id, const QVariant &result);
    int openModalCount() const { return int(m_modals.size()); }

    // ---- HomeShellDialogs ----------------------------------------------------------------
    QCoro::Task<bool> confirm(ConfirmationRequest request) override;
    QCoro::Task<std::optional<ReportChoiceResult>> chooseReport(
        QList<ReportChoice> choices, QString conversationName) override;
    QCoro::Task<QString> pickFile(ChatFileType type) override;
    QCoro::Task<QStringList> pickFiles(ChatFileType type) override;
    QCoro::Task<std::optional<QJsonObject>> pickFromMediaLibrary(MediaLibraryRequest request) override;
    QCoro::Task<void> showStoryManager(QString token) override;
    QCoro::Task<void> showPagesInbox(QString token) override;
    QCoro::Task<void> showGroupMembers(QString token, ConversationThread thread) override;
    bool panelAvailable(WorkspacePanel panel) const override { return m_panels.contains(int(panel)); }
    void clearFocus() override { emit focusClearRequested(); }
    Q_INVOKABLE void focusComposerAtEnd() override { emit composerFocusRequested(); }

    // ---- downloads (SaveFileChooser) -------------------------------------------------------
    // The save dialog in save mode, proposing the name.
    QCoro::Task<QString> chooseSavePath(QString title, QString proposedName) override;
    // Tests put their own save dialog in; nullptr goes back to the window's.
    void setSaveFileChooser(SaveFileChooser *chooser) { m_saveChooser = chooser; }
    // Saves a shared item's file where the member chooses, with notices.
    Q_INVOKABLE void downloadSharedItem(const SharedMediaItem &item);

    // ---- StoryDialogs ------------------------------------------------------------------
    QCoro::Task<void> showStoryViewer(StoryViewerRequest request) override;
    bool hasLayeredComposer() const override;
    QCoro::Task<bool> showStoryComposer(QString token, AppCapabilities capabilities) override;
    QCoro::Task<bool> showCreateStory(CreateStoryState *state) override;

    // ---- CallScreenPresenter -----------------------------------------------------------
    // The call page as a modal view over the whole window.
    QCoro::Task<void> presentCallPage(ChatCallController *controller) override;

    const QString &searchText() const { return m_searchText; }
    void setSearchText(const QString &text);

signals:
    void rootChanged();
    void sessionUpdated();
    void layoutChanged();
    void sectionRouted();
    void searchTextChanged();
    void noticeChanged();
    void hooksChanged();
    // The view focuses the sidebar's search field (after the next frame).
    void searchFocusRequested();
    // The view opens the contact info panel as a dialog.
    void infoDialogRequested();
    // The view shows a modal view; it answers with finishModal(id, result).
    void modalRequested(int id, const QUrl &view, const QVariantMap &properties);
    // The view closes a modal view that is no longer waited for.
    void modalClosed(int id);
    void focusClearRequested();
    void composerFocusRequested();
    void recentEmojiChanged();

private:
    // The pages inbox dialog over the workspace's chat client, token,
    // capabilities and realtime client; completes when it closed.
    QCoro::Task<void> openPagesInboxPanel(QString token);

    struct Notice
    {
        bool shown = false;
        QString text;
        std::optional<NoticeAction> action;
    };
    void onSessionChanged();
    void onRootRebuilt();
    void updateLayout();
    void hideNotice();
    QCoro::Task<void> showPanel(WorkspacePanel panel, QString token, std::optional<ConversationThread> thread);
    // The story management page over the window; completes when it closed.
    QCoro::Task<void> openStoryManagement(QString token);

    QPointer<AppRootState> m_root;
    QPointer<AuthController> m_auth;
    HomeShellState *m_state;
    WorkspaceStories *m_stories;
    CallsWorkspace *m_calls;
    ConversationEntryModel *m_conversationEntries;
    ConversationEntryModel *m_contactEntries;
    bool m_started = false;
    bool m_disposed = false;
    double m_innerWidth = 0;
    WorkspaceLayout m_layout;
    int m_routedSection = -1;
    QString m_searchText;
    SaveFileChooser *m_saveChooser = nullptr;
    Notice m_notice;
    QTimer m_noticeTimer;
    AccountsDialogOpener m_openAccounts;
    bool m_accountsOpen = false;
    QHash<int, PanelOpener> m_panels;
    int m_nextModalId = 1;
    // Open modal views, each with the object its waiting step listens to.
    QHash<int, QPointer<QObject>> m_modals;
};
