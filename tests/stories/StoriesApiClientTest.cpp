// The stories client against the devserver: what it sends, what it makes of
// the answers (the answer check, "data", unreadable payloads), refusals, and
// a stalled server.
#include "stories/StoriesApiClient.h"
#include "StoriesTestSupport.h"
#include "core/AppException.h"

using StoriesTest::failureOf;

// Runs the client's coroutines to their end with runTask and checks both directions: the values
// read from an answer, and the method, URL and body the devserver logged for the request. The two
// sessions are taken anew before each test because the server state is reset there. Reading the
// request log also clears it, so a call to takeStoryRequests() doubles as a marker: the next one
// holds only what was sent after it. Refusals are compared as text through failureOf, which gives
// "<no failure>" when nothing was thrown, so a missing refusal shows up as a mismatch.
class StoriesApiClientTest : public QObject
{
    Q_OBJECT

    QString ada;
    // Two members are needed because rights depend on ownership: story 31 shows its activity to
    // ada and refuses bruno, while bruno may not react to story 32, which is his own.
    QString bruno;

private slots:
    // A QSKIP raised here skips every test of the class, so a machine without the devserver
    // reports a skip and not a row of failures.
    void initTestCase()
    {
        if (!DevServer::installConfig())
            QSKIP("needs the devserver (PARLOHAUS_CONFIG)");
    }

    // Qt Test calls this before each test function and again before each data row, so every row of
    // answers() also begins with a reset server.
    void init()
    {
        DevServer::control(QStringLiteral("reset"));
        // The sessions are asked for after the reset, never kept across it.
        ada = DevServer::sessionFor(QStringLiteral("1001"));
        bruno = DevServer::sessionFor(QStringLiteral("1002"));
    }

    void feedAndActivity()
    {
        StoriesApiClient client;
        const StoriesFeed feed = runTask(client.fetchFeed(ada));
        QVERIFY(feed.hasMyStory());
        QCOMPARE(feed.stories().size(), 4); // the story of non-object items is dropped
        const Story chiara = feed.stories().at(2);
        QCOMPARE(chiara.storyId(), 33); // sent as text
        // The expected address is built from the current origin, so the test does not depend on
        // where the devserver listens.
        QCOMPARE(chiara.avatarUrl(), DevServer::origin() + QStringLiteral("/media/stories/331.png"));
        QCOMPARE(chiara.items().at(0).text(), QStringLiteral("Market day"));
        QVERIFY(chiara.items().at(0).viewerHasViewed()); // "current_user_viewed": "yes"
        QVERIFY(chiara.items().at(2).hasNativeStory());
        QVERIFY(feed.stories().at(1).items().at(0).isVideo());
        QVERIFY(!feed.stories().at(3).items().at(0).isAddressable()); // ids 0

        const StoryViewersPage viewers = runTask(client.fetchViewers(31, 311, ada));
        QCOMPARE(viewers.items().size(), 2);
        QCOMPARE(viewers.items().at(0).user().displayName(), QStringLiteral("Bruno Okafor"));
        const StoryReactionsPage reactions = runTask(client.fetchReactions(31, 311, ada));
        QCOMPARE(reactions.items().size(), 1);
        QCOMPARE(reactions.items().at(0).reaction(), QStringLiteral("love"));
        // Every activity query asks for offset 0, the ids as decimal text.
        runTask(client.fetchViewers(31, 311, ada));
        // The viewers are fetched twice to show that the client keeps no paging position: after a
        // first page of two viewers the second request still says offset=0. The list is compared
        // whole, so an additional request or another order fails too.
        QCOMPARE(StoriesTest::urlsOf(StoriesTest::takeStoryRequests()),
            (QStringList{"GET /api-addon-parlohaus/stories",
                "GET /api-addon-parlohaus/stories/viewers?story_id=31&story_media_id=311&offset=0",
                "GET /api-addon-parlohaus/stories/reactions?story_id=31&story_media_id=311&offset=0",
                "GET /api-addon-parlohaus/stories/viewers?story_id=31&story_media_id=311&offset=0"}));
        // Only the owner sees them.
        QCOMPARE(failureOf([&] { runTask(client.fetchViewers(31, 311, bruno)); }),
            QStringLiteral("Only the owner of a story can see its activity."));
    }

