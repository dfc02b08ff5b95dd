// The story viewer's state with fake callbacks and a scripted member: the
// moves between items and the view reports, the local reactions and their
// rollback, the reply rules, the chips and the reply field by the item's
// document, the menu entries, the item actions (requests, dialogs, notices),
// the category flattening, the layout numbers and the activity lists.
#include "stories/StoryViewerState.h"
#include "StoriesTestSupport.h"
#include "i18n/AppTranslations.h"
#include "stories/StoryActivityLists.h"

#include <QSignalSpy>

#include <QCoroTimer>

using namespace StoriesTest;

namespace {

// Three items of another member's story (33 by 1003): a photo with a
// caption, a text item and a layered item; the member is 1001.
QJsonObject storyJson(const QString &owner = QStringLiteral("1003"), const QString &document = QStringLiteral("{}"))
{
    // The placeholders are filled in one pass, so a "%1" inside `document` would stay as it is.
    // `document` goes in without quotes and must itself be valid JSON text; an empty string would
    // break the whole story. The tests lean on the differences between the items: 331 has 4
    // reactions and none by the member, 332 has 2 with the member's own 'love', 333 carries the
    // document.
    return parse(QStringLiteral(R"({'story_id': 33, 'user_id': '%1', 'name': 'Chiara',
        'author': {'user_id': '%1', 'display_name': 'Chiara Ferri'},
        'items': [
          {'id': '331', 'story_id': 33, 'story_media_id': 331, 'type': 'photo', 'url': 'https://site.test/331.png',
           'text': 'Harbour', 'time_ago': '2 hours ago', 'reactions_count': 4},
          {'id': '332', 'story_id': 33, 'story_media_id': 332, 'type': 'text', 'text': '  ', 'current_user_reaction': 'love',
           'reactions_count': 2},
          {'id': '333', 'story_id': 33, 'story_media_id': 333, 'type': 'native', 'native_story': %2}]})")
                     .arg(owner, document)
                     .toUtf8());
}

Story storyOf(const QJsonObject &json)
{
    return Story::fromJson(json);
}

ReactionType typeOf(const QString &key, const QString &title = QString(), const QString &image = QString())
{
    // An empty `image` leaves "image_url" out of the JSON altogether instead of sending an empty
    // text, so the type is parsed as one without a picture.
    QJsonObject json{{"key", key}, {"title", title}, {"enabled", true}};
    if (!image.isEmpty())
        json.insert("image_url", image);
    return ReactionType::fromJson(json);
}

QList<ReactionType> typesOf(int n)
{
    QList<ReactionType> types;
    // Keys count from zero: typesOf(3) gives r0, r1 and r2, and typesOf(0) an empty list. Tests
    // that react with "r0" or "r1" on a default Viewer rely on this.
    for (int i = 0; i < n; ++i)
        types.append(typeOf(QStringLiteral("r%1").arg(i)));
    return types;
}

// Callbacks that record their calls; reactions and replies answer on a later
// turn of the loop, failing with `failure` when set.
struct FakeWorkspace
{
    // Media ids in the order of the reports, repeats kept, so that going back to an item shows up
    // as a second entry.
    QList<qint64> viewed;
    QList<QPair<qint64, QString>> reactions;
    QList<QPair<qint64, QString>> replies;
    // Reactions and replies answered so far.
    int answered = 0;
    // Read after the wait and not when the call is made: a value set while a reaction or reply is
    // under way still decides how that one ends. One value serves both kinds of call.
    std::optional<QString> failure;
    // The item actions' requests: "METHOD path" and the body; answers by path.
    QStringList requests;
    // One entry per entry of `requests`, at the same position; a GET adds an empty object. That
    // keeps bodies.last() the body of the last request.
    QList<QJsonObject> bodies;
    // Keyed by the bare path, without method or query. A path with no entry is answered with a
    // success around an empty object, so a test sets up just the answers whose content matters to
    // it.
    QHash<QString, QJsonObject> answers;
    // Error messages by path. They are looked up before `answers`, so a path listed in both is
    // refused.
    QHash<QString, QString> refusals;
    QStringList activityOrder;
    std::optional<QString> viewersFailure;

