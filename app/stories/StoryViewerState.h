#pragma once

#include "chat/api/ChatApiClient.h"
#include "chat/model/ReactionType.h"
#include "core/NoticePresenter.h"
#include "stories/Story.h"
#include "stories/StoryActivity.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <optional>

class StoryActivityLists;
class WorkspaceStories;

// What the viewer calls outside itself. Each may be left unset in a test;
// the step that needs an unset one does nothing.
struct StoryViewerCallbacks
{
    // Reports an item as viewed; the workspace decides whether anything is
    // sent and swallows failures.
    std::function<void(StoryItem)> view;
    std::function<QCoro::Task<void>(StoryItem, ReactionType)> react;
    std::function<QCoro::Task<void>(StoryItem, QString)> reply;
    std::function<QCoro::Task<StoryViewersPage>(StoryItem)> loadViewers;
    std::function<QCoro::Task<StoryReactionsPage>(StoryItem)> loadReactions;
    // The item actions' requests: a path under the API base, a JSON body
    // (POST) or none (GET), query parameters; the answer object.
    using Request = std::function<QCoro::Task<QJsonObject>(
        QString path, std::optional<QJsonObject> body, std::optional<ChatApiClient::Query> query)>;
    Request request;
};

// The state of the story viewer: one member's story shown item by item,
// with the member's own reactions and replies, view reports, the activity
// lists of the own story and the item actions (highlight, delete, report).
// The view makes one per opening and binds to it; everything it is given is
// set once, before the first frame.
//
// The story object is never refreshed while the viewer is open, so the
// reactions given here are kept in two local maps (by story media id) that
// override what the story says. Answers that arrive after the viewer has
// gone change nothing: every step holds the state through a QPointer.
//
// The item actions ask the member through the view: promptRequested(id,
// kind, input) opens a dialog, which answers with answerPrompt(id, answer)
// (an undefined answer when dismissed). Kinds: "confirmDelete" (answer
// true/false), "chooseHighlight" (input "highlights", a list of {label,
// value}; answer the value or "new"), "highlightTitle" (answer a text),
// "chooseReport" (input "options", a list of {label, value}; answer the
// value). One action runs at a time.
class StoryViewerState : public QObject, public NoticePresenter
{
    Q_OBJECT
    QML_ELEMENT

    // ---- given at opening ----
    Q_PROPERTY(Story story READ story WRITE setStory NOTIFY inputsChanged)
    Q_PROPERTY(QString currentUserId READ currentUserId WRITE setCurrentUserId NOTIFY inputsChanged)
    Q_PROPERTY(QString sessionToken READ sessionToken WRITE setSessionToken NOTIFY inputsChanged)
    // ReactionType values in the server's order.
    Q_PROPERTY(QVariantList reactionTypes READ reactionTypeList WRITE setReactionTypeList NOTIFY inputsChanged)
    // The workspace's stories state, whose actions the viewer calls.
    Q_PROPERTY(QObject *stories READ stories WRITE setStories NOTIFY inputsChanged)
    // The chat client lent to layered items (their polls).
    Q_PROPERTY(QObject *api READ api NOTIFY inputsChanged)