    // The activity URL replaces any query the configured path carries.
    void activityUrlReplacesQuery()
    {
        const QString origin = DevServer::origin();
        // The stray page=3 must vanish and offset=9 must not survive beside the client's own
        // offset=0.
        QJsonObject endpoints{{"storiesViewers", origin + "/api-addon-parlohaus/stories/viewers?page=3&offset=9"}};
        const ApiRuntimeConfig saved = ApiRuntimeConfig::current();
        ApiRuntimeConfig::install(ApiRuntimeConfig::fromJson(
            QJsonObject{{"origin", origin}, {"credential", "c"}, {"signatureSeed", "s"}, {"endpoints", endpoints}},
            QStringLiteral("stories test")));
        const QUrl url = StoriesApiClient::activityUrl(QStringLiteral("storiesViewers"), 4, 5);
        // The runtime config is shared by the whole process. It is put back before the comparison
        // because a failing QCOMPARE returns from the function at once, which would leave the
        // altered endpoints to later tests.
        ApiRuntimeConfig::install(saved);
        QCOMPARE(url.toString(), origin + "/api-addon-parlohaus/stories/viewers?story_id=4&story_media_id=5&offset=0");
    }

    void actionsSendTrimmedTextsAndNumbers()
    {
        StoriesApiClient client;
        const QJsonObject viewed = runTask(client.markViewed(32, 321, ada));
        QCOMPARE(viewed.value("views_count").toInt(), 1);
        runTask(client.react(QStringLiteral("  wow "), 32, 321, ada));
        const QJsonObject reply = runTask(client.reply(QStringLiteral("  See you there \n"), 32, 321, ada));
        QVERIFY(!reply.value("conversation_id").toString().isEmpty());
        // The log is read before bruno's refused reaction below, so the count of three covers just
        // the view, the reaction and the reply.
        const QJsonArray requests = StoriesTest::takeStoryRequests();
        QCOMPARE(requests.size(), 3);
        // Whole objects are compared, so a surplus key in the body fails as well as a missing one.
        QCOMPARE(requests.at(0).toObject().value("body").toObject(),
            (QJsonObject{{"story_id", 32}, {"story_media_id", 321}}));
        QCOMPARE(requests.at(1).toObject().value("body").toObject(),
            (QJsonObject{{"story_id", 32}, {"story_media_id", 321}, {"reaction", "wow"}}));
        QCOMPARE(requests.at(2).toObject().value("body").toObject(),
            (QJsonObject{{"story_id", 32}, {"story_media_id", 321}, {"message", "See you there"}}));
        // The ids travel as JSON numbers.
        QVERIFY(requests.at(2).toObject().value("body").toObject().value("story_id").isDouble());

        QCOMPARE(failureOf([&] { runTask(client.react(QStringLiteral("love"), 32, 321, bruno)); }),
            QStringLiteral("You cannot react to your own story."));
    }

    void publishSendsTrimmedSources()
    {
        ChatApiClient chat;
        QTemporaryDir dir;
        const UploadResult photo = runTask(
            chat.uploadPhoto(StoriesTest::writePicture(dir, QStringLiteral("p.png"), Qt::red, Qt::blue), ada));
        StoriesApiClient client;
        // Throws away what was logged so far, so that the size of 1 below counts the publish
        // request alone.
        StoriesTest::takeStoryRequests();
        // Of the two photo sources one is blank and must be dropped; the other has two blanks
        // before and one after and must arrive trimmed, leaving a single entry in "photos".
        const StoriesFeed feed = runTask(client.publishMedia(
            QStringLiteral("  Hello  "), {QStringLiteral(" "), QStringLiteral("  ") + photo.source() + " "}, {}, ada));
        // The publish call answers with a feed, in which the new item is the last one of the first
        // story.
        QCOMPARE(feed.stories().first().items().last().url(), photo.url());
        QCOMPARE(feed.stories().first().items().last().text(), QStringLiteral("Hello"));
        const QJsonArray requests = StoriesTest::takeStoryRequests();
        QCOMPARE(requests.size(), 1);
        // With no video given, "videos" is still sent, as an empty list.
        QCOMPARE(requests.at(0).toObject().value("body").toObject(),
            (QJsonObject{{"message", "Hello"}, {"photos", QJsonArray{QJsonObject{{"source", photo.source()}}}},
                {"videos", QJsonArray()}}));

        // Nothing usable: no request at all.
        QCOMPARE(failureOf([&] { runTask(client.publishMedia(QStringLiteral("x"), {QStringLiteral(" ")}, {}, ada)); }),
            QStringLiteral("Choose a photo or video before publishing."));
        // A null string counts as blank just as " " does, and the rule holds for videos as for
        // photos.
        QCOMPARE(failureOf([&] { runTask(client.publishMedia(QString(), {}, {QString()}, ada)); }),
            QStringLiteral("Choose a photo or video before publishing."));
        QVERIFY(StoriesTest::takeStoryRequests().isEmpty());
    }