    // The lambdas keep a pointer to this object, so it must stay at its address and outlive the
    // calls they start. Each one records its call before the first co_await, which lets a test
    // check what was called straight away, and answers after it. Arguments are taken by value
    // because the coroutine may still need them after the wait, as `path` is in the request
    // callback.
    StoryViewerCallbacks callbacks()
    {
        StoryViewerCallbacks c;
        c.view = [this](StoryItem item) { viewed.append(item.storyMediaId()); };
        c.react = [this](StoryItem item, ReactionType type) -> QCoro::Task<void> {
            reactions.append({item.storyMediaId(), type.key()});
            // Even a wait of zero goes through the event loop. Without it the answer would be
            // there before the caller returned, and the pending state that the tests check right
            // after the call could not be seen.
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            // Counted before the throw, so refused calls count as answered too.
            ++answered;
            if (failure)
                throw AppException(*failure);
        };
        c.reply = [this](StoryItem item, QString text) -> QCoro::Task<void> {
            replies.append({item.storyMediaId(), text});
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            ++answered;
            if (failure)
                throw AppException(*failure);
        };
        c.loadViewers = [this](StoryItem) -> QCoro::Task<StoryViewersPage> {
            // Noted before the wait, so the list tells the order in which the loads were started,
            // not the order in which they finished.
            activityOrder.append(QStringLiteral("viewers"));
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            if (viewersFailure)
                throw AppException(*viewersFailure);
            // The first viewer has nothing but empty or blank names and a blank time, for the
            // fallback name and the hidden time; the second has both a full name and a user name,
            // to show which one wins.
            co_return StoryViewersPage::fromJson(parse(R"({'items': [
                {'user': {'display_name': '', 'user_fullname': ' ', 'user_name': ''}, 'time_ago': '   '},
                {'user': {'user_fullname': 'Bruno Okafor', 'user_name': 'bruno'}, 'time_ago': '1 hours ago'}]})"));
        };
        c.loadReactions = [this](StoryItem) -> QCoro::Task<StoryReactionsPage> {
            activityOrder.append(QStringLiteral("reactions"));
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            // The two reactions differ in case alone, to tell an exact match of the type's key
            // from one that ignores case.
            co_return StoryReactionsPage::fromJson(parse(R"({'items': [
                {'user': {'user_name': 'bruno'}, 'reaction': 'love'},
                {'user': {'user_name': 'chiara'}, 'reaction': 'Love'}]})"));
        };
        c.request = [this](QString path, std::optional<QJsonObject> body,
                        std::optional<ChatApiClient::Query> query) -> QCoro::Task<QJsonObject> {
            // The method follows from the body: a call with a body, even an empty object, is
            // recorded as POST, one without as GET. Each query pair is then added after a space,
            // which gives for example "GET /stories/native/highlights ?story_id=33".
            QString line = (body ? QStringLiteral("POST ") : QStringLiteral("GET ")) + path;
            for (const auto &[name, value] : query.value_or(ChatApiClient::Query()))
                line += QStringLiteral(" ?%1=%2").arg(name, value);
            requests.append(line);
            bodies.append(body.value_or(QJsonObject()));
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            // Checked after the request has been recorded, so a refused request still appears in
            // `requests`.
            if (refusals.contains(path))
                throw AppException(refusals.value(path));
            co_return answers.value(path, success(QJsonObject()));
        };
        return c;
    }
};

// The member's side of the dialogs: each prompt is recorded and answered
// from the script on a later turn (a missing answer leaves it open).
struct ScriptedMember
{
    QStringList kinds;
    QList<QVariantMap> inputs;
    // Used up from the front, one for each prompt. An invalid QVariant in the list is an answer as
    // well, that of a member who dismisses the dialog; an empty list means no answer at all.
    QList<QVariant> answers;
    QList<int> open;

    void attach(StoryViewerState *state)
    {
        // `state` is the context object, so the connection ends with it. The lambda also writes to
        // this ScriptedMember, which therefore has to live as long as the state does.
        QObject::connect(
            state, &StoryViewerState::promptRequested, state, [this, state](int id, QString kind, QVariantMap input) {
                kinds.append(kind);
                inputs.append(input);
                // With the script used up, the prompt's id is kept in `open` and the action goes
                // on waiting. viewerGoneDuringDialog needs exactly this situation.
                if (answers.isEmpty()) {
                    open.append(id);
                    return;
                }
                const QVariant answer = answers.takeFirst();
                // Answering from the timer lets the emit of promptRequested return first, as with
                // a real dialog. Because `state` is the timer's context, nothing is called if the
                // state is destroyed before the timer fires.
                QTimer::singleShot(0, state, [state, id, answer] { state->answerPrompt(id, answer); });
            });
    }
};

// The order of the members matters: `state` is declared last and so destroyed first, while the
// workspace and the member that its callbacks and its connection point to still exist. Moving it
// up would leave those pointers dangling during destruction.
struct Viewer
{
    FakeWorkspace workspace;
    ScriptedMember member;
    std::unique_ptr<StoryViewerState> state = std::make_unique<StoryViewerState>();

    // By default a story of 1003 seen by member 1001, so someone else's; a story JSON with owner
    // 1001 makes it the member's own. The viewer starts on the first item, and nothing is reported
    // as viewed until a test calls markCurrentViewed() or moves.
    explicit Viewer(const QJsonObject &json = storyJson(), QList<ReactionType> types = typesOf(3))
    {
        state->setStory(storyOf(json));
        state->setCurrentUserId(QStringLiteral("1001"));
        state->setReactionTypes(types);
        state->setCallbacks(workspace.callbacks());
        member.attach(state.get());
    }
    bool idle() const { return !state->actionBusy(); }
};

