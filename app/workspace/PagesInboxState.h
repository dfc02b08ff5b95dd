#pragma once

#include "chat/model/AppCapabilities.h"
#include "chat/model/ChatMessage.h"
#include "chat/model/ReactionType.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <algorithm>
#include <optional>

class ChatApiClient;
class HomeShellDialogs;
class MessageListModel;
class RealtimeClient;

// The two waits of the pages inbox, in one place so tests can shorten them.
struct PagesInboxDurations
{
    int searchDebounceMs = 300; // directory search after the last keystroke
    int realtimeDebounceMs = 200; // open thread reload after the last realtime event
};

// The pages inbox dialog: in the managed mode the member answers the inboxes
// of the pages they manage, acting as the page; in the directory mode they
// find a page in the site's directory and write to it as themselves.
//
// It borrows the workspace's chat client, token, capabilities, realtime
// client and dialogs, and owns nothing of the workspace. The selection is a
// chain (mode, page, conversation, messages) in which each step clears what
// depends on it. Every answer is checked, after its wait, against the dialog
// still being open and the page, conversation, mode and search text it was
// asked for; a list's answer is also dropped when a newer load of that list
// started.
class PagesInboxState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The pages inbox is opened by the workspace.")

    Q_PROPERTY(bool managedMode READ managedMode NOTIFY modeChanged)
    Q_PROPERTY(QString searchText READ searchText NOTIFY modeChanged)
    // Each {id, title}, in list order.
    Q_PROPERTY(QVariantList pages READ pages NOTIFY pagesChanged)
    Q_PROPERTY(QString selectedPageId READ selectedPageIdText NOTIFY pagesChanged)
    Q_PROPERTY(int selectedPageIndex READ selectedPageIndex NOTIFY pagesChanged)
    Q_PROPERTY(bool pagesHasMore READ pagesHasMore NOTIFY pagesChanged)
    // Each {id, title}, in list order.
    Q_PROPERTY(QVariantList conversations READ conversations NOTIFY inboxChanged)
    Q_PROPERTY(bool inboxHasMore READ inboxHasMore NOTIFY inboxChanged)
    Q_PROPERTY(QString conversationId READ conversationIdText NOTIFY threadChanged)
    Q_PROPERTY(bool hasConversation READ hasConversation NOTIFY threadChanged)
    Q_PROPERTY(MessageListModel *messages READ messageModel CONSTANT)
    Q_PROPERTY(bool messagesHasMore READ messagesHasMore NOTIFY threadChanged)
    Q_PROPERTY(bool hasPinned READ hasPinned NOTIFY threadChanged)
    Q_PROPERTY(QString pinnedText READ pinnedText NOTIFY threadChanged)
    Q_PROPERTY(bool hasReply READ hasReply NOTIFY threadChanged)
    Q_PROPERTY(QString replyText READ replyText NOTIFY threadChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY flagsChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY flagsChanged)
    Q_PROPERTY(bool inboxLoading READ inboxLoading NOTIFY flagsChanged)
    Q_PROPERTY(bool threadLoading READ threadLoading NOTIFY flagsChanged)
    Q_PROPERTY(QString notice READ noticeText NOTIFY flagsChanged)
    Q_PROPERTY(QVariantList reactionTypes READ reactionTypeList NOTIFY reactionTypesChanged)
    Q_PROPERTY(AppCapabilities capabilities READ capabilities CONSTANT)
    // The attachment buttons: each only when its capability is exactly true.
    Q_PROPERTY(bool photosOffered READ photosOffered CONSTANT)
    Q_PROPERTY(bool videosOffered READ videosOffered CONSTANT)
    Q_PROPERTY(bool filesOffered READ filesOffered CONSTANT)
    Q_PROPERTY(bool gifsOffered READ gifsOffered CONSTANT)
    Q_PROPERTY(QString composerText READ composerText WRITE setComposerText NOTIFY composerChanged)

