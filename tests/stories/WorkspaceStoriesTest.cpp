// The workspace's stories against the devserver, with scripted dialogs and
// pickers: the strip's loads and their guards (a missing session, failures,
// overtaken answers, an account switch), the three strip actions, the
// viewer's actions (views, reactions, replies, activity), and the simple
// publish with its progress, fall-backs and failures.
#include "StoriesTestSupport.h"
#include "core/AppException.h"
#include "i18n/AppTranslations.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

using namespace StoriesTest;

namespace {

QJsonObject feedOf(const QJsonArray &stories, bool hasMyStory = false)
{
    return success(QJsonObject{{"items", stories}, {"has_my_story", hasMyStory}});
}

QJsonObject storyJson(const QString &id, const QString &owner)
{
    return QJsonObject{{"id", id}, {"story_id", id.toInt()}, {"owner_user_id", owner},
        {"items", QJsonArray{QJsonObject{{"story_id", id.toInt()}, {"story_media_id", id.toInt() * 10}}}}};
}

} // namespace

class WorkspaceStoriesTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_files;

private slots:
    void initTestCase()
    {
        if (!DevServer::installConfig())
            QSKIP("needs the devserver (PARLOHAUS_CONFIG)");
        switchUiLocale(AppLocale{QStringLiteral("en"), QString()});
    }

    void init() { DevServer::control(QStringLiteral("reset")); }

    // The first load fills the strip; the model's rows carry the strip's roles.
    void stripRows()
    {
        Shell shell(QStringLiteral("1001"), false);
        QAbstractItemModelTester tester(shell.stories->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        shell.state->initialize();
        QVERIFY(shell.stories->loading());
        QVERIFY(shell.waitLoaded());
        QCOMPARE(shell.storyIds(), (QStringList{"31", "32", "33", "34"}));
        QVERIFY(shell.stories->hasMyStory());
        QVERIFY(!shell.stories->error());
        QCOMPARE(shell.state->storyModel(), shell.stories->model());
        QVERIFY(shell.state->hasMyStory());

        QAbstractItemModel *model = shell.stories->model();
        const auto row = [model](int r) {
            const QModelIndex at = model->index(r, 0);
            return QStringList{at.data(StoryStripSource::DisplayNameRole).toString(),
                at.data(StoryStripSource::OwnRole).toBool() ? "own" : "",
                at.data(StoryStripSource::UnviewedRole).toBool() ? "unviewed" : ""};
        };
        QCOMPARE(row(0), (QStringList{"Ada Lindqvist", "own", ""}));
        QCOMPARE(row(1), (QStringList{"Bruno Okafor", "", "unviewed"}));
        QCOMPARE(row(2), (QStringList{"Chiara Ferri", "", ""}));
        QCOMPARE(row(3), (QStringList{"Harbour Radio", "", ""}));
        QCOMPARE(model->index(2, 0).data(StoryStripSource::AvatarUrlRole).toString(),
            DevServer::origin() + QStringLiteral("/media/stories/331.png"));

        // A reload with the same stories changes rows in place, never resets.
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
        runTask(shell.stories->loadStories(false));
        QCOMPARE(resets.count(), 0);
        QCOMPARE(removed.count(), 0);
        QCOMPARE(model->rowCount(), 4);
    }

    void loadGuardsAndFailures()
    {
        Shell shell;
        QVERIFY(shell.waitLoaded());
        // A failed load: the error text, loading off, the list kept.
        answerNext(
            QStringLiteral("/stories"), 503, QJsonObject{{"status", "error"}, {"message", "Stories are resting."}});
        runTask(shell.stories->loadStories(false));
        QCOMPARE(shell.stories->error().value_or(QString()), QStringLiteral("Stories are resting."));
        QVERIFY(!shell.stories->loading());
        QCOMPARE(shell.stories->stories().size(), 4);
        QCOMPARE(shell.state->storiesErrorValue(), QStringLiteral("Stories are resting."));
        // A silent load shows no loading mark, keeps the error until it has
        // succeeded, and records its own failure.
        QSignalSpy changes(shell.stories, &StoryStripSource::changed);
        bool sawLoading = false;
        connect(shell.stories, &StoryStripSource::changed, this, [&] { sawLoading |= shell.stories->loading(); });
        answerNext(QStringLiteral("/stories"), 500, QJsonObject{{"status", "error"}, {"message", "Still resting."}});
        runTask(shell.stories->loadStories(true));
        QCOMPARE(shell.stories->error().value_or(QString()), QStringLiteral("Still resting."));
        runTask(shell.stories->loadStories(true));
        QVERIFY(!shell.stories->error());
        QVERIFY(!sawLoading);

        // Without a session: a silent load does nothing, a visible one says so.
        shell.session.token.clear();
        StoriesTest::takeRequests();
        changes.clear();
        runTask(shell.stories->loadStories(true));
        QCOMPARE(changes.count(), 0);
        runTask(shell.stories->loadStories(false));
        QCOMPARE(shell.stories->error().value_or(QString()), WorkspaceStories::missingSessionText);
        QVERIFY(!shell.stories->loading());
        QVERIFY(StoriesTest::takeRequests(QStringLiteral("/stories")).isEmpty());
    }

    // An answer that a newer load has overtaken is dropped.
    void overtakenLoadIsDropped()
    {
        Shell shell;
        QVERIFY(shell.waitLoaded());
        answerNext(QStringLiteral("/stories"), 200, feedOf({storyJson("77", "1002")}), 1500);
        QCoro::Task<void> older = shell.stories->loadStories(false);
        QCoro::Task<void> newer = shell.stories->loadStories(true);
        runTask(std::move(newer));
        QCOMPARE(shell.storyIds(), (QStringList{"31", "32", "33", "34"}));
        runTask(std::move(older));
        QCOMPARE(shell.storyIds(), (QStringList{"31", "32", "33", "34"}));
        QVERIFY(!shell.stories->loading());
    }

    // An account switch while a load runs: the strip empties at once and the
    // earlier account's answer never reaches it.
    void accountSwitchMidLoad()
    {
        Shell shell;
        QVERIFY(shell.waitLoaded());
        delayNext(QStringLiteral("/stories"), 1500);
        QCoro::Task<void> earlier = shell.stories->loadStories(false);
        QVERIFY(shell.stories->loading());
        shell.session.userId = QStringLiteral("1002");
        shell.session.token = DevServer::sessionFor(QStringLiteral("1002"));
        shell.state->sessionChanged();
        // Emptied by the reset; the new session's load has started.
        QCOMPARE(shell.stories->model()->rowCount(), 0);
        QVERIFY(!shell.stories->hasMyStory());
        runTask(std::move(earlier));
        QTRY_VERIFY_WITH_TIMEOUT(!shell.stories->loading() && !shell.stories->stories().isEmpty(), waitLimitMs(10000));
        // Bruno's own story comes first.
        QCOMPARE(shell.storyIds().first(), QStringLiteral("32"));
        QVERIFY(shell.stories->model()->index(0, 0).data(StoryStripSource::OwnRole).toBool());
    }

    // View all: the first unseen story, else the first; without stories the
    // composer; after a failed load, a visible reload.
    void viewAll()
    {
        Shell shell;
        QVERIFY(shell.waitLoaded());
        shell.state->openStories();
        QTRY_COMPARE(shell.dialogs.viewers.size(), 1);
        QCOMPARE(shell.dialogs.viewers.at(0).story.id(), QStringLiteral("32"));
        QCOMPARE(shell.dialogs.viewers.at(0).token, shell.session.token);
        QCOMPARE(shell.dialogs.viewers.at(0).currentUserId, QStringLiteral("1001"));
        QCOMPARE(shell.dialogs.viewers.at(0).stories, shell.stories);

        // Everything seen: the first story.
        for (const qint64 id : {321, 322})
            runTask(shell.stories->markStoryViewed(shell.item(id)));
        QVERIFY(!shell.stories->stories().at(1).hasUnviewedFor(QStringLiteral("1001")));
        shell.state->openStories();
        QTRY_COMPARE(shell.dialogs.viewers.size(), 2);
        QCOMPARE(shell.dialogs.viewers.at(1).story.id(), QStringLiteral("31"));

        // After a failed first load: view all reloads visibly and opens nothing.
        shell.stories->reset();
        answerNext(QStringLiteral("/stories"), 500, QJsonObject{{"status", "error"}, {"message", "Down."}});
        runTask(shell.stories->loadStories(false));
        QVERIFY(shell.stories->stories().isEmpty() && shell.stories->error());
        answerNext(QStringLiteral("/stories"), 200, feedOf({}), 800);
        shell.state->openStories();
        QVERIFY(shell.stories->loading());
        QVERIFY(!shell.stories->error());
        QTRY_VERIFY(!shell.stories->loading());
        QCOMPARE(shell.dialogs.viewers.size(), 2);
        QCOMPARE(shell.dialogs.composerTokens.size() + shell.dialogs.createDialogs, 0);
    }

    // With no stories and no error, view all opens the composer: the layered
    // one only when "native" is exactly true and the program has it.
    void viewAllOpensAComposer_data()
    {
        QTest::addColumn<QJsonValue>("native");
        QTest::addColumn<bool>("layeredAvailable");
        QTest::addColumn<bool>("layered");
        QTest::newRow("true") << QJsonValue(true) << true << true;
        QTest::newRow("text true") << QJsonValue("true") << true << false;
        QTest::newRow("number 1") << QJsonValue(1) << true << false;
        QTest::newRow("false") << QJsonValue(false) << true << false;
        QTest::newRow("true, no layered composer yet") << QJsonValue(true) << false << false;
    }
    void viewAllOpensAComposer()
    {
        QFETCH(QJsonValue, native);
        QFETCH(bool, layeredAvailable);
        QFETCH(bool, layered);
        DevServer::control(QStringLiteral("capabilities"), QJsonObject{{"native", native}});
        answerNext(QStringLiteral("/stories"), 200, feedOf({}));
        Shell shell;
        shell.dialogs.layeredComposer = layeredAvailable;
        QTRY_VERIFY(!shell.state->capabilities().data().isEmpty() && !shell.stories->loading());
        QVERIFY(shell.stories->stories().isEmpty());
        shell.state->openStories();
        QTRY_COMPARE(shell.dialogs.composerTokens.size() + shell.dialogs.createDialogs, 1);
        QCOMPARE(shell.dialogs.composerTokens.size(), layered ? 1 : 0);
        QVERIFY(shell.dialogs.viewers.isEmpty());
    }

    // The layered composer reloads the strip silently after a publish.
    void layeredComposerReloads()
    {
        Shell shell;
        QVERIFY(shell.waitLoaded());
        QTRY_VERIFY(!shell.state->capabilities().data().isEmpty());
        StoriesTest::takeRequests();
        runTask(shell.stories->openStoryComposer());
        QCOMPARE(shell.dialogs.composerTokens, QList<QString>{shell.session.token});
        QVERIFY(StoriesTest::takeRequests(QStringLiteral("/stories")).isEmpty());
        shell.dialogs.composerPublishes = true;
        runTask(shell.stories->openStoryComposer());
        QCOMPARE(StoriesTest::takeRequests(QStringLiteral("/stories")), QStringList{"GET /stories"});
        // Without a session nothing opens.
        shell.session.token.clear();
        runTask(shell.stories->openStoryComposer());
        QCOMPARE(shell.dialogs.composerTokens.size(), 2);
    }

    void viewerReloadsSilentlyWhenClosed()
    {
        Shell shell;
        QVERIFY(shell.waitLoaded());
        StoriesTest::takeRequests();
        // A story without items opens nothing and reloads nothing.
        runTask(shell.stories->openStoryViewer(Story()));
        QVERIFY(shell.dialogs.viewers.isEmpty());

        QTRY_VERIFY(!shell.state->reactionTypes().isEmpty());
        shell.dialogs.holdViewer = true;
        bool sawLoading = false;
        connect(shell.stories, &StoryStripSource::changed, this, [&] { sawLoading |= shell.stories->loading(); });
        shell.state->openStoryViewer(1);
        QTRY_COMPARE(shell.dialogs.viewers.size(), 1);
        QCOMPARE(shell.dialogs.viewers.at(0).story.id(), QStringLiteral("32"));
        QCOMPARE(shell.dialogs.viewers.at(0).reactionTypes, shell.state->reactionTypes());
        QVERIFY(StoriesTest::takeRequests(QStringLiteral("/stories")).isEmpty());
        // The reload after closing fails: its text replaces the error.
        answerNext(QStringLiteral("/stories"), 500, QJsonObject{{"status", "error"}, {"message", "Gone fishing."}});
        shell.dialogs.closeViewer();
        QTRY_COMPARE(shell.stories->error().value_or(QString()), QStringLiteral("Gone fishing."));
        QVERIFY(!sawLoading);
        QCOMPARE(StoriesTest::takeRequests(QStringLiteral("/stories")), QStringList{"GET /stories"});
        shell.state->openStoryViewer(9); // no such row
        QCOMPARE(shell.dialogs.viewers.size(), 1);
    }

    void markViewed()
    {
        Shell shell;
        QVERIFY(shell.waitLoaded());
        StoriesTest::takeStoryRequests();
        // Own items, seen items and items without ids send nothing.
        runTask(shell.stories->markStoryViewed(shell.item(311)));
        runTask(shell.stories->markStoryViewed(shell.item(331)));
        runTask(shell.stories->markStoryViewed(shell.stories->stories().at(3).items().at(0)));
        QVERIFY(StoriesTest::takeStoryRequests().isEmpty());

        runTask(shell.stories->markStoryViewed(shell.item(321)));
        QVERIFY(shell.item(321).viewerHasViewed());
        QCOMPARE(shell.item(321).viewsCount(), 1);
        QCOMPARE(shell.item(321).reactionsCount(), 1);
        QCOMPARE(shell.stories->stories().at(1).viewsCount(), 1); // the sum of its items
        QVERIFY(shell.stories->model()->index(1, 0).data(StoryStripSource::UnviewedRole).toBool());

        // An answer without counts (or with a fraction) keeps the counts
        // (the site never hears of this view).
        answerNext(QStringLiteral("/stories/view"), 200, success(QJsonObject{{"views_count", 12.5}}));
        runTask(shell.stories->markStoryViewed(shell.item(322)));
        QVERIFY(shell.item(322).viewerHasViewed());
        QCOMPARE(shell.item(322).viewsCount(), 0);
        QVERIFY(!shell.stories->model()->index(1, 0).data(StoryStripSource::UnviewedRole).toBool());

        // A failure is only logged.
        shell.stories->reset();
        runTask(shell.stories->loadStories(false));
        QVERIFY(!shell.item(322).viewerHasViewed());
        answerNext(QStringLiteral("/stories/view"), 500, QJsonObject{{"status", "error"}, {"message", "No."}});
        QTest::ignoreMessage(QtWarningMsg, "Unable to mark story as viewed: No.");
        runTask(shell.stories->markStoryViewed(shell.item(322)));
        QVERIFY(!shell.item(322).viewerHasViewed());
    }

    void react()
    {
        Shell shell;
        QVERIFY(shell.waitLoaded() && shell.settle());
        ReactionType love = ReactionType::fromJson(parse("{'key':'love','enabled':true}"));
        ReactionType wow = ReactionType::fromJson(parse("{'key':'wow','enabled':true}"));
        // An item without a reaction: one more, in every story that lists it.
        StoriesTest::takeRequests();
        runTask(shell.stories->reactToStory(shell.item(322), love));
        QCOMPARE(shell.item(322).reactionsCount(), 1);
        QCOMPARE(shell.item(322).currentUserReaction().value_or(QString()), QStringLiteral("love"));
        // The conversations and the strip reload in the background.
        QTRY_VERIFY(StoriesTest::requestsSoFar().contains(QStringLiteral("GET /chat/conversations"))
            && StoriesTest::requestsSoFar().contains(QStringLiteral("GET /stories")));
        // A second reaction replaces the key and keeps the count.
        runTask(shell.stories->reactToStory(shell.item(322), wow));
        QCOMPARE(shell.item(322).reactionsCount(), 1);
        QCOMPARE(shell.item(322).currentUserReaction().value_or(QString()), QStringLiteral("wow"));

        // A refused reaction fails and changes nothing here.
        const StoryItem own = shell.item(311);
        QCOMPARE(
            failureOf(shell.stories->reactToStory(own, love)), QStringLiteral("You cannot react to your own story."));
        QCOMPARE(shell.item(311), own);
        // Items without ids: nothing sent.
        StoriesTest::takeStoryRequests();
        runTask(shell.stories->reactToStory(shell.stories->stories().at(3).items().at(0), love));
        QVERIFY(StoriesTest::takeStoryRequests().isEmpty());
        // A failed conversation refresh after a reaction is only logged.
        answerNext(QStringLiteral("/chat/conversations"), 500, QJsonObject{{"status", "error"}, {"message", "Busy."}});
        QTest::ignoreMessage(QtWarningMsg, "Unable to refresh conversations after story action: Busy.");
        runTask(shell.stories->refreshConversationsAfterStoryAction());
    }

    void replies()
    {
        Shell shell;
        QVERIFY(shell.waitLoaded() && shell.settle());
        // The reply lands in the direct conversation, which the list shows
        // with it as its last message.
        runTask(shell.stories->replyToStory(shell.item(321), QStringLiteral("  Lovely lights  ")));
        const auto lastTextOf = [&shell](const QString &conversationId) {
            for (const ConversationSummary &c : shell.state->conversations())
                if (c.conversationId() == conversationId && c.lastMessage())
                    return c.lastMessage()->text();
            return QString();
        };
        QCOMPARE(lastTextOf(QStringLiteral("1")), QStringLiteral("Lovely lights"));

        // Stored, but the list reload fails: still reported sent.
        answerNext(QStringLiteral("/chat/conversations"), 500, QJsonObject{{"status", "error"}, {"message", "Busy."}});
        QTest::ignoreMessage(QtWarningMsg, "Unable to refresh conversations after story action: Busy.");
        QCOMPARE(failureOf(shell.stories->replyToStory(shell.item(322), QStringLiteral("Again"))),
            QStringLiteral("<no failure>"));

        // A refused reply reaches the viewer.
        QCOMPARE(failureOf(shell.stories->replyToStory(shell.item(311), QStringLiteral("me"))),
            QStringLiteral("You cannot reply to your own story."));
        // Blank texts and items without ids send nothing.
        StoriesTest::takeStoryRequests();
        runTask(shell.stories->replyToStory(shell.item(321), QStringLiteral("  ")));
        runTask(shell.stories->replyToStory(shell.stories->stories().at(3).items().at(0), QStringLiteral("hi")));
        QVERIFY(StoriesTest::takeStoryRequests().isEmpty());
    }

    void activityLists()
    {
        Shell shell;
        QVERIFY(shell.waitLoaded());
        QCOMPARE(runTask(shell.stories->loadStoryViewers(shell.item(311))).items().size(), 2);
        QCOMPARE(runTask(shell.stories->loadStoryReactions(shell.item(311))).items().at(0).reaction(),
            QStringLiteral("love"));
        QCOMPARE(failureOf([&] { runTask(shell.stories->loadStoryViewers(shell.item(321))); }),
            QStringLiteral("Only the owner of a story can see its activity."));
    }

    // The simple publish: the upload with its rising progress, the publish,
    // the fresh feed, the notice.
    void publishWithProgress()
    {
        Shell shell;
        QVERIFY(shell.waitLoaded());
        const QString path = writeBytes(m_files, QStringLiteral("harbour.webm"), 4 * 1024 * 1024);
        QList<double> progress;
        std::optional<double> whenIndeterminate;
        connect(shell.stories, &WorkspaceStories::publishProgressChanged, this, [&] {
            if (!shell.stories->publishing())
                return;
            if (!shell.stories->publishProgressIndeterminate())
                progress.append(shell.stories->publishProgress());
            else if (!whenIndeterminate)
                whenIndeterminate = shell.stories->publishProgress();
        });
        runTask(shell.stories->publishStoryMedia(
            QStringLiteral(" Harbour "), StoryComposerMedia(path, StoryComposerMediaType::video)));
        QVERIFY(!shell.stories->publishing());
        QVERIFY2(progress.size() >= 2, qPrintable(QString::number(progress.size())));
        QVERIFY(std::is_sorted(progress.cbegin(), progress.cend()));
        QVERIFY(progress.first() < 1.0);
        QCOMPARE(whenIndeterminate.value_or(-1), 1.0);
        const StoryItem added = shell.stories->stories().first().items().last();
        QCOMPARE(added.type(), QStringLiteral("video"));
        QCOMPARE(added.text(), QStringLiteral("Harbour"));
        QVERIFY(added.url().startsWith(DevServer::origin() + QStringLiteral("/uploads/")));
        QCOMPARE(shell.notices.shown, QStringList{"Story published."});
        QCOMPARE(shell.state->statusTextValue(), QStringLiteral("Story published."));
        QCOMPARE(shell.stories->model()->rowCount(), 4);
    }

    // The upload's source, else its URL; neither is a failure.
    void publishFallbacksAndFailures()
    {
        Shell shell;
        QVERIFY(shell.waitLoaded());
        ChatApiClient chat;
        const QString video = writeBytes(m_files, QStringLiteral("clip.webm"), 4096);
        const UploadResult earlier = runTask(chat.uploadVideo(video, shell.session.token));
        answerNext(
            QStringLiteral("/chat/upload/video"), 200, success(QJsonObject{{"source", " "}, {"url", earlier.url()}}));
        StoriesTest::takeStoryRequests();
        runTask(shell.stories->publishStoryMedia(QString(), StoryComposerMedia(video, StoryComposerMediaType::video)));
        const QJsonObject body = StoriesTest::takeStoryRequests().at(0).toObject().value("body").toObject();
        QCOMPARE(body.value("videos").toArray(), (QJsonArray{QJsonObject{{"source", earlier.url()}}}));
        QCOMPARE(body.value("photos").toArray(), QJsonArray());
        QCOMPARE(body.value("message").toString(), QString());
        QCOMPARE(shell.stories->stories().first().items().last().type(), QStringLiteral("video"));

        answerNext(QStringLiteral("/chat/upload/photo"), 200, success(QJsonObject{{"source", ""}, {"url", " "}}));
        const StoryComposerMedia photo(
            writePicture(m_files, QStringLiteral("p.png"), Qt::green, Qt::black), StoryComposerMediaType::image);
        QCOMPARE(failureOf(shell.stories->publishStoryMedia(QString(), photo)), WorkspaceStories::noUploadedMediaText);
        QVERIFY(!shell.stories->publishing());
        QVERIFY(StoriesTest::takeStoryRequests().isEmpty());

        // A refused publish comes back as it is, publishing off.
        answerNext(QStringLiteral("/stories/publish"), 403,
            QJsonObject{{"status", "error"}, {"message", "You can only publish your own uploads."}});
        QCOMPARE(failureOf(shell.stories->publishStoryMedia(QString(), photo)),
            QStringLiteral("You can only publish your own uploads."));
        QVERIFY(!shell.stories->publishing());

        shell.session.token.clear();
        QCOMPARE(failureOf(shell.stories->publishStoryMedia(QString(), photo)), WorkspaceStories::missingSessionText);
    }

    // While a publish runs: a second one and both story dialogs stay shut.
    void publishIsExclusive()
    {
        Shell shell;
        QVERIFY(shell.waitLoaded());
        QTRY_VERIFY(!shell.state->capabilities().data().isEmpty());
        const StoryComposerMedia photo(
            writePicture(m_files, QStringLiteral("q.png"), Qt::yellow, Qt::cyan), StoryComposerMediaType::image);
        delayNext(QStringLiteral("/chat/upload/photo"), 1200);
        QCoro::Task<void> first = shell.stories->publishStoryMedia(QString(), photo);
        QVERIFY(shell.stories->publishing());
        QCOMPARE(failureOf(shell.stories->publishStoryMedia(QString(), photo)), WorkspaceStories::publishBusyText);
        runTask(shell.stories->openStoryComposer());
        shell.state->openStoryComposer();
        QCOMPARE(shell.dialogs.composerTokens.size() + shell.dialogs.createDialogs, 0);
        runTask(std::move(first));
        QVERIFY(!shell.stories->publishing());
        runTask(shell.stories->openStoryComposer());
        QCOMPARE(shell.dialogs.composerTokens.size(), 1);
    }

    // An account switch during a publish: nothing of it reaches the new
    // session's strip, and the new session may publish at once.
    void accountSwitchDuringPublish()
    {
        Shell shell;
        QVERIFY(shell.waitLoaded());
        const StoryComposerMedia photo(
            writePicture(m_files, QStringLiteral("r.png"), Qt::magenta, Qt::gray), StoryComposerMediaType::image);
        delayNext(QStringLiteral("/chat/upload/photo"), 1200);
        QCoro::Task<void> publish = shell.stories->publishStoryMedia(QString(), photo);
        shell.session.userId = QStringLiteral("1003");
        shell.session.token = DevServer::sessionFor(QStringLiteral("1003"));
        shell.state->sessionChanged();
        QVERIFY(!shell.stories->publishing());
        runTask(std::move(publish));
        QVERIFY(shell.notices.shown.isEmpty());
        QTRY_VERIFY(!shell.stories->loading() && !shell.stories->stories().isEmpty());
        QCOMPARE(shell.storyIds().first(), QStringLiteral("33"));
        // The fixture's own story of 1003: three items and two layered frames.
        QCOMPARE(shell.stories->stories().first().items().size(), 5);
    }

    // The simple dialog gets the member's name ("You" when blank) and
    // picture, and publishes through the stories state.
    void createDialogPublishes()
    {
        DevServer::control(QStringLiteral("capabilities"), QJsonObject{{"native", false}});
        Shell shell;
        shell.session.userName = QStringLiteral(" ");
        shell.session.userPicture = QStringLiteral("https://site.test/ada.png");
        QVERIFY(shell.waitLoaded());
        QTRY_VERIFY(!shell.state->capabilities().data().isEmpty());
        const QString path = writePicture(m_files, QStringLiteral("s.png"), Qt::red, Qt::white);
        QStringList seen;
        shell.dialogs.createDialog = [&](CreateStoryState *state) -> QCoro::Task<bool> {
            seen = {state->userName(), state->userPhoto()};
            shell.pickers.answers.append(path);
            co_await state->pick(StoryComposerMediaType::image);
            state->setCaption(QStringLiteral("Made here"));
            QSignalSpy progress(state, &CreateStoryState::progressChanged);
            const auto finished = qCoro(state, &CreateStoryState::finished);
            state->publish();
            const bool published = co_await std::move(finished);
            co_return published &&progress.count() > 0;
        };
        runTask(shell.stories->openStoryComposer());
        QCOMPARE(shell.dialogs.createDialogs, 1);
        QCOMPARE(seen, (QStringList{"You", "https://site.test/ada.png"}));
        QCOMPARE(shell.pickers.asked, QList<ChatFileType>{ChatFileType::image});
        QCOMPARE(shell.stories->stories().first().items().last().text(), QStringLiteral("Made here"));
        QCOMPARE(shell.notices.shown, QStringList{"Story published."});
    }
};

PARLOHAUS_TEST(WorkspaceStoriesTest)
#include "WorkspaceStoriesTest.moc"