// An option without a "label" adds an invalid QVariant instead of being left out, so the positions
// still match those of the options.
QVariantList labelsOf(const QVariantList &options)
{
    QVariantList labels;
    for (const QVariant &option : options)
        labels.append(option.toMap().value("label"));
    return labels;
}

// Like labelsOf(): a missing "value" stays in the list as an invalid QVariant, which is how
// flattenCategories() recognises the category without an id.
QVariantList valuesOf(const QVariantList &options)
{
    QVariantList values;
    for (const QVariant &option : options)
        values.append(option.toMap().value("value"));
    return values;
}

} // namespace

class StoryViewerStateTest : public QObject
{
    Q_OBJECT

private slots:
    // The tests compare shown texts such as "My story" and "Reply sent." literally, so the
    // language has to be fixed before the first of them runs.
    void initTestCase() { switchUiLocale(AppLocale{QStringLiteral("en"), QString()}); }

    // "n" next, "p" previous, "v" the first frame's report.
    void navigation_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<int>("index");
        QTest::addColumn<QList<qint64>>("viewed");
        QTest::addColumn<int>("closes");
        QTest::newRow("first frame") << "v" << 0 << QList<qint64>{331} << 0;
        // Each move reports the item it arrives at: "v" reports 331, the first "n" 332 and the
        // second 333, which leaves the index at 2.
        QTest::newRow("forward reports each") << "vnn" << 2 << QList<qint64>{331, 332, 333} << 0;
        // The third "n" starts on the last item. It asks for closing once, keeps the index at 2
        // and reports no view.
        QTest::newRow("past the last closes") << "vnnn" << 2 << QList<qint64>{331, 332, 333} << 1;
        // Reports are not limited to one per item: after 331 and 332, going back adds 331 a second
        // time.
        QTest::newRow("back reports again") << "vnp" << 0 << QList<qint64>{331, 332, 331} << 0;
        QTest::newRow("back at the first does nothing") << "vpp" << 0 << QList<qint64>{331} << 0;
    }
    void navigation()
    {
        QFETCH(QString, steps);
        Viewer viewer;
        QSignalSpy closes(viewer.state.get(), &StoryViewerState::closeRequested);
        for (const QChar step : steps) {
            if (step == u'v')
                viewer.state->markCurrentViewed();
            else if (step == u'n')
                viewer.state->showNext();
            else
                viewer.state->showPrevious();
        }
        QTEST(viewer.state->index(), "index");
        QTEST(viewer.workspace.viewed, "viewed");
        // QTEST reads the column with the type of the value it is given, so the count is cast to
        // the int that the column was declared with.
        QTEST(int(closes.count()), "closes");
        QCOMPARE(viewer.state->hasPrevious(), viewer.state->index() > 0);
        QCOMPARE(viewer.state->hasNext(), viewer.state->index() < 2);
    }

    // What each item shows: its media view, the gradient text, the caption.
    void itemViews()
    {
        Viewer viewer;
        StoryViewerState &s = *viewer.state;
        QCOMPARE(s.title(), QStringLiteral("Chiara Ferri"));
        QCOMPARE(s.mediaKind(), QStringLiteral("image"));
        QCOMPARE(s.mediaUrl(), QStringLiteral("https://site.test/331.png"));
        QVERIFY(s.showCaption());
        QVERIFY(s.showSubtitle());
        s.showNext();
        QCOMPARE(s.mediaKind(), QStringLiteral("text"));
        QCOMPARE(s.storyText(), QStringLiteral("Story")); // a blank text
        QVERIFY(!s.showCaption());
        QVERIFY(!s.showSubtitle());
        s.showNext();
        // The item's type in the JSON is 'native', but its media kind is "document"; the two names
        // must not be mixed up.
        QCOMPARE(s.mediaKind(), QStringLiteral("document"));

        // The owner equals the current user id that Viewer sets, and this alone turns the same
        // items into an own story: the title becomes a fixed text instead of the author's name,
        // and both bottom insets are smaller, 110 against 154 and 92 against 146.
        Viewer own(storyJson(QStringLiteral("1001")));
        QVERIFY(own.state->ownStory());
        QCOMPARE(own.state->title(), QStringLiteral("My story"));
        QCOMPARE(own.state->navigationBottomInset(), 110);
        QCOMPARE(own.state->captionBottomInset(), 92);
        QCOMPARE(viewer.state->navigationBottomInset(), 154);
        QCOMPARE(viewer.state->captionBottomInset(), 146);
    }

    void layout_data()
    {
        QTest::addColumn<QSizeF>("window");
        QTest::addColumn<QSizeF>("content");
        QTest::addColumn<QSizeF>("activityCard");
        // Here the sizes are close to the window's: the content is 28 narrower and 44 lower than
        // 400 x 600, the activity card 34 narrower and 80 lower.
        QTest::newRow("small") << QSizeF(400, 600) << QSizeF(372, 556) << QSizeF(366, 520);
        // The same differences do not hold in a large window: 1600 less 28 would be 1572, but the
        // content is expected to be 500 wide, and the card 460.
        QTest::newRow("large") << QSizeF(1600, 1000) << QSizeF(500, 740) << QSizeF(460, 560);
    }
    void layout()
    {
        QFETCH(QSizeF, window);
        // Width and height are computed by separate static functions, so no viewer is needed; they
        // are put into one QSizeF to be compared in one step.
        QTEST(QSizeF(StoryViewerState::contentWidth(window.width()), StoryViewerState::contentHeight(window.height())),
            "content");
        QTEST(QSizeF(StoryActivityLists::cardWidth(window.width()), StoryActivityLists::cardHeight(window.height())),
            "activityCard");
    }

    // The chips and the reply field by the reaction types and the document.
    void replyBar_data()
    {
        QTest::addColumn<QString>("document");
        QTest::addColumn<int>("types");
        QTest::addColumn<int>("chips");
        QTest::addColumn<bool>("replyField");
        // Ten types give seven chips, so the row checks the upper limit. The empty document is a
        // signal to the test to stay on the first item, a photo without a document.
        QTest::newRow("plain item") << QString() << 10 << 7 << true;
        QTest::newRow("no reaction types") << QString() << 0 << 0 << true;
        // The JSON boolean false is what turns the chips and the reply field off, each by its own
        // key.
        QTest::newRow("both off") << "{'can_react': false, 'can_reply': false}" << 3 << 0 << false;
        // The text 'false' and the number 0 leave both on. Reading these keys with a loose
        // conversion to bool would break this row.
        QTest::newRow("text false is not false") << "{'can_react': 'false', 'can_reply': 0}" << 3 << 3 << true;
        QTest::newRow("document without keys") << "{'layers': []}" << 3 << 3 << true;
    }
    void replyBar()
    {
        QFETCH(QString, document);
        QFETCH(int, types);
        // An empty document cannot be put into the story's JSON, so "{}" takes its place there;
        // the check below still looks at the original text to decide whether to move to the third
        // item.
        Viewer viewer(
            storyJson(QStringLiteral("1003"), document.isEmpty() ? QStringLiteral("{}") : document), typesOf(types));
        if (!document.isEmpty()) {
            viewer.state->showNext();
            viewer.state->showNext();
        }
        // chipTypes() counts only while the chips are shown; hidden chips are compared as 0,
        // whatever the list holds.
        QTEST(viewer.state->showChips() ? int(viewer.state->chipTypes().size()) : 0, "chips");
        QTEST(viewer.state->showReplyField(), "replyField");
    }

    // The shown reaction and count at once, and after the answer.
    void reactions_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("shownKey");
        QTest::addColumn<qint64>("shownCount");
        QTest::addColumn<QString>("finalKey");
        QTest::addColumn<qint64>("finalCount");
        // Item 331 has 4 reactions and none by the member, so a first one counts at once: 4
        // becomes 5, before the server has answered.
        QTest::newRow("first reaction") << 0 << "r1" << false << "r1" << qint64(5) << "r1" << qint64(5);
        // Rollback restores both parts: the reaction goes back to none and the count from 5 to 4.
        QTest::newRow("first reaction refused") << 0 << "r1" << true << "r1" << qint64(5) << "" << qint64(4);
        // Item 332 already carries the member's 'love' within its 2 reactions. Changing it to r2
        // replaces one reaction by another, so the count stays 2.
        QTest::newRow("changed reaction") << 1 << "r2" << false << "r2" << qint64(2) << "r2" << qint64(2);
        QTest::newRow("changed reaction refused") << 1 << "r2" << true << "r2" << qint64(2) << "love" << qint64(2);
        // Choosing the reaction already given does not take it back: it is sent like the others,
        // and key and count stay as they were.
        QTest::newRow("same reaction again") << 1 << "love" << false << "love" << qint64(2) << "love" << qint64(2);
    }
    void reactions()
    {
        QFETCH(int, item);
        QFETCH(QString, key);
        QFETCH(bool, fails);
        Viewer viewer(storyJson(), {typeOf("r1"), typeOf("r2"), typeOf("love")});
        if (fails)
            viewer.workspace.failure = QStringLiteral("Unknown reaction.");
        for (int i = 0; i < item; ++i)
            viewer.state->showNext();
        viewer.state->react(key);
        // These checks run before control returns to the event loop, so the fake cannot have
        // answered yet; what they see is the local state alone.
        QVERIFY(viewer.state->reactionPending());
        QCOMPARE(viewer.state->pendingReactionText(), key);
        QVERIFY(viewer.state->chipPending(key));
        QTEST(viewer.state->currentItem().currentUserReactionText(), "shownKey");
        QTEST(viewer.state->currentItem().reactionsCount(), "shownCount");
        // One at a time.
        viewer.state->react(QStringLiteral("r1"));
        // The second react() came while the first was pending and must not reach the callback.
        QCOMPARE(viewer.workspace.reactions.size(), 1);

        QTRY_VERIFY(!viewer.state->reactionPending());
        QTEST(viewer.state->currentItem().currentUserReactionText(), "finalKey");
        QTEST(viewer.state->currentItem().reactionsCount(), "finalCount");
        QCOMPARE(viewer.state->noticeText(), fails ? QStringLiteral("Unknown reaction.") : QString());
        // The local maps outlive moving away and back.
        viewer.state->showNext();
        // The rows use items 0 and 1, so there is a next item to move to and this step back
        // returns to the item that was reacted to.
        viewer.state->showPrevious();
        QTEST(viewer.state->currentItem().currentUserReactionText(), "finalKey");
        // The next attempt clears the notice.
        viewer.workspace.failure.reset();
        viewer.state->react(QStringLiteral("r1"));
        // Checked before the new answer can arrive: the old notice has to go when the attempt
        // starts, not when it succeeds.
        QCOMPARE(viewer.state->noticeText(), QString());
    }

    void replies_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QList<QPair<qint64, QString>>>("sent");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("fieldAfter");
        QTest::addColumn<QString>("transient");
        using Sent = QList<QPair<qint64, QString>>;
        // Spaces and the line break are trimmed before sending. Success empties the field and uses
        // the transient notice; noticeText() stays empty, as it is for errors.
        QTest::newRow("sent trimmed") << " See you \n"
                                      << false << Sent{{331, "See you"}} << ""
                                      << ""
                                      << "Reply sent.";
        // Blank text sends nothing and shows nothing, and the field keeps its three spaces:
        // trimming is for what is sent, not for what the member typed.
        QTest::newRow("blank does nothing") << "   " << false << Sent{} << ""
                                            << "   "
                                            << "";
        QTest::newRow("refused keeps the text") << "See you" << true << Sent{{331, "See you"}} << "You cannot reply."
                                                << "See you"
                                                << "";
    }
    void replies()
    {
        QFETCH(QString, text);
        QFETCH(bool, fails);
        Viewer viewer;
        if (fails)
            viewer.workspace.failure = QStringLiteral("You cannot reply.");
        viewer.state->setReplyText(text);
        viewer.state->reply();
        // A second submit while sending does nothing.
        viewer.state->reply();
        // The blank row never starts sending, so this holds at once there; in the other rows it
        // waits for the fake's answer.
        QTRY_VERIFY(!viewer.state->sending());
        QTEST(viewer.workspace.replies, "sent");
        QTEST(viewer.state->noticeText(), "notice");
        QTEST(viewer.state->replyText(), "fieldAfter");
        QTEST(viewer.state->transientNotice(), "transient");
    }

    // An item without both ids is never reacted to or replied to.
    void unaddressableItem()
    {
        // Both story_id and story_media_id are 0. The reply text is not blank and "r0" is among
        // the default types, so the ids are the reason left for nothing being sent.
        Viewer viewer(parse(R"({'story_id': 0, 'user_id': '1003', 'items': [{'story_media_id': 0, 'type': 'text'}]})"));
        viewer.state->setReplyText(QStringLiteral("hi"));
        viewer.state->reply();
        viewer.state->react(QStringLiteral("r0"));
        QVERIFY(!viewer.state->sending());
        QVERIFY(!viewer.state->reactionPending());
        QVERIFY(viewer.workspace.replies.isEmpty() && viewer.workspace.reactions.isEmpty());
    }

    void menu_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("document");
        QTest::addColumn<QStringList>("values");
        // Only the JSON boolean true offers "highlight". The rows below hold the text 'true', the
        // number 1 and a missing key, and each leaves "delete" alone.
        QTest::newRow("own, can_highlight true") << "1001"
                                                 << "{'can_highlight': true}" << QStringList{"highlight", "delete"};
        QTest::newRow("own, text true") << "1001"
                                        << "{'can_highlight': 'true'}" << QStringList{"delete"};
        QTest::newRow("own, number 1") << "1001"
                                       << "{'can_highlight': 1}" << QStringList{"delete"};
        QTest::newRow("own, absent") << "1001"
                                     << "{}" << QStringList{"delete"};
        // On another member's item can_highlight has no effect, even when it is true; "report" is
        // the one entry.
        QTest::newRow("someone else's") << "1003"
                                        << "{'can_highlight': true}" << QStringList{"report"};
    }
    void menu()
    {
        QFETCH(QString, owner);
        QFETCH(QString, document);
        Viewer viewer(storyJson(owner, document));
        QVERIFY(viewer.state->menuItems().isEmpty()); // a plain item has no menu
        // Two steps lead to item 333, the one that holds the document given to storyJson().
        viewer.state->showNext();
        viewer.state->showNext();
        QStringList values;
        for (const QVariant &entry : viewer.state->menuItems())
            values.append(entry.toMap().value("value").toString());
        QTEST(values, "values");
    }

    void flattenCategories()
    {
        // Each parent comes before its children, and a whole branch before its next sibling.
        // Entries that are not objects (a text, a number, null) are passed over. A2's
        // sub_categories is an object and not a list, which counts as having no children, so the 9
        // inside it does not appear.
        const QVariantList options = StoryViewerState::flattenCategories(parse(R"({'data': {'items': [
            {'category_id': 1, 'category_name': 'A', 'sub_categories': [
                {'category_id': 11, 'category_name': 'A1', 'sub_categories': [
                    {'category_id': 111, 'category_name': 'A1x'}, 'skipped']},
                42,
                {'category_id': '12', 'category_name': 'A2', 'sub_categories': {'category_id': 9}}]},
            null,
            {'category_name': 'B'}]}})"));
        QCOMPARE(labelsOf(options), (QVariantList{"A", "A1", "A1x", "A2", "B"}));
        // Ids given as text become numbers, so '12' is expected as qint64 12. B has no id but
        // keeps its place with an invalid value.
        QCOMPARE(valuesOf(options), (QVariantList{qint64(1), qint64(11), qint64(111), qint64(12), QVariant()}));
        QVERIFY(StoryViewerState::flattenCategories(parse("{'status': 'success'}")).isEmpty());
        // At the top level the rule is stricter than for sub_categories: missing data gives an
        // empty list, but an "items" of the wrong kind throws.
        QCOMPARE(failureOf([] { StoryViewerState::flattenCategories(parse("{'data': {'items': {}}}")); }),
            QStringLiteral("\"items\" is not a list."));
    }

    // The item actions: what the member is asked, what is sent, what shows.
    void itemActions_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QVariantList>("answers");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("shown");
        const QString own = QStringLiteral("1001");
        const QString other = QStringLiteral("1003");
        const QString highlights = QStringLiteral("GET /stories/native/highlights ?story_id=33");
        const QString categories = QStringLiteral("GET /reports/categories");
        const QStringList chooseAndName{"chooseHighlight", "highlightTitle"};
        QTest::newRow("delete confirmed") << own << "delete" << QVariantList{true} << QStringList{"confirmDelete"}
                                          << QStringList{"POST /stories/native/delete"} << "{'story_id': 33}"
                                          << "closed";
        QTest::newRow("delete cancelled")
            << own << "delete" << QVariantList{false} << QStringList{"confirmDelete"} << QStringList{} << ""
            << "";
        // An invalid answer stands for a dialog closed without a choice, and has the same effect
        // as an explicit false.
        QTest::newRow("delete dismissed")
            << own << "delete" << QVariantList{QVariant()} << QStringList{"confirmDelete"} << QStringList{} << ""
            << "";
        // The chooser's values are texts: "5" stands for the 'Cats' entry, which has an 'id' but
        // no 'highlight_id'. The request carries it as the number 5.
        QTest::newRow("highlight by id only")
            << own << "highlight" << QVariantList{"5"} << QStringList{"chooseHighlight"}
            << QStringList{highlights, "POST /stories/native/toggle-highlight"} << "{'story_id': 33, 'highlight_id': 5}"
            << "Saved";
        // The empty text is the value offered for the highlight with neither id. Choosing it gives
        // a notice and no second request, unlike a dismissed chooser, which ends without a word.
        QTest::newRow("highlight without any id")
            << own << "highlight" << QVariantList{""} << QStringList{"chooseHighlight"} << QStringList{highlights} << ""
            << "This highlight cannot be chosen.";
        // The answer "new" leads to a second prompt for the title, which is trimmed before it is
        // sent.
        QTest::newRow("new highlight") << own << "highlight" << QVariantList{"new", "  Summer  "} << chooseAndName
                                       << QStringList{highlights, "POST /stories/native/create-highlight"}
                                       << "{'story_id': 33, 'title': 'Summer'}"
                                       << "Saved";
        QTest::newRow("new highlight, 100 characters")
            << own << "highlight" << QVariantList{"new", QString(100, u'x')} << chooseAndName
            << QStringList{highlights, "POST /stories/native/create-highlight"}
            << QStringLiteral("{'story_id': 33, 'title': '%1'}").arg(QString(100, u'x')) << "Saved";
        // One character over the limit checked in the row above: the action ends after the title
        // prompt, with no create request and no notice.
        QTest::newRow("new highlight, 101 characters") << own << "highlight" << QVariantList{"new", QString(101, u'x')}
                                                       << chooseAndName << QStringList{highlights} << ""
                                                       << "";
        QTest::newRow("new highlight, blank title")
            << own << "highlight" << QVariantList{"new", "   "} << chooseAndName << QStringList{highlights} << ""
            << "";
        QTest::newRow("new highlight, closed")
            << own << "highlight" << QVariantList{"new", QVariant()} << chooseAndName << QStringList{highlights} << ""
            << "";
        QTest::newRow("highlight chooser dismissed") << own << "highlight" << QVariantList{QVariant()}
                                                     << QStringList{"chooseHighlight"} << QStringList{highlights} << ""
                                                     << "";
        QTest::newRow("report, id given as text")
            << other << "report" << QVariantList{qint64(7)} << QStringList{"chooseReport"}
            << QStringList{categories, "POST /stories/native/report"} << "{'story_id': 33, 'category_id': 7}"
            << "Saved";
        // The value of a category without an id is invalid, the same as a dismissed dialog, so
        // nothing is sent and nothing is shown.
        QTest::newRow("report, category without id") << other << "report" << QVariantList{QVariant()}
                                                     << QStringList{"chooseReport"} << QStringList{categories} << ""
                                                     << "";
    }
    void itemActions()
    {
        QFETCH(QString, owner);
        QFETCH(QString, action);
        QFETCH(QVariantList, answers);
        QFETCH(QString, body);
        QFETCH(QString, shown);
        Viewer viewer(storyJson(owner, QStringLiteral("{'can_highlight': true}")));
        // The entries cover the ways a highlight can be written: with highlight_id, with id,
        // without a title, and with nothing at all. The text 'x' is not an object and has to be
        // missing from the chooser.
        viewer.workspace.answers.insert(
            QStringLiteral("/stories/native/highlights"), parse(R"({'status': 'success', 'data': {'items': [
                {'title': 'Trips', 'highlight_id': 8}, {'title': 'Cats', 'id': 5}, {'id': 6}, {}, 'x']}})"));
        viewer.workspace.answers.insert(QStringLiteral("/reports/categories"),
            parse(R"({'status': 'success', 'data': {'items': [{'category_id': '7', 'category_name': 'Spam'},
                {'category_name': 'No id'}]}})"));
        viewer.member.answers = answers;
        QSignalSpy closes(viewer.state.get(), &StoryViewerState::closeRequested);
        viewer.state->showNext();
        viewer.state->showNext();

        viewer.state->runItemAction(action);
        QVERIFY(viewer.state->actionBusy());
        viewer.state->runItemAction(action); // one at a time
        QTRY_VERIFY(viewer.idle());

        // A single list of prompts and requests also proves that the second runItemAction() was
        // ignored: had it run, its prompt would be here too.
        QTEST(viewer.member.kinds, "asked");
        QTEST(viewer.workspace.requests, "requests");
        if (!body.isEmpty())
            QCOMPARE(viewer.workspace.bodies.last(), parse(body.toUtf8()));
        // Both kinds of notice are joined, so an expected "Saved" also says that no second message
        // stands beside it, and an empty text that nothing was shown.
        const QString outcome = closes.count() == 1 ? QStringLiteral("closed")
                                                    : viewer.state->noticeText() + viewer.state->transientNotice();
        QCOMPARE(outcome, shown);
        QCOMPARE(viewer.state->index(), 2); // the viewer stays on the item
        // value(0) gives an empty text when nothing was asked, where at(0) would fail; the offered
        // entries are checked just in the rows that opened this dialog.
        if (viewer.member.kinds.value(0) == QLatin1String("chooseHighlight")) {
            const QVariantList offered = viewer.member.inputs.at(0).value("highlights").toList();
            QCOMPARE(labelsOf(offered), (QVariantList{"Trips", "Cats", "", ""}));
            // Ids arrive as numbers and are offered as texts, in the order of the server's list;
            // an entry without an id is offered with an empty text.
            QCOMPARE(valuesOf(offered), (QVariantList{"8", "5", "6", ""}));
        }
        if (viewer.member.kinds.value(0) == QLatin1String("chooseReport"))
            QCOMPARE(labelsOf(viewer.member.inputs.at(0).value("options").toList()), (QVariantList{"Spam", "No id"}));
    }

    // A refused action keeps the viewer open with the server's message; a
    // refused list ends it before any dialog.
    void itemActionFailures()
    {
        Viewer viewer(storyJson(QStringLiteral("1001"), QStringLiteral("{'can_highlight': true}")));
        viewer.workspace.refusals.insert(
            QStringLiteral("/stories/native/delete"), QStringLiteral("Only the owner can delete this story."));
        viewer.workspace.answers.insert(
            QStringLiteral("/stories/native/highlights"), parse("{'status': 'success', 'data': 'none'}"));
        QSignalSpy closes(viewer.state.get(), &StoryViewerState::closeRequested);
        // One answer is enough: the highlight action below has to end before it prompts.
        viewer.member.answers = {true};
        viewer.state->runItemAction(QStringLiteral("delete"));
        QTRY_VERIFY(viewer.idle());
        QCOMPARE(closes.count(), 0);
        QCOMPARE(viewer.state->noticeText(), QStringLiteral("Only the owner can delete this story."));

        viewer.state->runItemAction(QStringLiteral("highlight"));
        QTRY_VERIFY(viewer.idle());
        // Still the prompt of the delete action alone. The list's "data" was a text, so the action
        // stopped at reading it and its message replaced the earlier notice.
        QCOMPARE(viewer.member.kinds, QStringList{"confirmDelete"});
        QCOMPARE(viewer.state->noticeText(), QStringLiteral("\"data\" is not an object."));
    }

    // The viewer closing while a dialog is open ends the action silently.
    void viewerGoneDuringDialog()
    {
        Viewer viewer(storyJson(QStringLiteral("1001"), QStringLiteral("{}")));
        viewer.state->runItemAction(QStringLiteral("delete"));
        // No answer was scripted, so the prompt stays open and the action is waiting in the middle
        // of its work when the state is destroyed.
        QTRY_COMPARE(viewer.member.open.size(), 1);
        viewer.state.reset();
        // Lets whatever the destruction left in the event queue run; without it a delete request
        // sent late would go unnoticed.
        flushEvents();
        QVERIFY(viewer.workspace.requests.isEmpty());
    }

    // Answers that arrive after the viewer closed change nothing.
    void answersAfterClosing()
    {
        Viewer viewer;
        viewer.state->setReplyText(QStringLiteral("hi"));
        viewer.state->reply();
        viewer.state->react(QStringLiteral("r0"));
        // A reply and a reaction are under way at the same time here; the rule of one at a time
        // holds for each kind by itself.
        viewer.state.reset();
        // The counter lives in the workspace, so it can be read with the state gone. Waiting for
        // both answers also keeps the test from ending, and the workspace from being destroyed,
        // while the fakes still have to write to it.
        QTRY_COMPARE(viewer.workspace.answered, 2);
        QCOMPARE(viewer.workspace.replies.size(), 1);
        QCOMPARE(viewer.workspace.reactions.size(), 1);
    }

    // Viewers load first, then reactions, each once; rows and messages.
    void activityLists()
    {
        // "Love" stands before "love" on purpose: a search that ignored case would give both
        // reactions the first type's picture.
        Viewer viewer(storyJson(QStringLiteral("1001")),
            {typeOf("Love", "Love", "https://site.test/love.png"), typeOf("love", "", "https://site.test/heart.png")});
        std::unique_ptr<StoryActivityLists> lists(viewer.state->startActivity(nullptr));
        QCOMPARE(viewer.workspace.activityOrder, (QStringList{"viewers", "reactions"}));
        // While the lists load, the reactions label takes its number from the item's
        // reactions_count, 4 for item 331; the item names no number of viewers, so that label
        // starts at 0.
        QCOMPARE(lists->viewersLabel(), QStringLiteral("Viewers 0"));
        QCOMPARE(lists->reactionsLabel(), QStringLiteral("Reactions 4"));
        QVERIFY(lists->viewers()->pending());
        QTRY_VERIFY(!lists->viewers()->pending() && !lists->reactions()->pending());
        StoryActivityList *viewers = lists->viewers();
        QCOMPARE(viewers->rowCount(), 2);
        const auto at = [](StoryActivityList *list, int row, int role) { return list->data(list->index(row), role); };
        QCOMPARE(at(viewers, 0, StoryActivityList::NameRole).toString(), QStringLiteral("User"));
        QCOMPARE(at(viewers, 0, StoryActivityList::ShowTimeRole).toBool(), false);
        QCOMPARE(at(viewers, 1, StoryActivityList::NameRole).toString(), QStringLiteral("Bruno Okafor"));
        QCOMPARE(at(viewers, 1, StoryActivityList::HasReactionRole).toBool(), false);
        StoryActivityList *reactions = lists->reactions();
        // The type whose key is exactly the reaction's gives the picture.
        QCOMPARE(at(reactions, 0, StoryActivityList::ReactionImageUrlRole).toString(),
            QStringLiteral("https://site.test/heart.png"));
        QCOMPARE(at(reactions, 1, StoryActivityList::ReactionImageUrlRole).toString(),
            QStringLiteral("https://site.test/love.png"));
        QCOMPARE(reactions->message(), QString());
        // Counted again after both lists have finished, to show that neither was loaded a second
        // time.
        QCOMPARE(viewer.workspace.activityOrder.size(), 2);

        // A failed list beside a working one; an empty one says so.
        viewer.workspace.viewersFailure = QStringLiteral("Only the owner of a story can see its activity.");
        // Moves to item 332, whose reactions_count is 2; new lists are then started for it, and
        // the viewers' load fails while the reactions still arrive.
        viewer.state->showNext();
        std::unique_ptr<StoryActivityLists> again(viewer.state->startActivity(nullptr));
        QTRY_VERIFY(!again->viewers()->pending() && !again->reactions()->pending());
        QVERIFY(again->viewers()->failed());
        QCOMPARE(again->viewers()->message(), QStringLiteral("Only the owner of a story can see its activity."));
        QCOMPARE(again->reactions()->rowCount(), 2);
        QCOMPARE(again->reactionsLabel(), QStringLiteral("Reactions 2"));

        StoryActivityList empty(QStringLiteral("No reactions yet."));
        // The lambda is called at once, so start() gets a running task and not a function. It
        // returns no rows, which is when the text given to the constructor becomes the message.
        empty.start([]() -> QCoro::Task<QList<StoryActivityList::Row>> { co_return {}; }());
        QTRY_VERIFY(!empty.pending());
        QCOMPARE(empty.message(), QStringLiteral("No reactions yet."));
    }
};

PARLOHAUS_TEST(StoryViewerStateTest)

#include "StoryViewerStateTest.moc"
