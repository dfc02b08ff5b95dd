// The stories values and their readers: the two tolerant readers, every
// field's keys and fall-backs, the derived values, the copies, the skip rule
// for malformed entries, and the list updates of views and reactions.
#include "StoriesTestSupport.h"
#include "stories/StoriesFeed.h"
#include "stories/StoryActivity.h"
#include "stories/StoryReaders.h"
#include "stories/WorkspaceStories.h"

#include "chat/model/JsonRead.h"

#include <QJsonArray>

// Feeds small JSON texts to the readers of items, stories, feeds and activity pages, and compares
// what their accessors give back. Most tests come in pairs: Qt Test runs the "_data" method first,
// then the method of the same name once for each row it added. A row's JSON goes through
// StoriesTest::parse, then a fromJson, and the getters are compared with the row's other columns.
// The list tests go one step further and pass the stories of a parsed feed to the WorkspaceStories
// functions, which return their result and leave the input list usable for comparison. What the
// tests share is the origin set once at the start; the rest is built anew in each run.
class StoryModelsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { StoriesTest::installOrigin(); }

    // The rule depends on the JSON kind: a bool counts as it is, a number when it is not zero, and
    // a text only when it is one of a few words, compared without outer blanks or case. Null,
    // absent, array and object read as false and raise no error.
    void storyFlag_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("expected");
        QTest::newRow("true") << QJsonValue(true) << true;
        QTest::newRow("false") << QJsonValue(false) << false;
        QTest::newRow("number 2") << QJsonValue(2) << true;
        QTest::newRow("number 0") << QJsonValue(0) << false;
        QTest::newRow("number -0.5") << QJsonValue(-0.5) << true;
        // A text is not turned into a number first: 2 as a number is true, but "2" as a text is
        // false, while "1" is true.
        QTest::newRow("text 2") << QJsonValue("2") << false;
        QTest::newRow("text 1") << QJsonValue("1") << true;
        QTest::newRow("text On with blanks") << QJsonValue("  On ") << true;
        QTest::newRow("text YES") << QJsonValue("YES") << true;
        QTest::newRow("text 0") << QJsonValue("0") << false;
        QTest::newRow("text off") << QJsonValue("off") << false;
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << false;
        // Undefined is what QJsonObject::value() returns for a missing key, so a lookup can be
        // handed to the reader without a check for the key.
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << false;
        QTest::newRow("array") << QJsonValue(QJsonArray{true}) << false;
        QTest::newRow("object") << QJsonValue(QJsonObject{{"a", true}}) << false;
    }
    void storyFlag()
    {
        QFETCH(QJsonValue, value);
        QFETCH(bool, expected);
        QCOMPARE(readStoryFlag(value), expected);
    }

    // The test passes -1 as the fall-back and no readable row has -1 as its value, so an expected
    // -1 can only mean that the reader gave up.
    void storyInt_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("whole") << QJsonValue(12) << qint64(12);
        QTest::newRow("12.9 truncates") << QJsonValue(12.9) << qint64(12);
        QTest::newRow("-3.7 truncates toward zero") << QJsonValue(-3.7) << qint64(-3);
        QTest::newRow("text 12") << QJsonValue("12") << qint64(12);
        QTest::newRow("text with blanks") << QJsonValue(" 12 ") << qint64(12);
        QTest::newRow("text -4") << QJsonValue("-4") << qint64(-4);
        // A text has to be a whole number throughout. The number 12.9 is cut to 12, but the text
        // "12.9" gives the fall-back.
        QTest::newRow("text 12.9") << QJsonValue("12.9") << qint64(-1);
        QTest::newRow("text abc") << QJsonValue("abc") << qint64(-1);
        QTest::newRow("true") << QJsonValue(true) << qint64(-1);
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << qint64(-1);
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << qint64(-1);
        // 1e30 is far above the largest qint64, about 9.2e18. In C++ a cast of such a double is
        // undefined, so the range has to be checked before the conversion.
        QTest::newRow("beyond range") << QJsonValue(1e30) << qint64(-1);
        QTest::newRow("text beyond range") << QJsonValue("99999999999999999999") << qint64(-1);
    }
    void storyInt()
    {
        QFETCH(QJsonValue, value);
        QFETCH(qint64, expected);
        QCOMPARE(readStoryInt(value, -1), expected);
    }

    // The fields of an item: which key wins, and what each reads as.
    void itemFields_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QJsonObject>("expected");
        // The one row that lists all nine fields. A missing reaction is null here, not an empty
        // text, because the getter returns an optional.
        QTest::newRow("all defaults") << QByteArray("{}")
                                      << StoriesTest::parse("{'storyId':0,'storyMediaId':0,'text':'','timeAgo':'',"
                                                            "'viewed':false,'reaction':null,'hasNative':false,"
                                                            "'mediaUrl':'','posterUrl':''}");
        QTest::newRow("ids as text and fraction") << QByteArray("{'story_id':'12','story_media_id':12.9}")
                                                  << StoriesTest::parse("{'storyId':12,'storyMediaId':12}");
        // Item ids fall back to 0, so 0 stands for an id that is missing or cannot be read.
        QTest::newRow("text 12.9 id") << QByteArray("{'story_id':'12.9'}") << StoriesTest::parse("{'storyId':0}");
        QTest::newRow("viewed null, current text yes")
            << QByteArray("{'viewer_has_viewed':null,'current_user_viewed':'yes'}")
            << StoriesTest::parse("{'viewed':true}");
        // Together with the row before: null hands over to the next key, but false is an answer
        // and ends the search. A plain "or" of the two keys would give true here and break this
        // row.
        QTest::newRow("viewed false wins over current true")
            << QByteArray("{'viewer_has_viewed':false,'current_user_viewed':true}")
            << StoriesTest::parse("{'viewed':false}");
        QTest::newRow("text, else linkText")
            << QByteArray("{'text':null,'linkText':'Hi','time_ago':null,'timeAgo':'1h'}")
            << StoriesTest::parse("{'text':'Hi','timeAgo':'1h'}");
        // For texts only null or a missing key leads on to the next key; an empty text is a value.
        // The media addresses differ, as the row with a blank "url" below shows.
        QTest::newRow("text wins even when empty")
            << QByteArray("{'text':'','linkText':'Hi'}") << StoriesTest::parse("{'text':''}");
        QTest::newRow("number text form") << QByteArray("{'text':12,'current_user_reaction':7}")
                                          << StoriesTest::parse("{'text':'12','reaction':'7'}");
        QTest::newRow("native story object")
            << QByteArray("{'native_story':{'layers':[]}}") << StoriesTest::parse("{'hasNative':true}");
        // Only a JSON object counts as a native story. An array, or a text that itself holds JSON,
        // reads as none and does not fail the item.
        QTest::newRow("native story array")
            << QByteArray("{'native_story':[1]}") << StoriesTest::parse("{'hasNative':false}");
        QTest::newRow("native story text")
            << QByteArray("{'native_story':'{}'}") << StoriesTest::parse("{'hasNative':false}");
        // Both forms resolve against the origin, the path with a leading slash and the bare file
        // name.
        QTest::newRow("relative media made absolute")
            << QByteArray("{'src':'/media/a.png','preview':'b.png'}")
            << StoriesTest::parse("{'mediaUrl':'https://site.test/media/a.png','posterUrl':'https://site.test/b.png'}");
        // All four keys that can supply an address hold a refused scheme, so no fall-back is left
        // and both fields end up empty.
        QTest::newRow("unsafe schemes read as absent") << QByteArray(
            "{'url':'javascript:alert(1)','src':'file:///etc/passwd','preview_url':'data:x',"
            "'preview':'ftp://h/x'}") << StoriesTest::parse("{'mediaUrl':'','posterUrl':''}");
        // The blank "url" is passed over and "src" supplies the media, while the poster takes
        // "preview_url" and does not fall back to the media.
        QTest::newRow("media: url, src, preview url, then preview")
            << QByteArray("{'url':' ','src':'https://m/s.png','preview_url':'https://m/p.png'}")
            << StoriesTest::parse("{'mediaUrl':'https://m/s.png','posterUrl':'https://m/p.png'}");
        QTest::newRow("a photo's poster falls back to the media")
            << QByteArray("{'url':'https://m/p.png'}")
            << StoriesTest::parse("{'mediaUrl':'https://m/p.png','posterUrl':'https://m/p.png'}");
        // A video's address must never be loaded as a picture.
        QTest::newRow("a video without a preview has no poster")
            << QByteArray("{'type':'video','url':'https://m/v.webm'}")
            << StoriesTest::parse("{'mediaUrl':'https://m/v.webm','posterUrl':''}");
        QTest::newRow("a video by MIME type without a preview has no poster")
            << QByteArray("{'mime_type':'video/webm','url':'https://m/v.webm'}")
            << StoriesTest::parse("{'mediaUrl':'https://m/v.webm','posterUrl':''}");
        // With no "url" or "src" the media falls back to "preview_url". That address is then the
        // video itself, so it must not serve as the poster as well.
        QTest::newRow("a video whose only address is its preview URL has no poster")
            << QByteArray("{'type':'video','preview_url':'https://m/v.webm'}")
            << StoriesTest::parse("{'mediaUrl':'https://m/v.webm','posterUrl':''}");
        QTest::newRow("a video's preview picture is its poster")
            << QByteArray("{'type':'video','url':'https://m/v.webm','preview':'https://m/v.jpg'}")
            << StoriesTest::parse("{'mediaUrl':'https://m/v.webm','posterUrl':'https://m/v.jpg'}");
    }
    void itemFields()
    {
        QFETCH(QByteArray, json);
        QFETCH(QJsonObject, expected);
        const StoryItem item = StoryItem::fromJson(StoriesTest::parse(json));
        // Gathers the getters under the names the rows use. A missing reaction is turned into JSON
        // null, so that it can match the null in the defaults row.
        const QJsonObject actual{{"storyId", item.storyId()}, {"storyMediaId", item.storyMediaId()},
            {"text", item.text()}, {"timeAgo", item.timeAgo()}, {"viewed", item.viewerHasViewed()},
            {"reaction", item.currentUserReaction() ? QJsonValue(*item.currentUserReaction()) : QJsonValue()},
            {"hasNative", item.hasNativeStory()}, {"mediaUrl", item.mediaUrl()}, {"posterUrl", item.posterUrl()}};
        // Most rows name just the fields they are about, so the comparison has to go by the keys
        // of the expected object and let the others pass.
        STORIES_COMPARE_FIELDS(actual, expected);
    }

    // The subtitle joins the trimmed time and the view count with two blanks. A blank time or a
    // count of 0 drops out together with the separator, so "2h" and 5 give "2h  5 views", and 3
    // views alone give "3 views".
    void itemDerived_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("video");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("count alone") << QByteArray("{'views_count':3}") << false << "3 views";
        QTest::newRow("one view") << QByteArray("{'views_count':'1','time_ago':'  '}") << false << "1 views";
        QTest::newRow("time alone") << QByteArray("{'time_ago':' 2 hours ago '}") << false << "2 hours ago";
        QTest::newRow("both") << QByteArray("{'time_ago':'2h','views_count':5}") << false << "2h  5 views";
        QTest::newRow("neither") << QByteArray("{'views_count':0}") << false << "";
        QTest::newRow("upper-case VIDEO/MP4") << QByteArray("{'mime_type':'VIDEO/MP4'}") << true << "";
        QTest::newRow("media type Video") << QByteArray("{'media_type':'Video'}") << true << "";
        // The video check ignores case but does not trim: "VIDEO/MP4" is a video, " video" is not.
        QTest::newRow("type with a blank") << QByteArray("{'type':' video','mime_type':'image/png'}") << false << "";
        QTest::newRow("mime with a blank") << QByteArray("{'mime_type':' video/mp4'}") << false << "";
    }
    void itemDerived()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, video);
        QFETCH(QString, subtitle);
        const StoryItem item = StoryItem::fromJson(StoriesTest::parse(json));
        QCOMPARE(item.isVideo(), video);
        QCOMPARE(item.subtitle(), subtitle);
    }

    // copyWith replaces the values it is given, keeps the others and returns a new object. What an
    // empty argument means differs between an item and a story, which the two halves of this test
    // pin down.
    void itemCopies()
    {
        const StoryItem item = StoryItem::fromJson(StoriesTest::parse(
            "{'story_id':3,'story_media_id':4,'views_count':2,'reactions_count':1,'current_user_reaction':'love',"
            "'text':'kept'}"));
        // Nothing given: the old reaction stays (a copy never clears it).
        const StoryItem same = item.copyWith({});
        QCOMPARE(same, item);
        // Designated initialisers must follow the order in which the members are declared, so
        // reordering that struct stops this call from compiling.
        const StoryItem changed = item.copyWith({.reactionsCount = 5,
            .viewerHasViewed = true,
            .currentUserReaction = QStringLiteral("wow"),
            .viewsCount = 9});
        QCOMPARE(changed.reactionsCount(), 5);
        QVERIFY(changed.viewerHasViewed());
        QCOMPARE(changed.currentUserReaction(), std::optional<QString>(QStringLiteral("wow")));
        QCOMPARE(changed.viewsCount(), 9);
        QCOMPARE(changed.text(), QStringLiteral("kept"));
        // The media id has to survive a copy, because the list updates find their items by it.
        QCOMPARE(changed.storyMediaId(), 4);
        QCOMPARE(item.reactionsCount(), 1); // the original is untouched

        // The first argument of a story's copyWith is the new item list, so {} empties the list,
        // whereas for an item {} means no change. The view count stays 7 when left out, and a
        // given 0 does replace it.
        const Story story = Story::fromJson(StoriesTest::parse("{'id':'s','views_count':7,'items':[{'id':'a'}]}"));
        QCOMPARE(story.copyWith({}).viewsCount(), 7);
        QVERIFY(story.copyWith({}).items().isEmpty());
        QCOMPARE(story.copyWith(story.items(), 0).viewsCount(), 0);
        QCOMPARE(story.copyWith(story.items(), 0).id(), QStringLiteral("s"));
    }

    // Owner, ownership, unviewed, avatar and name of a story.
    void storyDerived_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QString>("ownerId");
        QTest::addColumn<bool>("owned");
        QTest::addColumn<bool>("unviewed");
        QTest::addColumn<QString>("avatar");
        QTest::addColumn<QString>("name");
        // Blanks around the asked id are removed before the comparison, so " 42 " owns the story
        // of "42". An own story never counts as unviewed, even though its item has not been seen.
        QTest::newRow("owner id with blanks around the asked id")
            << QByteArray("{'owner_user_id':'42','items':[{'viewer_has_viewed':false}]}") << " 42 "
            << "42" << true << false << ""
            << "Story";
        // The stored id is not trimmed: " 42" is returned with its blank and does not match "42".
        // The story therefore counts as someone else's, and its unseen item makes it unviewed.
        QTest::newRow("stored owner with a leading blank")
            << QByteArray("{'owner_user_id':' 42','items':[{'viewer_has_viewed':false}]}") << "42"
            << " 42" << false << true << ""
            << "Story";
        // Both ids are empty and would compare as equal, so ownership needs its own check for an
        // empty id. Without it, a user with no id would own every story that has no owner.
        QTest::newRow("empty id owns nothing")
            << QByteArray("{'owner_user_id':'','user_id':'','author':{'user_id':''},'items':[{}]}") << ""
            << "" << false << true << ""
            << "Story";
        // A blank "owner_user_id" is passed over, and with no "user_id" the author's id is taken.
        // The only item has been viewed, so nothing is unviewed although the story belongs to
        // another user.
        QTest::newRow("user id, then the author's")
            << QByteArray("{'owner_user_id':'  ','author':{'user_id':'7'},'items':[{'viewer_has_viewed':true}]}") << "8"
            << "7" << false << false << ""
            << "Story";
        QTest::newRow("blank owner falls to user id")
            << QByteArray("{'owner_user_id':' ','user_id':'9','items':[]}") << "9"
            << "9" << true << false << ""
            << "Story";
        // Blank values of the author are skipped: the name moves on from "display_name" to
        // "user_fullname" and is trimmed, and the avatar falls back to the story's own photo.
        QTest::newRow("names and photos")
            << QByteArray("{'user_id':'1','name':' Page ','photo':'https://p/s.png',"
                          "'author':{'display_name':' ','user_fullname':' Ada L ','photo':' '},'items':[{}]}")
            << "2"
            << "1" << false << true << "https://p/s.png"
            << "Ada L";
        QTest::newRow("author photo first") << QByteArray(
            "{'photo':'https://p/s.png','author':{'photo':'https://p/a.png','user_name':'ada'},"
            "'items':[{}]}") << "2"
                                            << "" << false << true << "https://p/a.png"
                                            << "ada";
        // The story's own name is returned with its blanks, unlike the author's names, which are
        // trimmed. When neither gives a name the result is "Story", as in the first rows.
        QTest::newRow("story name when the author has none")
            << QByteArray("{'name':' Page ','author':{'display_name':'','name':' '},'items':[{}]}") << "2"
            << "" << false << true << ""
            << " Page ";
    }
    void storyDerived()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, userId);
        QFETCH(QString, ownerId);
        QFETCH(bool, owned);
        QFETCH(bool, unviewed);
        QFETCH(QString, avatar);
        QFETCH(QString, name);
        const Story story = Story::fromJson(StoriesTest::parse(json));
        QCOMPARE(story.ownerId(), ownerId);
        QCOMPARE(story.isOwnedBy(userId), owned);
        QCOMPARE(story.hasUnviewedFor(userId), unviewed);
        QCOMPARE(story.avatarUrl(), avatar);
        QCOMPARE(story.displayName(), name);
    }

    // The feed: which list is read, which stories are dropped or skipped.
    void feed_data()
    {
        // "skipped" is the number of warnings the row waits for, not the number of stories that
        // are missing from the result.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<bool>("hasMyStory");
        QTest::addColumn<int>("skipped");
        // An empty "items" list is still a list and wins over "stories"; only null or a missing
        // key leads on to "stories", as in the next row. "has_my_story" follows the flag rule: the
        // number 2 is true, the text "2" is false.
        QTest::newRow("items empty, stories ignored")
            << QByteArray("{'items':[],'stories':[{'id':'a','items':[{}]}],'has_my_story':2}") << QStringList() << true
            << 0;
        QTest::newRow("items null, stories read")
            << QByteArray("{'items':null,'stories':[{'id':'a','items':[{}]}],'has_my_story':'2'}") << QStringList{"a"}
            << false << 0;
        // Stories b, c and d all end up without items: an empty list, a list with no object in it,
        // and no list at all. They are dropped, while a and e keep their order.
        QTest::newRow("stories without items dropped, order kept")
            << QByteArray("{'items':[{'id':'a','items':[{}]},{'id':'b','items':[]},{'id':'c','items':[1,'x',null]},"
                          "{'id':'d'},{'id':'e','items':[{}]}],'has_my_story':' On '}")
            << QStringList{"a", "e"} << true << 0;
        // A text as author or an object as "items" spoils just that one story, and its neighbours
        // are still read. A null author is the same as none, so d stays.
        QTest::newRow("malformed stories skipped and logged") << QByteArray(
            "{'items':[{'id':'a','items':[{}]},{'id':'b','author':'x','items':[{}]},"
            "{'id':'c','items':{'0':{}}},'junk',{'id':'d','author':null,'items':[{}]}],'has_my_story':'0'}")
                                                              << QStringList{"a", "d"} << false << 2;
        QTest::newRow("nothing") << QByteArray("{}") << QStringList() << false << 0;
    }
    void feed()
    {
        QFETCH(QByteArray, json);
        QFETCH(QStringList, ids);
        QFETCH(bool, hasMyStory);
        QFETCH(int, skipped);
        // Has to come before the feed is read. Each call accounts for one warning, and Qt Test
        // fails the test if an announced warning does not arrive.
        for (int i = 0; i < skipped; ++i)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("skipped a malformed entry"));
        const StoriesFeed feed = StoriesFeed::fromJson(StoriesTest::parse(json));
        QStringList actual;
        for (const Story &story : feed.stories())
            actual.append(story.id());
        QCOMPARE(actual, ids);
        QCOMPARE(feed.hasMyStory(), hasMyStory);
    }

    // Only a top-level list of the wrong kind fails a whole answer.
    void malformedAnswers_data()
    {
        // "activityToo" is false for the "stories" row because that key is the feed's second
        // choice; the viewers and reactions pages are tested on "items" alone.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("activityToo");
        QTest::newRow("items an object") << QByteArray("{'items':{}}") << true;
        QTest::newRow("items a text") << QByteArray("{'items':'x'}") << true;
        QTest::newRow("stories a number") << QByteArray("{'stories':3}") << false;
    }
    void malformedAnswers()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, activityToo);
        // A list of the wrong kind throws and does not give an empty feed, so a caller can tell a
        // broken answer from one without stories.
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, StoriesFeed::fromJson(StoriesTest::parse(json)));
        if (activityToo) {
            QVERIFY_THROWS_EXCEPTION(JsonTypeError, StoryViewersPage::fromJson(StoriesTest::parse(json)));
            QVERIFY_THROWS_EXCEPTION(JsonTypeError, StoryReactionsPage::fromJson(StoriesTest::parse(json)));
        }
    }

    // Reads both page kinds with the same skip rule as the feed. The time comes from "time_ago",
    // else from "created_at_ago" for reactions and "viewed_at_ago" for viewers.
    void activityPages()
    {
        // The number in the warning counts from 0: entry 1 is the "wow" reaction, whose user is a
        // text where an object is needed.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("skipped a malformed entry 1 of items"));
        const StoryReactionsPage reactions = StoryReactionsPage::fromJson(StoriesTest::parse(
            "{'items':[{'reaction':'love','time_ago':null,'created_at_ago':'2h','user':{'user_name':'bruno',"
            "'photo':'/a.png','display_name':'Bruno'}},{'reaction':'wow','user':'bruno'},'x',{'reaction':'sad'}],"
            "'count':3,'has_more':false}"));
        // Of four entries "love" and "sad" remain; "wow" and the bare 'x' are left out. The
        // "count" of 3 in the answer has no bearing on the list.
        QCOMPARE(reactions.items().size(), 2);
        QCOMPARE(reactions.items().at(0).reaction(), QStringLiteral("love"));
        QCOMPARE(reactions.items().at(0).timeAgo(), QStringLiteral("2h"));
        QCOMPARE(reactions.items().at(0).user().photo(), QStringLiteral("https://site.test/a.png"));
        QCOMPARE(reactions.items().at(0).user().displayName(), QStringLiteral("Bruno"));
        QCOMPARE(reactions.items().at(1).user(), StoryActivityUser()); // absent user: empty
        const StoryViewersPage viewers = StoryViewersPage::fromJson(
            StoriesTest::parse("{'items':[{'time_ago':'','viewed_at_ago':'1h','user':{'user_fullname':'Chiara'}}]}"));
        QCOMPARE(viewers.items().size(), 1);
        // Qt treats a null and an empty QString as equal, so this checks only that "1h" was not
        // taken from the second key.
        QCOMPARE(viewers.items().at(0).timeAgo(), QString()); // "time_ago" is present
        QCOMPARE(viewers.items().at(0).user().userFullname(), QStringLiteral("Chiara"));
        // A missing list gives an empty page; only a list of the wrong kind throws.
        QVERIFY(StoryViewersPage::fromJson({}).items().isEmpty());
    }

    // Reactions and views change every item with the media id, in every story.
    void listUpdates()
    {
        // Media 5 occurs in stories a and b, so an update has to reach both, while c holds only
        // media 7 and shows what must stay the same. Story a claims 9 views although its items add
        // up to 2 + 4 = 6, which reveals whether an update recomputes the total.
        const QList<Story> stories = StoriesFeed::fromJson(
            StoriesTest::parse(
                "{'items':[{'id':'a','views_count':9,'items':[{'story_media_id':5,'views_count':2,'reactions_count':1},"
                "{'story_media_id':6,'views_count':4}]},"
                "{'id':'b','views_count':1,'items':[{'story_media_id':5,'views_count':2,'reactions_count':1,"
                "'current_user_reaction':'love'}]},"
                "{'id':'c','views_count':3,'items':[{'story_media_id':7,'views_count':3,'current_user_reaction':' "
                "'}]}]}"))
                                         .stories();
        const QList<Story> reacted = WorkspaceStories::withReaction(stories, 5, QStringLiteral("wow"));
        // The count goes up only for a viewer's first reaction: in story a it goes from 1 to 2,
        // while in b "wow" takes the place of "love" and the count stays 1.
        QCOMPARE(reacted.at(0).items().at(0).reactionsCount(), 2); // had none: one more
        QCOMPARE(reacted.at(1).items().at(0).reactionsCount(), 1); // had one: replaced
        QCOMPARE(reacted.at(0).items().at(0).currentUserReaction().value_or(QString()), QStringLiteral("wow"));
        QCOMPARE(reacted.at(1).items().at(0).currentUserReaction().value_or(QString()), QStringLiteral("wow"));
        QCOMPARE(reacted.at(0).items().at(1), stories.at(0).items().at(1));
        // A reaction does not touch the story's views: a recomputed total would be 6 here.
        QCOMPARE(reacted.at(0).viewsCount(), 9);
        QCOMPARE(reacted.at(2), stories.at(2));
        // A blank reaction counts as none.
        QCOMPARE(
            WorkspaceStories::withReaction(stories, 7, QStringLiteral("sad")).at(2).items().at(0).reactionsCount(), 1);

        // The 10 and the 4 are the new view and reaction counts. They replace the item's old 2 and
        // 1 and are not added to them, and the item is marked as viewed.
        const QList<Story> viewed = WorkspaceStories::withView(stories, 5, 10, 4);
        QCOMPARE(viewed.at(0).items().at(0).viewsCount(), 10);
        QCOMPARE(viewed.at(0).items().at(0).reactionsCount(), 4);
        QVERIFY(viewed.at(0).items().at(0).viewerHasViewed());
        // The new 10 plus the 4 of the item with media 6; the earlier total of 9 plays no part.
        QCOMPARE(viewed.at(0).viewsCount(), 14); // the sum of its items
        QCOMPARE(viewed.at(1).viewsCount(), 10);
        // Story c has no item with media 5, so its total is not recomputed and the whole story
        // compares equal.
        QCOMPARE(viewed.at(2), stories.at(2));
    }

    // View all: the first story with an unseen item, else the first.
    void storyToOpen_data()
    {
        // The rows are read as user "1", so the story with owner "1" is the viewer's own.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected");
        // The own story comes first and has an unseen item, but own stories do not count as
        // unviewed. In the other story the second item has no viewed flag, which reads as not
        // viewed, and one such item is enough.
        QTest::newRow("own first, unviewed second")
            << QByteArray("{'items':[{'id':'own','owner_user_id':'1','items':[{'viewer_has_viewed':false}]},"
                          "{'id':'other','owner_user_id':'2','items':[{'viewer_has_viewed':true},{}]}]}")
            << "other";
        // The own story's item is unseen and still does not count, and the other story has been
        // viewed. Nothing qualifies, so the first story in the list is opened, here the own one.
        QTest::newRow("all viewed") << QByteArray(
            "{'items':[{'id':'own','owner_user_id':'1','items':[{}]},"
            "{'id':'other','owner_user_id':'2','items':[{'viewer_has_viewed':true}]}]}")
                                    << "own";
        QTest::newRow("none") << QByteArray("{'items':[]}") << "";
    }
    void storyToOpen()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        const std::optional<Story> story
            = WorkspaceStories::storyToOpen(StoriesFeed::fromJson(StoriesTest::parse(json)).stories(), "1");
        // An empty list gives no story at all, which the table writes as an empty id.
        QCOMPARE(story ? story->id() : QString(), expected);
    }
};

// The class with Q_OBJECT is declared in this .cpp, so the .moc file generated for it has to be
// included here as well; without it the test would not link.
PARLOHAUS_TEST(StoryModelsTest)
#include "StoryModelsTest.moc"