public:
    PagesInboxState(ChatApiClient *api, QString token, AppCapabilities capabilities, RealtimeClient *realtime,
        HomeShellDialogs *dialogs, QObject *parent = nullptr);
    ~PagesInboxState() override;

    void setDurations(const PagesInboxDurations &durations) { m_durations = durations; }

    // The start sequence: the first page list, the reaction types and the
    // realtime subscription. Once.
    void start();
    // The dialog closed: timers and the subscription end, and what is still
    // running changes nothing afterwards.
    Q_INVOKABLE void close();
    bool isOpen() const { return m_open; }

    // ---- readable state ---------------------------------------------------------
    bool managedMode() const { return m_managedMode; }
    const QString &searchText() const { return m_searchText; }
    QVariantList pages() const;
    const QList<QJsonObject> &pageObjects() const { return m_pages; }
    const std::optional<QString> &selectedPageId() const { return m_selectedPageId; }
    QString selectedPageIdText() const { return m_selectedPageId.value_or(QString()); }
    int selectedPageIndex() const;
    bool pagesHasMore() const { return m_pagesHasMore; }
    const std::optional<QString> &pagesBefore() const { return m_pagesBefore; }
    const std::optional<QString> &pagesCursor() const { return m_pagesCursor; }
    QVariantList conversations() const;
    const QList<QJsonObject> &conversationObjects() const { return m_conversations; }
    bool inboxHasMore() const { return m_inboxHasMore; }
    const std::optional<QString> &inboxCursor() const { return m_inboxCursor; }
    const std::optional<QString> &conversationId() const { return m_conversationId; }
    QString conversationIdText() const { return m_conversationId.value_or(QString()); }
    bool hasConversation() const { return m_conversationId.has_value(); }
    MessageListModel *messageModel() const { return m_messages; }
    QList<ChatMessage> messages() const;
    bool messagesHasMore() const { return m_messagesHasMore; }
    const std::optional<QString> &messagesCursor() const { return m_messagesCursor; }
    const std::optional<QJsonObject> &pinnedMessage() const { return m_pinnedMessage; }
    bool hasPinned() const { return m_pinnedMessage.has_value(); }
    QString pinnedText() const;
    const std::optional<ChatMessage> &replyTarget() const { return m_replyTarget; }
    bool hasReply() const { return m_replyTarget.has_value(); }
    QString replyText() const;
    bool busy() const { return m_busy; }
    bool loading() const { return m_pageLoads > 0 || m_inboxLoads > 0; }
    bool inboxLoading() const { return m_inboxLoads > 0; }
    bool threadLoading() const { return m_threadLoads > 0; }
    const std::optional<QString> &notice() const { return m_notice; }
    QString noticeText() const { return m_notice.value_or(QString()); }
    const QList<ReactionType> &reactionTypes() const { return m_reactionTypes; }
    QVariantList reactionTypeList() const;
    const AppCapabilities &capabilities() const { return m_capabilities; }
    bool photosOffered() const { return m_capabilities.isEnabled(QStringLiteral("chat_photos")); }
    bool videosOffered() const { return m_capabilities.isEnabled(QStringLiteral("chat_videos")); }
    bool filesOffered() const { return m_capabilities.isEnabled(QStringLiteral("chat_files")); }
    bool gifsOffered() const { return m_capabilities.isEnabled(QStringLiteral("chat_gifs")); }
    const QString &composerText() const { return m_composerText; }
    void setComposerText(const QString &text);

    // ---- rules the view shows -------------------------------------------------------
    // The delete button: in the managed mode for a message sent as a page, in
    // the directory mode for the member's own message.
    Q_INVOKABLE bool canDelete(const ChatMessage &message) const;
    // The title of a page object ("page_title", else "page_name") and of a
    // conversation object ("name", else "user_fullname", else "user_name").
    static QString pageTitle(const QJsonObject &page);
    static QString conversationTitle(const QJsonObject &conversation);
    // The dialog's box in the window, and its two layouts: from 650 wide the
    // columns stand side by side, below it the page picker is on top.
    Q_INVOKABLE double boxWidth(double windowWidth) const { return std::clamp(windowWidth - 80, 320.0, 1000.0); }
    Q_INVOKABLE double boxHeight(double windowHeight) const { return std::clamp(windowHeight - 180, 300.0, 650.0); }
    Q_INVOKABLE bool sideBySide(double boxWidth) const { return boxWidth >= 650; }
    // A conversation row is selected when its id is the open one.
    Q_INVOKABLE bool isOpenConversation(const QString &id) const { return m_conversationId == id; }

    // ---- operations (each also as a start* for the view) ------------------------------
    QCoro::Task<void> loadPages(bool more = false);
    QCoro::Task<void> loadInbox(bool more = false);
    QCoro::Task<void> selectPage();
    QCoro::Task<void> loadThread(bool older = false);
    // GET "/chat/native/<name>": the answer's "data" object ({} when missing
    // or null); any other "data" fails with "Unexpected answer from the server.".
    QCoro::Task<QJsonObject> fetchNative(QString name, QList<QPair<QString, QString>> query);
    QCoro::Task<void> send(QJsonObject extra = {});
    QCoro::Task<void> pickGif();
    // kind: "photos", "videos" or "files".
    QCoro::Task<void> attachMany(QString kind);
    // action: "react", "unreact", "pin", "unpin" or "delete" (which asks first).
    QCoro::Task<void> messageAction(QString action, ChatMessage message, std::optional<QString> reaction = {});
    // The reaction rule of a key chosen in a message's reaction menu.
    static QString reactionActionFor(const ChatMessage &message, const QString &key);

    // Immediate handlers of the view.
    Q_INVOKABLE void switchMode(bool managed);
    Q_INVOKABLE void onSearchChanged(const QString &text);
    Q_INVOKABLE void choosePage(const QString &pageId);
    Q_INVOKABLE void openInboxConversation(const QString &conversationId);
    void openInboxConversation(const QJsonObject &conversation);
    Q_INVOKABLE void setReplyTarget(const ChatMessage &message);
    Q_INVOKABLE void clearReplyTarget();
    Q_INVOKABLE void react(const ChatMessage &message, const QString &key);
    Q_INVOKABLE void startLoadPagesMore();
    Q_INVOKABLE void startLoadInboxMore();
    Q_INVOKABLE void startLoadOlder();
    Q_INVOKABLE void startSend();
    Q_INVOKABLE void startPickGif();
    Q_INVOKABLE void startAttach(const QString &kind);
    Q_INVOKABLE void startAction(const QString &action, const ChatMessage &message);
    Q_INVOKABLE void unpinPinned();
    Q_INVOKABLE void copyText(const ChatMessage &message) const;