    // ---- derived from the inputs ----
    Q_PROPERTY(bool ownStory READ ownStory NOTIFY inputsChanged)
    Q_PROPERTY(QString title READ title NOTIFY inputsChanged)
    Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY inputsChanged)
    Q_PROPERTY(int count READ count NOTIFY inputsChanged)
    // The first reaction types offered as chips (at most chipLimit): {key,
    // tooltip, imageUrl (trimmed), emoji}.
    Q_PROPERTY(QVariantList chipTypes READ chipTypes NOTIFY inputsChanged)
    // Where the navigation zone ends above the bottom, and where the caption
    // box's lower edge is: higher over the reply bar of others' stories.
    Q_PROPERTY(int navigationBottomInset READ navigationBottomInset NOTIFY inputsChanged)
    Q_PROPERTY(int captionBottomInset READ captionBottomInset NOTIFY inputsChanged)

    // ---- the current item ----
    Q_PROPERTY(int index READ index NOTIFY currentChanged)
    Q_PROPERTY(StoryItem currentItem READ currentItem NOTIFY currentChanged)
    // The current item's counts (the pill of the own story).
    Q_PROPERTY(int viewsCount READ viewsCount NOTIFY currentChanged)
    Q_PROPERTY(int reactionsCount READ reactionsCount NOTIFY currentChanged)
    Q_PROPERTY(bool hasPrevious READ hasPrevious NOTIFY currentChanged)
    Q_PROPERTY(bool hasNext READ hasNext NOTIFY currentChanged)
    Q_PROPERTY(bool hasDocument READ hasDocument NOTIFY currentChanged)
    // Which media view shows the item: "document", "text", "video" or "image".
    Q_PROPERTY(QString mediaKind READ mediaKind NOTIFY currentChanged)
    Q_PROPERTY(QString mediaUrl READ mediaUrl NOTIFY currentChanged)
    // Names the media view: a new key builds a new view (a document by its
    // item, a video or an image by its address).
    Q_PROPERTY(QString mediaKey READ mediaKey NOTIFY currentChanged)
    // The gradient text view's text: the item's text, "Story" when blank.
    Q_PROPERTY(QString storyText READ storyText NOTIFY currentChanged)
    Q_PROPERTY(bool showCaption READ showCaption NOTIFY currentChanged)
    Q_PROPERTY(bool showSubtitle READ showSubtitle NOTIFY currentChanged)
    Q_PROPERTY(bool showChips READ showChips NOTIFY currentChanged)
    Q_PROPERTY(bool showReplyField READ showReplyField NOTIFY currentChanged)
    // {value, labelKey} per entry of the item's menu; empty: no menu.
    Q_PROPERTY(QVariantList menuItems READ menuItems NOTIFY currentChanged)

    // ---- replies, reactions, notices, actions ----
    Q_PROPERTY(QString replyText READ replyText WRITE setReplyText NOTIFY replyChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY replyChanged)
    Q_PROPERTY(QString pendingReaction READ pendingReactionText NOTIFY reactionChanged)
    Q_PROPERTY(bool reactionPending READ reactionPending NOTIFY reactionChanged)
    // The last failure; empty when none.
    Q_PROPERTY(QString notice READ noticeText NOTIFY noticeChanged)
    // A short confirmation ("Reply sent.", "Saved") shown for a while.
    Q_PROPERTY(QString transientNotice READ transientNotice NOTIFY transientNoticeChanged)
    // An item action waits for a dialog or the server.
    Q_PROPERTY(bool actionBusy READ actionBusy NOTIFY actionChanged)

