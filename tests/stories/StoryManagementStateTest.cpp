// The story management page's state against the devserver with scripted
// inner dialogs: the sections the capabilities offer, row titles, paging
// with and without a cursor, answers for another list dropped, the
// highlight chain (chooser, "✓ " marks, title prompt), the audience add and
// remove, the delete confirmation and the preview.
#include "stories/StoryManagementState.h"
#include "StoriesTestSupport.h"
#include "i18n/AppTranslations.h"

using namespace StoriesTest;

namespace {

struct ScriptedDialogs : StoryManagementDialogs
{
    QList<std::optional<int>> contactAnswers;
    QList<QStringList> contactsAsked;
    QList<bool> confirmAnswers;
    int confirmsAsked = 0;
    QList<std::optional<QString>> highlightAnswers;
    QList<QList<HighlightChoice>> highlightsAsked;
    QList<std::optional<QString>> titleAnswers;
    QStringList titlesAsked;
    QList<QList<QJsonObject>> previews;

    QCoro::Task<std::optional<int>> chooseContact(QList<ChatContact> contacts) override
    {
        QStringList names;
        for (const ChatContact &contact : contacts)
            names.append(contact.displayName());
        contactsAsked.append(names);
        co_return contactAnswers.isEmpty() ? std::nullopt : contactAnswers.takeFirst();
    }
    QCoro::Task<bool> confirmDeleteHighlight() override
    {
        ++confirmsAsked;
        co_return !confirmAnswers.isEmpty() && confirmAnswers.takeFirst();
    }
    QCoro::Task<std::optional<QString>> chooseHighlight(QList<HighlightChoice> highlights) override
    {
        highlightsAsked.append(highlights);
        co_return highlightAnswers.isEmpty() ? std::nullopt : highlightAnswers.takeFirst();
    }
    QCoro::Task<std::optional<QString>> promptHighlightTitle(QString title) override
    {
        titlesAsked.append(title);
        co_return titleAnswers.isEmpty() ? std::nullopt : titleAnswers.takeFirst();
    }
    QCoro::Task<void> showPreview(QList<QJsonObject> frames) override
    {
        previews.append(frames);
        co_return;
    }
};

AppCapabilities everything()
{
    return AppCapabilities(QJsonObject{
        {"story_archive", true}, {"story_highlights", true}, {"labels", QJsonObject{{"archive", " Archive "}}}});
}

struct Page
{
    ScriptedDialogs dialogs;
    std::unique_ptr<ChatApiClient> api = std::make_unique<ChatApiClient>();
    std::unique_ptr<StoryManagementState> state;

    explicit Page(const AppCapabilities &caps = everything(), const QString &user = QStringLiteral("1001"))
    {
        state = std::make_unique<StoryManagementState>(api.get(), DevServer::sessionFor(user), caps);
        state->setDialogs(&dialogs);
    }
    StoryManagementState *operator->() const { return state.get(); }

    QStringList ids() const
    {
        QStringList out;
        for (const QJsonObject &row : state->rows()->rows())
            out.append(JsonRead::textForm(StoryManagementState::rowId(state->rows()->section(), row)));
        return out;
    }
    // Waits for the loads the selectors started.
    bool settled() const
    {
        return QTest::qWaitFor([this] { return !state->loading(); }, 10000);
    }
};

QStringList idsOf(const QVariantList &entries)
{
    QStringList ids;
    for (const QVariant &entry : entries)
        ids.append(entry.toMap().value("id").toString());
    return ids;
}

// "METHOD url" of the stories requests since the last call, and their bodies.
QStringList storyCalls(QList<QJsonObject> *bodies = nullptr)
{
    const QJsonArray requests = takeStoryRequests();
    if (bodies) {
        for (const QJsonValue &request : requests)
            bodies->append(request.toObject().value("body").toObject());
    }
    QStringList urls = urlsOf(requests);
    for (QString &url : urls)
        url.remove(QStringLiteral("/api-addon-parlohaus"));
    return urls;
}

// How many stories requests the devserver saw since they were last taken.
int storyRequestCount()
{
    return DevServer::control(QStringLiteral("stories/requests"), QJsonObject{{"clear", false}})
        .value(QStringLiteral("requests"))
        .toArray()
        .size();
}

} // namespace

class StoryManagementStateTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!DevServer::installConfig())
            QSKIP("needs the devserver (PARLOHAUS_CONFIG)");
        switchUiLocale(AppLocale{QStringLiteral("en"), QString()});
    }

    void init()
    {
        DevServer::control(QStringLiteral("reset"));
        takeStoryRequests();
    }

    void sections_data()
    {
        QTest::addColumn<QJsonObject>("caps");
        QTest::addColumn<QStringList>("sections");
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("title");
        QTest::newRow("both") << everything().data() << QStringList{"archive", "highlights", "audience"} << "archive"
                              << "Archive";
        QTest::newRow("only story_highlights") << QJsonObject{{"story_highlights", true}, {"story_archive", "true"}}
                                               << QStringList{"highlights", "audience"} << "highlights"
                                               << "Highlights";
        QTest::newRow("neither") << QJsonObject() << QStringList{"audience"} << "audience"
                                 << "Audience";
    }
    void sections()
    {
        QFETCH(QJsonObject, caps);
        Page page{AppCapabilities(caps)};
        QTEST(idsOf(page->sections()), "sections");
        QTEST(page->tab(), "tab");
        QTEST(page->title(), "title");
        QCOMPARE(page->closeLabel(), QStringLiteral("Close"));
        QCOMPARE(idsOf(page->audienceLists()), (QStringList{"close", "hidden"}));
        QCOMPARE(page->audienceLists().at(1).toMap().value("label").toString(), QStringLiteral("Hide stories from"));
        QVERIFY(page->loading()); // until the first answer
    }

    void rowTitles_data()
    {
        QTest::addColumn<QJsonObject>("row");
        QTest::addColumn<QString>("title");
        QTest::newRow("empty title wins") << QJsonObject{{"title", ""}, {"user_fullname", "Ada"}} << "";
        QTest::newRow("full name") << QJsonObject{{"user_fullname", "Ada L"}, {"user_name", "ada"}} << "Ada L";
        QTest::newRow("null title skipped") << QJsonObject{{"title", QJsonValue()}, {"user_name", "ada"}} << "ada";
        QTest::newRow("time") << QJsonObject{{"time", "2025-11-15"}} << "2025-11-15";
        QTest::newRow("number as text") << QJsonObject{{"title", 5}} << "5";
        QTest::newRow("nothing") << QJsonObject() << "";
    }
    void rowTitles()
    {
        QFETCH(QJsonObject, row);
        QTEST(StoryManagementState::rowTitle(row), "title");
    }

    // "before" goes only with a cursor; without one the same first page
    // comes again and its rows are not listed twice.
    void paging()
    {
        Page page;
        runTask(page->load());
        QCOMPARE(page.ids(), (QStringList{"31", "25", "24", "23"}));
        QVERIFY(page->more());
        runTask(page->load(true));
        QCOMPARE(page.ids(), (QStringList{"31", "25", "24", "23", "22", "21"}));
        QVERIFY(!page->more());
        QCOMPARE(storyCalls(), (QStringList{"GET /stories/native/archive", "GET /stories/native/archive?before=23"}));

        // An answer without a cursor that says more follows.
        answerNext(QStringLiteral("/stories/native/archive"), 200,
            success(parse("{'items': [{'story_id': 31, 'title': 'again'}, {'story_id': 40}, 7], 'more': true}")));
        runTask(page->load());
        QCOMPARE(page.ids(), (QStringList{"31", "40"}));
        QVERIFY(page->more() && !page->before());
        runTask(page->load(true));
        QCOMPARE(storyCalls().last(), QStringLiteral("GET /stories/native/archive"));
        QCOMPARE(page.ids(), (QStringList{"31", "40", "25", "24", "23"}));

        // A failed load keeps the rows and says why.
        answerNext(QStringLiteral("/stories/native/archive"), 500,
            QJsonObject{{"status", "error"}, {"message", "Archive offline."}, {"data", QJsonValue()}});
        runTask(page->load());
        QCOMPARE(page->errorText(), QStringLiteral("Archive offline."));
        QCOMPARE(page.ids().size(), 5);
        QVERIFY(!page->loading());
    }

    // An answer for a list that is no longer the latest asked for is
    // dropped; a remove posts the list its row came from; "Load more" after
    // a switch starts the new list from its start.
    void listAnswersInOrder()
    {
        Page page;
        runTask(page->load());
        storyCalls();
        delayNext(QStringLiteral("/stories/native/audience"), 1200);
        page->chooseSection(QStringLiteral("audience"));
        QCOMPARE(page->rows()->rowCount(), 0); // the section switch empties the list at once
        page->chooseAudience(QStringLiteral("hidden"));
        QVERIFY(page.settled());
        QCOMPARE(page.ids(), QStringList{"2002"});
        QTRY_COMPARE_WITH_TIMEOUT(storyRequestCount(), 2, waitLimitMs(10000)); // the late close-friends answer came
        QCOMPARE(page.ids(), QStringList{"2002"});
        QVERIFY(!page->more());

        // The selector shows close friends, the rows are still the hidden list.
        delayNext(QStringLiteral("/stories/native/audience"), 1500);
        page->chooseAudience(QStringLiteral("close"));
        QList<QJsonObject> bodies;
        runTask(page->removeAudienceMember(0));
        QVERIFY(page.settled());
        storyCalls(&bodies);
        bool posted = false;
        for (const QJsonObject &body : bodies) {
            if (body.value("action") == QLatin1String("remove")) {
                QCOMPARE(body, (QJsonObject{{"type", "hidden"}, {"action", "remove"}, {"user_id", "2002"}}));
                posted = true;
            }
        }
        QVERIFY(posted);
        QTRY_COMPARE_WITH_TIMEOUT(pendingFaults(), 0, waitLimitMs(10000));
        QVERIFY(page.settled());

        // The close-friends cursor does not page the archive.
        runTask(page->load());
        QCOMPARE(page.ids(), (QStringList{"1002", "1003", "1004", "1005"}));
        QCOMPARE(page->before(), std::optional<QString>(QStringLiteral("1005")));
        delayNext(QStringLiteral("/stories/native/archive"), 800);
        page->chooseSection(QStringLiteral("archive"));
        storyCalls();
        runTask(page->load(true));
        QCOMPARE(page.ids(), (QStringList{"31", "25", "24", "23"}));
        QTRY_COMPARE_WITH_TIMEOUT(storyRequestCount(), 2, waitLimitMs(10000));
        QVERIFY(!storyCalls().join(' ').contains(QLatin1String("before")));
        QCOMPARE(page.ids(), (QStringList{"31", "25", "24", "23"}));
    }

    // A story in no highlight goes through the chooser with "✓ " marks; a
    // choice toggles, "new" asks for a title; a blank title or a dismissed
    // chooser sends nothing; a failed listing says nothing.
    void highlightChain()
    {
        Page page;
        runTask(page->load());
        QList<QJsonObject> bodies;
        page.dialogs.highlightAnswers = {QStringLiteral("new"), QStringLiteral("2"), std::nullopt};
        page.dialogs.titleAnswers = {QStringLiteral(" Markets "), QStringLiteral("  ")};
        runTask(page->addToHighlight(2)); // story 24, in no highlight: "new", then the title
        QCOMPARE(page.dialogs.highlightsAsked.first(), (QList<HighlightChoice>{{"Travels", "2"}}));
        QCOMPARE(page.dialogs.titlesAsked, QStringList{"Highlights"});
        runTask(page->addToHighlight(0)); // story 31, already in "Travels"
        QCOMPARE(page.dialogs.highlightsAsked.at(1).first(), (HighlightChoice{QStringLiteral("✓ Travels"), "2"}));
        runTask(page->addToHighlight(0)); // dismissed
        storyCalls(&bodies);
        QList<QJsonObject> posts;
        for (const QJsonObject &body : bodies)
            if (!body.isEmpty())
                posts.append(body);
        QCOMPARE(posts,
            (QList<QJsonObject>{QJsonObject{{"title", "Markets"}, {"story_id", 24}},
                QJsonObject{{"highlight_id", 2}, {"story_id", 31}}}));

        // "Markets" now holds 24: the chooser offers it too; a blank title sends nothing.
        page.dialogs.highlightAnswers = {QStringLiteral("new")};
        runTask(page->addToHighlight(1)); // story 25
        QCOMPARE(page.dialogs.highlightsAsked.last().size(), 2);
        QCOMPARE(page.dialogs.titlesAsked.size(), 2);
        QCOMPARE(storyCalls(), QStringList{"GET /stories/native/highlights?story_id=25"});

        answerNext(QStringLiteral("/stories/native/highlights"), 500,
            QJsonObject{{"status", "error"}, {"message", "No."}, {"data", QJsonValue()}});
        runTask(page->addToHighlight(1));
        QVERIFY(!page->hasError());
        QCOMPARE(page.dialogs.highlightsAsked.size(), 4);

        // A member without highlights goes straight to the title.
        Page bruno(everything(), QStringLiteral("1002"));
        runTask(bruno->load());
        bruno.dialogs.titleAnswers = {QStringLiteral("Regatta")};
        runTask(bruno->addToHighlight(bruno.ids().indexOf("26")));
        QVERIFY(bruno.dialogs.highlightsAsked.isEmpty());
        QCOMPARE(bruno.dialogs.titlesAsked.size(), 1);
        QVERIFY(!bruno->hasError());
    }

    void audienceAddAndRemove()
    {
        Page page{AppCapabilities()};
        runTask(page->load());
        QCOMPARE(page.ids().size(), 4);
        page->chooseAudience(QStringLiteral("hidden"));
        QVERIFY(page.settled());
        page.dialogs.contactAnswers = {1, std::nullopt};
        runTask(page->addAudienceMember());
        QCOMPARE(page.dialogs.contactsAsked.first(), (QStringList{"Bruno Okafor", "Chiara Ferri", "Elif Demir"}));
        QCOMPARE(page.ids(), (QStringList{"2002", "1003"}));
        runTask(page->addAudienceMember()); // dismissed: nothing
        runTask(page->removeAudienceMember(0));
        QCOMPARE(page.ids(), QStringList{"1003"});

        // A contact whose id is not a number: the error line, nothing sent.
        answerNext(
            QStringLiteral("/chat/contacts"), 200, success(parse("{'items': [{'user_id': 'abc', 'user_name': 'x'}]}")));
        page.dialogs.contactAnswers = {0};
        storyCalls();
        runTask(page->addAudienceMember());
        QCOMPARE(page->errorText(), StoryManagementState::notNumberText);
        QVERIFY(storyCalls().isEmpty());
    }

    void deleteConfirmation()
    {
        Page page{AppCapabilities(QJsonObject{{"story_highlights", true}})};
        runTask(page->load());
        QCOMPARE(page.ids(), QStringList{"2"});
        page.dialogs.confirmAnswers = {false, true};
        runTask(page->deleteHighlight(0));
        QCOMPARE(page.ids(), QStringList{"2"});
        storyCalls();
        runTask(page->deleteHighlight(0));
        QCOMPARE(page.dialogs.confirmsAsked, 2);
        QCOMPARE(
            storyCalls(), (QStringList{"POST /stories/native/delete-highlight", "GET /stories/native/highlights"}));
        QVERIFY(page.ids().isEmpty());
    }

    void preview()
    {
        Page page;
        runTask(page->load());
        runTask(page->openPreview(3)); // story 23 has no frames
        QVERIFY(page.dialogs.previews.last().isEmpty());
        runTask(page->openPreview(0));
        QCOMPARE(page.dialogs.previews.last().size(), 2);
        QCOMPARE(page.dialogs.previews.last().first().value("id").toInt(), 311);
        page->chooseSection(QStringLiteral("highlights"));
        QVERIFY(page.settled());
        storyCalls();
        runTask(page->openPreview(0));
        QCOMPARE(storyCalls(), QStringList{"GET /stories/native/highlight?highlight_id=2"});
        QCOMPARE(page.dialogs.previews.last().size(), 2);

        // A "data" that is not an object is a failure shown in the error line.
        answerNext(QStringLiteral("/stories/native/highlight"), 200,
            QJsonObject{{"status", "success"}, {"message", ""}, {"data", QJsonArray{1}}});
        runTask(page->openPreview(0));
        QCOMPARE(page->errorText(), StoryManagementState::invalidAnswerText);
        QCOMPARE(page.dialogs.previews.size(), 3);
    }
};

PARLOHAUS_TEST(StoryManagementStateTest)
#include "StoryManagementStateTest.moc"
