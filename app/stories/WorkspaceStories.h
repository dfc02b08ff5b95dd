#pragma once

#include "chat/model/ReactionType.h"
#include "chat/state/StoryStripSource.h"
#include "stories/PublishProgress.h"
#include "stories/StoriesApiClient.h"
#include "stories/Story.h"
#include "stories/StoryActivity.h"
#include "stories/StoryComposerMedia.h"
#include "stories/StoryListModel.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

class ChatApiClient;
class HomeShellDialogs;
class HomeShellState;
class StoryDialogs;

// The stories of the signed-in workspace: the strip's stories and flags, its
// three actions (the viewer, the composer, view all), the simple publish of
// one photo or video with its upload progress, and the viewer's actions
// (views, reactions, replies, activity lists). It lives as long as the
// workspace state and owns its stories client.
//
// Each step takes the session token when it starts and applies its result
// only while the workspace is mounted and the token is unchanged; strip loads
// also carry a generation, so an answer that a newer load (or a reset, or a
// publish's fresh feed) has overtaken is dropped.
class WorkspaceStories : public StoryStripSource
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the messenger window for its workspace.")

    Q_PROPERTY(bool publishing READ publishing NOTIFY publishingChanged)
    // While a simple publish uploads: the share sent, 0 to 1; indeterminate
    // once the upload is done and the story is being published.
    Q_PROPERTY(double publishProgress READ publishProgress NOTIFY publishProgressChanged)
    Q_PROPERTY(bool publishProgressIndeterminate READ publishProgressIndeterminate NOTIFY publishProgressChanged)

public:
    static inline const QString missingSessionText = QStringLiteral("Missing session token. Please sign in again.");
    static inline const QString publishBusyText = QStringLiteral("A story is already being published.");
    static inline const QString noUploadedMediaText = QStringLiteral("The uploaded story media was not returned.");
    static inline const QString viewFailurePrefix = QStringLiteral("Unable to mark story as viewed: ");
    static inline const QString refreshFailurePrefix
        = QStringLiteral("Unable to refresh conversations after story action: ");

    // The workspace state, the dialogs and the file pickers are not owned;
    // the dialogs and pickers must outlive this object.
    WorkspaceStories(
        HomeShellState *shell, StoryDialogs *dialogs, HomeShellDialogs *pickers, QObject *parent = nullptr);

    StoriesApiClient *api() const { return m_api; }
    // The workspace's chat client (the story viewer's item actions and
    // polls); nullptr once the workspace state is gone.
    ChatApiClient *chatApi() const;

    // ---- the strip (StoryStripSource) -----------------------------------------
    QAbstractItemModel *model() const override { return m_model; }
    bool hasMyStory() const override { return m_hasMyStory; }
    bool loading() const override { return m_loading; }
    std::optional<QString> error() const override { return m_error; }
    QCoro::Task<void> load(bool silent) override { return loadStories(silent); }
    void reset() override;
    void openStories() override;
    void openComposer() override;
    void openViewer(int row) override;

    const QList<Story> &stories() const { return m_stories; }
    bool publishing() const { return m_publishing; }
    double publishProgress() const { return m_progress.value; }
    bool publishProgressIndeterminate() const { return m_progress.indeterminate; }
    const PublishProgress &progress() const { return m_progress; }

    // ---- operations ------------------------------------------------------------
    // Loads the strip; silent leaves the loading mark and the missing-session
    // error alone. Never fails: a failure becomes the error text.
    QCoro::Task<void> loadStories(bool silent = false);
    // The viewer on a story with items; the strip reloads silently after it.
    QCoro::Task<void> openStoryViewer(Story story);
    // The layered composer when the server enables "native" (and the program
    // has it), else the simple create-story dialog. Nothing without a session
    // or while a publish runs.
    QCoro::Task<void> openStoryComposer();
    // Uploads the file, publishes it, applies the fresh feed and shows
    // "story_published". Fails with the reason: no session, a publish
    // already running, no source returned by the upload, or the requests'.
    QCoro::Task<void> publishStoryMedia(QString caption, StoryComposerMedia media);
    QCoro::Task<StoryViewersPage> loadStoryViewers(StoryItem item);
    QCoro::Task<StoryReactionsPage> loadStoryReactions(StoryItem item);
    // Sends the trimmed reply, then reloads the conversation list (a failed
    // reload is only logged: the reply was stored). Nothing without a
    // session, with an item that has no ids or with a blank text.
    QCoro::Task<void> replyToStory(StoryItem item, QString text);
    // Reacts; the item takes the reaction (one more when it had none), then
    // the conversations and the strip reload in the background.
    QCoro::Task<void> reactToStory(StoryItem item, ReactionType type);
    // Marks another member's unseen item viewed with the answer's counts.
    // Never fails: a failure is logged.
    QCoro::Task<void> markStoryViewed(StoryItem item);
    // Reloads the first conversation page; a failure is only logged.
    QCoro::Task<void> refreshConversationsAfterStoryAction();

    // ---- the list updates ---------------------------------------------------------
    // Every item with the media id takes the reaction; its count goes up by
    // one when it had no (or a blank) reaction. Other stories stay as they are.
    static QList<Story> withReaction(const QList<Story> &stories, qint64 storyMediaId, const QString &reaction);
    // Every item with the media id is viewed with the counts; its story's
    // views become the sum of its items'.
    static QList<Story> withView(const QList<Story> &stories, qint64 storyMediaId, qint64 views, qint64 reactions);
    // The story view all opens: the first with an unseen item, else the first.
    static std::optional<Story> storyToOpen(const QList<Story> &stories, const QString &userId);

signals:
    void publishingChanged();
    void publishProgressChanged();

private:
    struct Guard
    {
        QPointer<WorkspaceStories> self;
        QPointer<HomeShellState> shell;
        QString token;
        bool gone() const;
        bool stale() const;
    };
    Guard guard() const;
    QString sessionToken() const;
    QString currentUserId() const;
    void setStories(QList<Story> stories);
    void setPublishing(bool publishing);
    void setProgress(double progress, bool indeterminate);
    void start(QCoro::Task<void> task, const char *label);

    QPointer<HomeShellState> m_shell;
    StoryDialogs *m_dialogs;
    HomeShellDialogs *m_pickers;
    StoriesApiClient *m_api;
    StoryListModel *m_model;

    QList<Story> m_stories;
    bool m_hasMyStory = false;
    bool m_loading = false;
    std::optional<QString> m_error;
    bool m_publishing = false;
    PublishProgress m_progress;
    // Counts strip loads and what overtakes them (a reset, a publish's feed).
    quint64 m_loadGeneration = 0;
};