public:
    static inline const QString ownTitle = QStringLiteral("My story");
    static inline const QString replySentText = QStringLiteral("Reply sent.");
    static inline const QString blankStoryText = QStringLiteral("Story");
    static inline const QString badHighlightText = QStringLiteral("This highlight cannot be chosen.");
    static inline const QString noViewerText = QStringLiteral("The story viewer has closed.");
    static constexpr int chipLimit = 7;
    static constexpr int titleLimit = 100;
    static constexpr int transientMs = NoticeDurations::standardMs;

    explicit StoryViewerState(QObject *parent = nullptr);
    ~StoryViewerState() override;

    // ---- inputs ----
    const Story &story() const { return m_story; }
    void setStory(const Story &story);
    const QString &currentUserId() const { return m_currentUserId; }
    void setCurrentUserId(const QString &id);
    const QString &sessionToken() const { return m_sessionToken; }
    void setSessionToken(const QString &token);
    const QList<ReactionType> &reactionTypes() const { return m_reactionTypes; }
    void setReactionTypes(const QList<ReactionType> &types);
    QVariantList reactionTypeList() const;
    void setReactionTypeList(const QVariantList &types);
    QObject *stories() const;
    // Takes the callbacks and the chat client from the workspace's stories.
    void setStories(QObject *stories);
    QObject *api() const;
    void setCallbacks(StoryViewerCallbacks callbacks);

    // ---- layout ----
    // The content box inside a window: 14 free on each side, at most 500 by 740.
    Q_INVOKABLE static double contentWidth(double windowWidth);
    Q_INVOKABLE static double contentHeight(double windowHeight);

    bool ownStory() const;
    QString title() const;
    QString avatarUrl() const { return m_story.avatarUrl(); }
    int count() const { return int(m_story.items().size()); }
    QVariantList chipTypes() const;
    int navigationBottomInset() const { return ownStory() ? 110 : 154; }
    int captionBottomInset() const { return ownStory() ? 92 : 146; }

    // ---- the current item ----
    int index() const { return m_index; }
    // The item at the index with the reactions given here.
    StoryItem currentItem() const;
    int viewsCount() const { return int(currentItem().viewsCount()); }
    int reactionsCount() const { return int(currentItem().reactionsCount()); }
    bool hasPrevious() const { return m_index > 0; }
    bool hasNext() const { return m_index < count() - 1; }
    bool hasDocument() const;
    QString mediaKind() const;
    QString mediaUrl() const;
    QString mediaKey() const;
    QString storyText() const;
    bool showCaption() const;
    bool showSubtitle() const;
    bool showChips() const;
    bool showReplyField() const;
    QVariantList menuItems() const;
    // The chip's tooltip: the title as stored, else the key when it is blank.
    static QString chipTooltip(const ReactionType &type);
    Q_INVOKABLE bool chipSelected(const QString &key) const;
    Q_INVOKABLE bool chipPending(const QString &key) const;

    // ---- replies, reactions, notices ----
    const QString &replyText() const { return m_replyText; }
    void setReplyText(const QString &text);
    bool sending() const { return m_sending; }
    const std::optional<QString> &pendingReaction() const { return m_pendingReaction; }
    QString pendingReactionText() const { return m_pendingReaction.value_or(QString()); }
    bool reactionPending() const { return m_pendingReaction.has_value(); }
    const std::optional<QString> &notice() const { return m_notice; }
    QString noticeText() const { return m_notice.value_or(QString()); }
    const QString &transientNotice() const { return m_transient; }
    bool actionBusy() const { return m_actionBusy; }

    // Layered items report "desktop_saved" after a vote here.
    void showNotice(const QString &text, int durationMs, std::optional<NoticeAction> action) override;

    // ---- actions ----
    // Reports the current item viewed (the view calls it after its first frame).
    Q_INVOKABLE void markCurrentViewed();
    // The next item, or closing at the last.
    Q_INVOKABLE void showNext();
    Q_INVOKABLE void showPrevious();
    // Sends the reply field's text (trimmed) as a reply to the current item.
    Q_INVOKABLE void reply();
    // Reacts to the current item with the offered type of this key.
    Q_INVOKABLE void react(const QString &key);
    void reactWith(const ReactionType &type);
    // The activity lists of the current item, owned by `owner` (the sheet):
    // the viewers' load starts first, then the reactions'.
    Q_INVOKABLE StoryActivityLists *startActivity(QObject *owner);
    // Runs an item action ("highlight", "delete", "report", or another key
    // as the path); nothing while one runs.
    Q_INVOKABLE void runItemAction(const QString &key);
    Q_INVOKABLE void answerPrompt(int id, const QVariant &answer);

    // The report reasons of a categories answer, depth-first (each entry
    // right before its own descendants, the server's order at every level):
    // {label, value}, value the category id as a whole number or undefined.
    static QVariantList flattenCategories(const QJsonObject &answer);
    // The highlights of a highlights answer: {label, value}, value the
    // "highlight_id", else "id", as text.
    static QVariantList highlightOptions(const QJsonObject &answer);

signals:
    void inputsChanged();
    void currentChanged();
    void replyChanged();
    void reactionChanged();
    void noticeChanged();
    void transientNoticeChanged();
    void actionChanged();
    // The view closes the viewer.
    void closeRequested();
    // The view asks the member (see the class comment).
    void promptRequested(int id, const QString &kind, const QVariantMap &input);

private:
    QCoro::Task<QVariant> ask(QString kind, QVariantMap input);
    static QCoro::Task<void> runAction(QPointer<StoryViewerState> self, QString key);
    static QCoro::Task<void> sendReply(
        QPointer<StoryViewerState> self, StoryViewerCallbacks callbacks, StoryItem item, QString text);
    static QCoro::Task<void> sendReaction(QPointer<StoryViewerState> self, StoryViewerCallbacks callbacks,
        StoryItem item, ReactionType type, QString previous, qint64 previousCount);
    void setNotice(std::optional<QString> notice);
    void showTransient(const QString &text, int durationMs = transientMs);
    void setActionBusy(bool busy);
    std::optional<QVariant> documentValue(const QString &key) const;

    Story m_story;
    QString m_currentUserId;
    QString m_sessionToken;
    QList<ReactionType> m_reactionTypes;
    QPointer<WorkspaceStories> m_stories;
    QPointer<QObject> m_api;
    StoryViewerCallbacks m_callbacks;

    int m_index = 0;
    QHash<qint64, QString> m_localReactions;
    QHash<qint64, qint64> m_localReactionCounts;
    QString m_replyText;
    bool m_sending = false;
    std::optional<QString> m_pendingReaction;
    std::optional<QString> m_notice;
    QString m_transient;
    QTimer m_transientTimer;
    bool m_actionBusy = false;
    int m_nextPrompt = 1;
    // Prompts the view has not answered yet, each with what its step waits on.
    QHash<int, QPointer<QObject>> m_prompts;
};