signals:
    void modeChanged();
    void pagesChanged();
    void inboxChanged();
    void threadChanged();
    // A page of the open conversation's messages arrived: the newest page
    // (older false) or a page of older ones in front.
    void threadLoaded(bool older);
    void flagsChanged();
    void reactionTypesChanged();
    void composerChanged();

private:
    struct Selection;
    Selection selection() const;
    // Read through the pointer: a step resumed after the state went must not call into it.
    static bool stillOpen(const QPointer<PagesInboxState> &self) { return self && self->m_open; }
    bool asPage() const { return m_managedMode; }
    QString asPageQuery() const { return m_managedMode ? QStringLiteral("1") : QStringLiteral("0"); }
    void setNotice(std::optional<QString> text);
    void setBusy(bool busy);
    void countLoad(int &counter, int delta);
    // Opens the conversation: clears its messages, cursor, reply and notice,
    // tells the realtime client, then loads it.
    void openConversation(std::optional<QString> id, bool announceAsPage);
    void clearThread();
    void onRealtimeEvent();
    QCoro::Task<void> loadReactionTypes();
    QCoro::Task<void> runAction(QString action, ChatMessage message, std::optional<QString> reaction);

    QPointer<ChatApiClient> m_api;
    QString m_token;
    AppCapabilities m_capabilities;
    QPointer<RealtimeClient> m_realtime;
    HomeShellDialogs *m_dialogs;
    PagesInboxDurations m_durations;
    bool m_started = false;
    bool m_open = true;

    QString m_composerText;
    bool m_managedMode = true;
    std::optional<QString> m_pagesBefore;
    std::optional<QString> m_pagesCursor;
    QString m_searchText;
    QTimer m_searchDebounce;
    bool m_pagesHasMore = false;
    QList<QJsonObject> m_pages;
    QList<QJsonObject> m_conversations;
    MessageListModel *m_messages;
    std::optional<QString> m_selectedPageId;
    std::optional<QString> m_conversationId;
    std::optional<QString> m_inboxCursor;
    std::optional<QString> m_messagesCursor;
    std::optional<QString> m_notice;
    std::optional<ChatMessage> m_replyTarget;
    std::optional<QJsonObject> m_pinnedMessage;
    QList<ReactionType> m_reactionTypes;
    bool m_busy = false;
    bool m_inboxHasMore = false;
    bool m_messagesHasMore = false;
    QTimer m_realtimeDebounce;
    QMetaObject::Connection m_realtimeSubscription;

    // Loads running per list, and the newest load of each list: an answer
    // from an older one is dropped.
    int m_pageLoads = 0;
    int m_inboxLoads = 0;
    int m_threadLoads = 0;
    quint64 m_pagesGeneration = 0;
    quint64 m_inboxGeneration = 0;
    quint64 m_threadGeneration = 0;
};