    // The answer check and the payload, one case a row.
    void answers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonObject>("envelope");
        QTest::addColumn<QString>("failure"); // empty: the feed reads
        // The status word is compared without regard to case, but the next row shows that it is
        // not trimmed: " success" is a failure even with HTTP 200.
        QTest::newRow("SUCCESS in upper case")
            << 200 << QJsonObject{{"status", "SUCCESS"}, {"data", QJsonObject()}} << "";
        QTest::newRow("success with a leading blank")
            << 200 << QJsonObject{{"status", " success"}, {"message", "Not quite."}} << "Not quite.";
        // The HTTP status and the status word must both be good; either one alone does not pass.
        QTest::newRow("500 though success")
            << 500 << QJsonObject{{"status", "success"}, {"message", "Broken."}} << "Broken.";
        // The failure text falls through in order: "message", then "error", then a fixed sentence,
        // and a text of blanks counts as missing at each step.
        QTest::newRow("blank message, an error")
            << 500 << QJsonObject{{"status", "error"}, {"message", " "}, {"error", "Quota reached"}} << "Quota reached";
        QTest::newRow("both blank") << 500 << QJsonObject{{"status", "error"}, {"message", ""}, {"error", " "}}
                                    << "Unable to complete the stories request.";
        // A null "data" is an empty feed, while a value of the wrong type, here or in "items", is
        // an error.
        QTest::newRow("data null") << 200 << QJsonObject{{"status", "success"}, {"data", QJsonValue()}} << "";
        QTest::newRow("data a list") << 200 << QJsonObject{{"status", "success"}, {"data", QJsonArray{1}}}
                                     << "The server returned an invalid stories response.";
        QTest::newRow("items an object") << 200
                                         << QJsonObject{{"status", "success"},
                                                {"data", QJsonObject{{"items", QJsonObject()}}}}
                                         << "The server returned an invalid stories response.";
    }
    void answers()
    {
        QFETCH(int, status);
        QFETCH(QJsonObject, envelope);
        QFETCH(QString, failure);
        StoriesApiClient client;
        // The prepared answer serves one request, the next whose URL contains "/stories", so it
        // must be set right before the fetch.
        StoriesTest::answerNext(QStringLiteral("/stories"), status, envelope);
        StoriesFeed feed;
        // The lambda assigns to the outer feed only if the fetch returns; after a failure the feed
        // stays as constructed.
        const QString actual = failureOf([&] { feed = runTask(client.fetchFeed(ada)); });
        QCOMPARE(actual, failure.isEmpty() ? QStringLiteral("<no failure>") : failure);
        if (failure.isEmpty())
            QVERIFY(feed.stories().isEmpty() && !feed.hasMyStory());
    }

    void emptyPayloads()
    {
        StoriesApiClient client;
        const QJsonObject nullData{{"status", "success"}, {"data", QJsonValue()}};
        // The ids 1 and 2 need not exist, since the prepared answer replaces the server's own.
        StoriesTest::answerNext(QStringLiteral("/stories/viewers"), 200, nullData);
        QVERIFY(runTask(client.fetchViewers(1, 2, ada)).items().isEmpty());
        StoriesTest::answerNext(QStringLiteral("/stories/reactions"), 200, nullData);
        QVERIFY(runTask(client.fetchReactions(1, 2, ada)).items().isEmpty());
        StoriesTest::answerNext(QStringLiteral("/stories/reply"), 200, nullData);
        QCOMPARE(runTask(client.reply(QStringLiteral("x"), 32, 321, ada)), QJsonObject());
    }

    void unreadableAndStalledAnswers()
    {
        StoriesApiClient client;
        StoriesTest::answerNextRaw(QStringLiteral("/stories"), 200, QStringLiteral("<html>Hello</html>"));
        {
            LogCapture log;
            ApiLogger::setEnabled(true);
            QCOMPARE(failureOf([&] { runTask(client.fetchFeed(ada)); }),
                QStringLiteral("The server returned an invalid stories response."));
            ApiLogger::setEnabled(false);
            // The HTML page arrives with status 200, so the log must hold the response as well as
            // the error raised on reading it.
            QVERIFY(log.all().contains(QStringLiteral("[API RESPONSE]")));
            QVERIFY(log.all().contains(QStringLiteral("[API ERROR]")));
            // The session token must not reach the log, even with logging switched on.
            QVERIFY(!log.all().contains(ada));
        }

        ApiClientProfile profile = ApiClientProfile::stories();
        // 800 ms keeps the wait short and is worded as "0.8 seconds" in the message.
        profile.timeoutMs = 800;
        StoriesApiClient impatient(profile, nullptr);
        StoriesTest::stallNext(QStringLiteral("/stories"));
        // The "network: " prefix is put there by failureOf for a NetworkError, so it proves that
        // the timeout surfaced as a transport error and not as an AppException like the unreadable
        // answer above.
        QCOMPARE(failureOf([&] { runTask(impatient.fetchFeed(ada)); }),
            QStringLiteral("network: The request timed out after 0.8 seconds."));
    }
};

PARLOHAUS_TEST(StoriesApiClientTest)
#include "StoriesApiClientTest.moc"
