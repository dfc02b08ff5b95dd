// The layered composer's state with scripted prompts and pickers: what the
// server's capabilities offer, the layer limit, the prompted layers (mentions,
// links, polls), stickers and music, moving and editing layers, the
// selection, strokes, and a photo upload against the devserver.
#include "stories/StoryComposerState.h"
#include "StoriesTestSupport.h"
#include "i18n/AppTranslations.h"

#include <QSignalSpy>

using namespace StoriesTest;

namespace {

// Prompts answered from a script (none when it runs out); what was asked.
struct ScriptedPrompter : StoryTextPrompter
{
    // Answers are taken from the front, one for each prompt. A std::nullopt entry plays a
    // cancelled prompt, which is not the same as an entry with blank text.
    QList<std::optional<QString>> answers;
    QStringList titles;
    QStringList initials;
    // Finishes without waiting for anyone, so an action with several prompts runs through in one
    // runTask. Title and initial text are recorded together: the same index in both lists belongs
    // to the same prompt.
    QCoro::Task<std::optional<QString>> promptText(QString title, QString initial) override
    {
        titles.append(title);
        initials.append(initial);
        co_return answers.isEmpty() ? std::nullopt : answers.takeFirst();
    }
};

// The text uses parse()'s single quotes, so a value cannot contain an apostrophe; malformed JSON
// ends the whole run through qFatal.
AppCapabilities capabilities(const QByteArray &json)
{
    return AppCapabilities(parse(json));
}

// Everything on, with one option list of each group.
AppCapabilities everything()
{
    // The default for Composer. The layer types list only text and poll, yet the tests below add
    // mentions, links and stickers with it: the list decides what is offered, not what
    // addLayerOfType accepts.
    return capabilities("{'story_text': true, 'story_video': true, 'story_music': true, 'story_polls': true,"
                        " 'story_music_library': true, 'can_add_stories': true, 'story_options': {"
                        " 'privacy': [{'id': 'public', 'label': 'Public'}, {'id': 'friends', 'label': 'Friends'}],"
                        " 'layer_types': [{'id': 'text', 'label': 'Text'}, {'id': 'poll', 'label': 'Poll'}]}}");
}

QStringList idsOf(const QVariantList &options)
{
    QStringList ids;
    for (const QVariant &option : options)
        ids.append(option.toMap().value(QStringLiteral("id")).toString());
    return ids;
}

// Turns the layers into maps so that a row can state a whole layer; a missing or surplus key then
// fails the comparison.
QList<QVariantMap> layersOf(const StoryComposerState &state)
{
    QList<QVariantMap> out;
    for (const QJsonObject &layer : state.layers()->layers())
        out.append(layer.toVariantMap());
    return out;
}

// A composer over scripted neighbours.
struct Composer
{
    // The order of the members matters: the state holds pointers to the pickers, the prompter and
    // the API client, and members are destroyed in reverse order, so the state, declared last,
    // goes first.
    ScriptedPickers pickers;
    ScriptedPrompter prompter;
    std::unique_ptr<ChatApiClient> api;
    std::unique_ptr<StoryComposerState> state;

    // The token "t" will do while no request is sent; mediaUpload passes a real session instead.
    explicit Composer(const AppCapabilities &caps = everything(), const QString &token = QStringLiteral("t"))
    {
        api = std::make_unique<ChatApiClient>();
        state = std::make_unique<StoryComposerState>(api.get(), token, caps, &pickers);
        state->setPrompter(&prompter);
        // The pixel figures in the drag and stroke tests rest on this size: 20 pixels across or 40
        // pixels down are both 0.1 of the canvas.
        state->setCanvasSize(QSizeF(200, 400));
    }
    // Makes c->call() reach the composer state, while c.pickers and c.prompter reach the scripts
    // around it.
    StoryComposerState *operator->() const { return state.get(); }
};

} // namespace

// Tests the composer state without a window. Most tests follow one path: build a Composer from a
// set of capabilities, queue answers for the pickers or the prompter, run the action, then read
// the layers, the selection and the error text back from the state. Since adding a layer selects
// it, many steps rely on the layer added last being the one that setSelectedValue, nudgeSelected
// or removeSelectedLayer acts on. Only the media upload takes a session from the devserver, and it
// also injects a refused answer there.
class StoryComposerStateTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!DevServer::installConfig())
            QSKIP("needs the devserver (PARLOHAUS_CONFIG)");
        // Prompt titles and error texts are compared in English, so the locale must not depend on
        // the machine.
        switchUiLocale(AppLocale{QStringLiteral("en"), QString()});
    }

    void init() { DevServer::control(QStringLiteral("reset")); }

    // Every option list comes from "story_options"; nothing is built in.
    void offers_data()
    {
        QTest::addColumn<QByteArray>("caps");
        QTest::addColumn<QStringList>("kinds");
        QTest::addColumn<QStringList>("privacy");
        QTest::addColumn<QString>("startType");
        QTest::addColumn<bool>("music");

        // A lone 'story_text': true makes the composer start as text; the rows without it, or with
        // the number 1 in its place, start as photo.
        QTest::newRow("no story_options") << QByteArray("{'story_text': true, 'story_music': true}") << QStringList()
                                          << QStringList() << "text" << true;
        // Flags must be the JSON value true: the text 'true' does not switch music on.
        QTest::newRow("options not an object") << QByteArray("{'story_options': [1], 'story_music': 'true'}")
                                               << QStringList() << QStringList() << "photo" << false;
        // Of the four layer types, 7 and 'text' are no objects and fall out; the numeric id 5
        // comes back as "5". The privacy group is an object where a list is needed, so it yields
        // no options.
        QTest::newRow("group not a list, entries not objects skipped, ids as text")
            << QByteArray("{'story_text': 1, 'story_options': {'privacy': {'id': 'x'},"
                          " 'layer_types': [7, {'id': 5, 'label': 'Five'}, 'text', {'id': 'emoji'}]}}")
            << QStringList{"5", "emoji"} << QStringList() << "photo" << false;
        // The server lists a poll type, but the flag is the text 'true', so the poll is filtered
        // out and only the link remains.
        QTest::newRow("poll only with story_polls exactly true")
            << QByteArray("{'story_polls': 'true', 'story_options': {'layer_types': [{'id': 'poll'}, {'id': 'link'}],"
                          " 'privacy': [{'id': 'public', 'label': 'Public'}]}}")
            << QStringList{"link"} << QStringList{"public"} << "photo" << false;
        QTest::newRow("poll offered") << QByteArray("{'story_polls': true, 'story_options': {'layer_types': [{'id': "
                                                    "'poll'}, {'id': 'link'}]}}")
                                      << QStringList{"poll", "link"} << QStringList() << "photo" << false;
    }
    void offers()
    {
        QFETCH(QByteArray, caps);
        QFETCH(QStringList, kinds);
        QFETCH(QStringList, privacy);
        Composer c(capabilities(caps));
        QCOMPARE(idsOf(c->layerKinds()), kinds);
        QCOMPARE(idsOf(c->options(QStringLiteral("privacy"))), privacy);
        // No row supplies these groups, so an option found here would have to come from the
        // program itself.
        for (const char *group : {"backgrounds", "filters", "fonts", "music_styles"})
            QVERIFY(c->options(QString::fromLatin1(group)).isEmpty());
        QTEST(c->type(), "startType");
        QTEST(c->musicOffered(), "music");
        // The dropdown shows a value only when it is among the options.
        QCOMPARE(c->optionIndex(QStringLiteral("privacy"), QStringLiteral("public")), privacy.indexOf("public"));
    }

    // 30 layers, then silent refusal; a removal makes room again.
    void layerLimit()
    {
        Composer c;
        for (int i = 0; i < StoryComposerState::maxLayers; ++i)
            QVERIFY(c->addLayer(QJsonObject{{"type", "emoji"}, {"emoji", QString::number(i)}}));
        // Each added layer becomes the selected one, and rows count from 0, so the thirtieth is
        // row 29.
        QCOMPARE(c->selectedLayer(), 29);
        // The refusal shows only in the return value; the checks below make sure that neither the
        // list nor the error text changes.
        QVERIFY(!c->addLayer(QJsonObject{{"type", "emoji"}}));
        QCOMPARE(c->layers()->rowCount(), 30);
        QVERIFY(!c->hasError());
        c->removeSelectedLayer();
        QCOMPARE(c->layers()->rowCount(), 29);
        // Removing the selected layer does not pass the selection on to a neighbour.
        QCOMPARE(c->selectedLayer(), -1);
        QVERIFY(c->addLayer(QJsonObject{{"type", "text"}, {"x", 0.2}}));
        // The defaults, overwritten by the given keys.
        QCOMPARE(layersOf(*c.state).last(),
            (QVariantMap{{"type", "text"}, {"x", 0.2}, {"y", 0.5}, {"scale", 1.0}, {"rotation", 0.0}}));
    }

    void promptedLayers_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QVariant>("answer"); // a null QVariant cancels
        QTest::addColumn<QVariantMap>("added"); // empty: nothing added
        QTest::addColumn<bool>("linkError");

        // A prompted layer starts in the middle of the canvas, unscaled and upright.
        const QVariantMap base{{"x", 0.5}, {"y", 0.5}, {"scale", 1.0}, {"rotation", 0.0}};
        // Merges the placement into a row's own keys. QMap::insert of a whole map overwrites equal
        // keys, so a row cannot state a different position this way.
        const auto with = [&base](QVariantMap keys) {
            keys.insert(base);
            return keys;
        };
        // A text layer is born with a colour, a font and an alignment besides its trimmed text.
        QTest::newRow("text, trimmed") << "text" << QVariant("  Hello  ")
                                       << with({{"type", "text"}, {"text", "Hello"}, {"color", "#ffffff"},
                                              {"font", "modern"}, {"align", "center"}})
                                       << false;
        QTest::newRow("emoji") << "emoji" << QVariant("🎉") << with({{"type", "emoji"}, {"emoji", "🎉"}}) << false;
        // One leading @ is removed and no more: "@@bob" becomes "@bob", and "bob" stays as it is.
        QTest::newRow("@@bob keeps one @")
            << "mention" << QVariant("@@bob") << with({{"type", "mention"}, {"user_name", "@bob"}}) << false;
        QTest::newRow("mention without @")
            << "mention" << QVariant("bob") << with({{"type", "mention"}, {"user_name", "bob"}}) << false;
        QTest::newRow("http link") << "link" << QVariant("http://a.test")
                                   << with({{"type", "link"}, {"url", "http://a.test"}}) << false;
        // The scheme is accepted in any case, and the address is stored as typed, not normalised.
        QTest::newRow("https link") << "link" << QVariant("HTTPS://a.test/p?q=1")
                                    << with({{"type", "link"}, {"url", "HTTPS://a.test/p?q=1"}}) << false;
        QTest::newRow("ftp link") << "link" << QVariant("ftp://a.test/x") << QVariantMap() << true;
        QTest::newRow("link without host") << "link" << QVariant("http://") << QVariantMap() << true;
        QTest::newRow("link without host but a path") << "link" << QVariant("https:///x") << QVariantMap() << true;
        QTest::newRow("link without scheme") << "link" << QVariant("a.test") << QVariantMap() << true;
        QTest::newRow("cancelled") << "text" << QVariant() << QVariantMap() << false;
        // A blank answer ends like a cancelled one: no layer and no error.
        QTest::newRow("blank") << "mention" << QVariant("   ") << QVariantMap() << false;
        // A kind without handling of its own still prompts, but the answer "x" is not stored; only
        // the type and the placement are.
        QTest::newRow("another kind adds its type")
            << "drawing" << QVariant("x") << with({{"type", "drawing"}}) << false;
    }
    void promptedLayers()
    {
        QFETCH(QString, kind);
        QFETCH(QVariant, answer);
        QFETCH(QVariantMap, added);
        QFETCH(bool, linkError);
        Composer c;
        // A null variant becomes std::nullopt, the script's sign for a cancelled prompt.
        c.prompter.answers = {answer.isNull() ? std::nullopt : std::optional<QString>(answer.toString())};
        runTask(c->addLayerOfType(kind));
        // Comparing the whole list also checks that there was exactly one prompt. Its title is the
        // translation for "desktop_" plus the kind.
        QCOMPARE(c.prompter.titles, QStringList{translate("desktop_" + kind)});
        // Only the emoji prompt opens with a suggestion; the others start empty.
        QCOMPARE(c.prompter.initials, QStringList{kind == "emoji" ? QStringLiteral("🙂") : QString()});
        QCOMPARE(c->layers()->rowCount(), added.isEmpty() ? 0 : 1);
        if (!added.isEmpty()) {
            QCOMPARE(layersOf(*c.state).first(), added);
            QCOMPARE(c->selectedLayer(), 0);
        }
        // For rows without a link error the text must be empty, so cancelling is not reported as a
        // mistake.
        QCOMPARE(c->errorText(), linkError ? QStringLiteral("Enter a valid http or https link.") : QString());
    }

    // Three prompts; the first cancelled or blank one ends the action.
    void pollPrompts_data()
    {
        QTest::addColumn<QVariantList>("answers");
        QTest::addColumn<int>("asked");
        QTest::addColumn<bool>("added");
        QTest::newRow("question cancelled") << QVariantList{QVariant()} << 1 << false;
        QTest::newRow("first option cancelled") << QVariantList{"Q", QVariant()} << 2 << false;
        // The script still holds "B", but the blank first option stops the action, so only two
        // prompts are counted.
        QTest::newRow("first option blank") << QVariantList{"Q", " ", "B"} << 2 << false;
        QTest::newRow("second option cancelled") << QVariantList{"Q", "A", QVariant()} << 3 << false;
        // The options are trimmed as well: " Yes " is stored as "Yes".
        QTest::newRow("all answered") << QVariantList{"Coming?", " Yes ", "No"} << 3 << true;
    }
    void pollPrompts()
    {
        QFETCH(QVariantList, answers);
        Composer c;
        for (const QVariant &answer : answers)
            c.prompter.answers.append(answer.isNull() ? std::nullopt : std::optional<QString>(answer.toString()));
        runTask(c->addLayerOfType(QStringLiteral("poll")));
        // The number of prompts shows where the action stopped, which the missing layer alone
        // would not tell.
        QTEST(int(c.prompter.titles.size()), "asked");
        QCOMPARE(c.prompter.titles.first(), QStringLiteral("Question"));
        QFETCH(bool, added);
        QCOMPARE(c->layers()->rowCount(), added ? 1 : 0);
        if (added) {
            const QJsonObject poll = c->layers()->at(0);
            QCOMPARE(poll.value("question").toString(), QStringLiteral("Coming?"));
            QCOMPARE(poll.value("options").toArray(), (QJsonArray{"Yes", "No"}));
        }
    }

    void stickers()
    {
        Composer c;
        // Three picks: the first has both ids, and sticker_id 501 wins over id 9; the second falls
        // back to its id; the third is cancelled and adds no layer, hence two rows after three
        // calls.
        c.pickers.libraryAnswers
            = {parse("{'sticker_id': 501, 'id': 9, 'image': 'https://s.test/a.png', 'title': 'A'}"),
                parse("{'id': '503', 'image': 'https://s.test/b.png'}"), std::nullopt};
        for (int i = 0; i < 3; ++i)
            runTask(c->addLayerOfType(QStringLiteral("sticker")));
        QCOMPARE(c->layers()->rowCount(), 2);
        // The type of the id is kept as the library gave it: the number 501 here, the text "503"
        // for the second sticker.
        QCOMPARE(c->layers()->at(0).value("id"), QJsonValue(501));
        QCOMPARE(c->layers()->at(0).value("image").toString(), QStringLiteral("https://s.test/a.png"));
        // The picked entry is not copied whole into the layer; its title is left behind.
        QVERIFY(!c->layers()->at(0).contains("title"));
        QCOMPARE(c->layers()->at(1).value("id"), QJsonValue("503"));
        const MediaLibraryRequest asked = c.pickers.libraryAsked.first();
        QCOMPARE(asked.path, QStringLiteral("/stories/native/stickers"));
        QCOMPARE(asked.title, QStringLiteral("Sticker"));
        QVERIFY(asked.libraryTab && asked.trendingTab);
        // Stickers come from the media library alone, with no text prompt on the way.
        QVERIFY(c.prompter.titles.isEmpty());
    }

    // Two tracks keep one music layer; removing the track removes every music
    // layer and the selection; only a new track restarts the preview's music.
    void music()
    {
        Composer c(capabilities("{'story_music': true, 'story_music_library': true, 'story_music_itunes': false}"));
        c.pickers.libraryAnswers = {parse("{'provider': 'library', 'id': 't1', 'title': 'One', 'artist': 'A'}"),
            parse("{'provider': 'library', 'id': 't2', 'title': 'Two'}")};
        runTask(c->pickMusic());
        const MediaLibraryRequest asked = c.pickers.libraryAsked.first();
        QCOMPARE(asked.path, QStringLiteral("/stories/native/music"));
        QVERIFY(asked.libraryTab && !asked.trendingTab);
        QCOMPARE(c->musicTitle(), QStringLiteral("One"));
        // The revision is remembered and compared by difference, so the test does not depend on
        // the value the counter starts from.
        const int revision = c->musicRevision();
        // This reaches the music layer because picking the track selected it. A change of style
        // must leave the revision alone, or the preview would start the track again.
        c->setSelectedValue(QStringLiteral("style"), QStringLiteral("card"));
        QCOMPARE(c->musicRevision(), revision);
        runTask(c->pickMusic());
        QCOMPARE(c->musicRevision(), revision + 1);
        QCOMPARE(c->musicTitle(), QStringLiteral("Two"));
        // The second track names no artist; the "A" of the first must not linger beside the new
        // title.
        QCOMPARE(c->musicArtist(), QString());
        QCOMPARE(c->layers()->rowCount(), 1);
        // The layer is kept and given the new track, so the style chosen before survives the
        // change.
        QCOMPARE(c->layers()->at(0).value("style").toString(), QStringLiteral("card"));
        QCOMPARE(c->previewDocument().value("music").toMap().value("id").toString(), QStringLiteral("t2"));

        // A music layer from elsewhere goes too.
        c->addLayer(QJsonObject{{"type", "text"}, {"text", "hi"}});
        // Added directly, not through pickMusic, so the list now holds music, text, music.
        c->addLayer(QJsonObject{{"type", "music"}});
        // Row 1 is the text layer. It survives the removal but moves up to row 0, so a selection
        // kept as 1 would point past the end; the selection is dropped instead.
        c->selectLayer(1);
        c->removeMusic();
        QVERIFY(!c->hasMusic());
        // One step for the second track and one for the removal, counted from the first track.
        QCOMPARE(c->musicRevision(), revision + 2);
        QCOMPARE(c->layers()->rowCount(), 1);
        QCOMPARE(c->layers()->at(0).value("type").toString(), QStringLiteral("text"));
        QCOMPARE(c->selectedLayer(), -1);
        QVERIFY(!c->previewDocument().contains("music"));

        // A cancelled pick changes nothing.
        runTask(c->pickMusic());
        // The script is used up, so the picker answered with nothing, as for a cancel.
        QVERIFY(!c->hasMusic());
        QCOMPARE(c->layers()->rowCount(), 1);
    }

    // Dragging stops the centre 5 % inside each edge.
    void dragClamps_data()
    {
        QTest::addColumn<QPointF>("delta"); // canvas pixels on 200 x 400
        QTest::addColumn<QPointF>("centre");
        // 1000 pixels on a width of 200 would carry the centre from 0.5 to 5.5; it is held at
        // 0.95.
        QTest::newRow("right edge") << QPointF(1000, 0) << QPointF(0.95, 0.5);
        QTest::newRow("left edge") << QPointF(-1000, 0) << QPointF(0.05, 0.5);
        QTest::newRow("bottom edge") << QPointF(0, 1000) << QPointF(0.5, 0.95);
        QTest::newRow("top edge") << QPointF(0, -1000) << QPointF(0.5, 0.05);
        // No limit applies: 0.5 + 20/200 = 0.6 across and 0.5 - 40/400 = 0.4 down.
        QTest::newRow("inside") << QPointF(20, -40) << QPointF(0.6, 0.4);
    }
    void dragClamps()
    {
        QFETCH(QPointF, delta);
        QFETCH(QPointF, centre);
        Composer c;
        c->addLayer(QJsonObject{{"type", "emoji"}});
        c->addLayer(QJsonObject{{"type", "emoji"}});
        // Row 1 is selected at this point, since it was added last, so the drag has to move row 0
        // by its index and select it.
        c->moveLayer(0, delta.x(), delta.y());
        QCOMPARE(c->selectedLayer(), 0); // a drag selects its layer
        QCOMPARE(c->layers()->at(0).value("x").toDouble(), centre.x());
        QCOMPARE(c->layers()->at(0).value("y").toDouble(), centre.y());
        // The second layer started at the same centre and must not be dragged along.
        QCOMPARE(c->layers()->at(1).value("x").toDouble(), 0.5);
    }

    // A move handle (40 square, canvas 200 x 400) leaves its layer's drawn
    // box free and stays on the canvas.
    void handleBesideTheLayer_data()
    {
        QTest::addColumn<QRectF>("box");
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<QRectF>("expected");
        // The handle is centred on the point, 100 - 20 = 80, and ends 4 above the box: 180 - 40 -
        // 4 = 136.
        QTest::newRow("room above") << QRectF(40, 180, 120, 30) << QPointF(100, 195) << QRectF(80, 136, 40, 40);
        // Above the box it would start at 10 - 44 = -34, off the canvas, so it goes below: 10 + 30
        // + 4 = 44.
        QTest::newRow("near the top: below") << QRectF(40, 10, 120, 30) << QPointF(100, 25) << QRectF(80, 44, 40, 40);
        // Centred on 200 it would start at 180 and reach 220; it is pushed back to 200 - 40 = 160.
        QTest::newRow("near the right edge")
            << QRectF(170, 180, 60, 30) << QPointF(200, 195) << QRectF(160, 136, 40, 40);
        // Neither side has room, above at -44 or below at 404. Staying on the canvas then comes
        // before leaving the box free, and the handle lies over it at the top.
        QTest::newRow("box as tall as the canvas")
            << QRectF(40, 0, 120, 400) << QPointF(100, 200) << QRectF(80, 0, 40, 40);
        // With an empty box there is nothing to avoid, so the handle is centred on the point in
        // both directions.
        QTest::newRow("draws nothing: on its point") << QRectF() << QPointF(100, 200) << QRectF(80, 180, 40, 40);
    }
    void handleBesideTheLayer()
    {
        QFETCH(QRectF, box);
        QFETCH(QPointF, point);
        QFETCH(QRectF, expected);
        const QRectF got = StoryComposerState::handleRect(box, point, QSizeF(200, 400), 40);
        QCOMPARE(got, expected);
        // The row with the box of height 400 is left out, since an overlap is unavoidable there.
        if (box.height() < 300)
            QVERIFY(!got.intersects(box));
    }

    void nudgeAndSelection()
    {
        Composer c;
        c->addLayer(QJsonObject{{"type", "text"}, {"text", "first"}});
        c->addLayer(QJsonObject{{"type", "emoji"}});
        c->addLayer(QJsonObject{{"type", "text"}, {"text", "third"}});
        // The spy starts after the three additions, when row 2 is selected, so it counts only what
        // selectLayer causes.
        QSignalSpy rows(c->layers(), &QAbstractItemModel::dataChanged);
        c->selectLayer(0);
        QCOMPARE(rows.count(), 2); // the row it left and the one it reached
        QCOMPARE(c->editor().value("text").toString(), QStringLiteral("first"));
        QCOMPARE(c->layers()->data(c->layers()->index(0), StoryLayerListModel::SelectedRole).toBool(), true);
        c->nudgeSelected(3, -2);
        // One nudge step is 0.01 of the canvas: 0.5 + 3 * 0.01 = 0.53, and 0.5 - 2 * 0.01 = 0.48.
        QCOMPARE(c->layers()->at(0).value("x").toDouble(), 0.53);
        QCOMPARE(c->layers()->at(0).value("y").toDouble(), 0.48);
        // A selection outside the list is none; nothing to nudge.
        c->selectLayer(7);
        QCOMPARE(c->selectedLayer(), -1);
        QVERIFY(c->editor().isEmpty());
        c->nudgeSelected(1, 0);
        // Row 2 was the last one added; with no selection the nudge must not fall back to it.
        QCOMPARE(c->layers()->at(2).value("x").toDouble(), 0.5);
        // Removing the selected layer leaves no selection, and the editor
        // follows the next choice.
        c->selectLayer(1);
        // Removes the emoji in the middle, so the text "third" moves from row 2 to row 1, where
        // the next selection finds it.
        c->removeSelectedLayer();
        QCOMPARE(c->selectedLayer(), -1);
        QCOMPARE(c->layers()->rowCount(), 2);
        c->selectLayer(1);
        QCOMPARE(c->editor().value("text").toString(), QStringLiteral("third"));
        c->removeSelectedLayer();
        c->removeSelectedLayer(); // nothing selected: nothing removed
        QCOMPARE(c->layers()->rowCount(), 1);
    }

    void editorValues_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QJsonValue>("stored"); // undefined: refused, unchanged
        // A text that is too long is cut and stored, while a colour or alignment outside the known
        // values is refused.
        QTest::newRow("text cut at 500") << "text" << QVariant(QString(600, 'a')) << QJsonValue(QString(500, 'a'));
        QTest::newRow("swatch colour") << "color" << QVariant("#ef4444") << QJsonValue("#ef4444");
        QTest::newRow("other colour") << "color" << QVariant("#123456") << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("alignment") << "align" << QVariant("end") << QJsonValue("end");
        QTest::newRow("unknown alignment") << "align" << QVariant("middle") << QJsonValue(QJsonValue::Undefined);
        // The editor hands over a switch, but the layer stores a colour: black for on, an empty
        // text for off.
        QTest::newRow("background on") << "background" << QVariant(true) << QJsonValue("#000000");
        QTest::newRow("background off") << "background" << QVariant(false) << QJsonValue("");
        // The scale is held between 0.2 and 3.0; the value is corrected, not refused.
        QTest::newRow("scale above") << "scale" << QVariant(5.0) << QJsonValue(3.0);
        QTest::newRow("scale below") << "scale" << QVariant(0.1) << QJsonValue(0.2);
        // 270 becomes 180, so the angle is clamped and not wrapped round to -90.
        QTest::newRow("rotation") << "rotation" << QVariant(270) << QJsonValue(180.0);
        QTest::newRow("font") << "font" << QVariant("neon") << QJsonValue("neon");
        // The position changes by dragging and nudging only; the editor cannot write it.
        QTest::newRow("position is not an editor key") << "x" << QVariant(0.9) << QJsonValue(QJsonValue::Undefined);
    }
    void editorValues()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(QJsonValue, stored);
        Composer c;
        // Adding the layer also selects it, which setSelectedValue needs.
        c->addLayer(QJsonObject{{"type", "text"}, {"text", "t"}, {"color", "#ffffff"}, {"align", "center"}});
        // The copy is of the whole layer, so a refused value must not have touched any other key
        // either.
        const QJsonObject before = c->layers()->at(0);
        c->setSelectedValue(key, value);
        if (stored.isUndefined())
            QCOMPARE(c->layers()->at(0), before);
        else
            QCOMPARE(c->layers()->at(0).value(key), stored);
    }

    void strokes()
    {
        Composer c;
        c->extendStroke(5, 5); // nothing to extend yet
        QCOMPARE(c->strokeCount(), 0);
        // Points arrive in canvas pixels and are kept as fractions: 20/200 = 0.1 and 40/400 = 0.1.
        c->startStroke(20, 40);
        c->extendStroke(100, 200);
        // The point becomes 300/200 = 1.5 and -40/400 = -0.1, both outside the range 0 to 1.
        c->extendStroke(300, -40); // not clamped: the canvas clips it
        c->startStroke(0, 0);
        QCOMPARE(c->strokeCount(), 2);
        // The first stroke keeps its three points although another was begun after it;
        // extendStroke adds to the newest stroke only.
        QCOMPARE(c->strokes().first(), (StoryStroke{{0.1, 0.1}, {0.5, 0.5}, {1.5, -0.1}}));
        c->undoStroke();
        QCOMPARE(c->strokeCount(), 1);
        c->setDrawingMode(true);
        QVERIFY(c->drawingMode());
    }

    // A new photo clears the drawing; a failed upload keeps the old media
    // and the drawing; a cancelled pick changes nothing.
    void mediaUpload()
    {
        QTemporaryDir files;
        // The upload goes to the devserver, so this composer needs a real session.
        Composer c(everything(), DevServer::sessionFor(QStringLiteral("1001")));
        // Drawn beforehand so that the stroke count of 0 after the upload proves that the new
        // photo cleared it.
        c->startStroke(1, 1);
        QSignalSpy progress(c.state.get(), &StoryComposerState::progressChanged);
        c.pickers.answers = {writePicture(files, "a.png", Qt::red, Qt::blue)};
        runTask(c->pickMedia(QStringLiteral("photo")));
        QCOMPARE(c.pickers.asked, QList<ChatFileType>{ChatFileType::image});
        QCOMPARE(c->type(), QStringLiteral("photo"));
        QVERIFY2(c->source().startsWith(DevServer::origin() + "/uploads/"), qPrintable(c->source()));
        QCOMPARE(c->strokeCount(), 0);
        // The flag must fall again after a finished upload, and below after a failed one.
        QVERIFY(!c->publishing());
        QVERIFY(progress.count() > 0);
        const QString photo = c->source();

        c->startStroke(1, 1);
        // The match names the video upload, so the prepared 413 answer can meet only the next
        // pick, not some other request.
        answerNext(QStringLiteral("/chat/upload/video"), 413,
            QJsonObject{{"status", "error"}, {"message", "Too large."}, {"data", QJsonValue()}});
        c.pickers.answers = {writeBytes(files, "b.webm", 2048)};
        runTask(c->pickMedia(QStringLiteral("video")));
        QCOMPARE(c->errorText(), QStringLiteral("Too large."));
        // The type changes only once the upload has succeeded: a video was picked, but the
        // composer still shows the photo.
        QCOMPARE(c->type(), QStringLiteral("photo"));
        QCOMPARE(c->source(), photo);
        QCOMPARE(c->strokeCount(), 1);
        QVERIFY(!c->publishing());

        // An empty path is the picker's sign for a cancel.
        c.pickers.answers = {QString()};
        runTask(c->pickMedia(QStringLiteral("video")));
        QCOMPARE(c->source(), photo);
        // The text is left from the failed upload: a cancelled pick does not clear an earlier
        // error.
        QCOMPARE(c->errorText(), QStringLiteral("Too large."));

        // The Text button keeps the media for a later switch back.
        c->chooseTextMode();
        QCOMPARE(c->type(), QStringLiteral("text"));
        QCOMPARE(c->source(), photo);
    }

    // The preview document: the fields, and the whole track only when chosen.
    void previewDocument()
    {
        Composer c;
        c->setBackground(QStringLiteral("ocean"));
        c->addLayer(QJsonObject{{"type", "emoji"}, {"emoji", "🙂"}});
        // The document is a copy taken at this moment, so it has to be asked for again after the
        // track is picked.
        QVariantMap doc = c->previewDocument();
        QCOMPARE(doc.value("id").toString(), QStringLiteral("draft"));
        // The type is text without any choice made, because the default capabilities set
        // story_text to true.
        QCOMPARE(doc.value("type").toString(), QStringLiteral("text"));
        QCOMPARE(doc.value("background").toString(), QStringLiteral("ocean"));
        QCOMPARE(doc.value("layers").toList().size(), 1);
        // Fields that do not apply are left out altogether, not sent empty.
        QVERIFY(!doc.contains("music") && !doc.contains("privacy") && !doc.contains("drawing"));
        c.pickers.libraryAnswers
            = {parse("{'provider': 'library', 'id': 't1', 'preview_url': 'https://m.test/1.ogg'}")};
        runTask(c->pickMusic());
        doc = c->previewDocument();
        // The preview address comes through from the library entry, so the preview gets the track
        // as it was picked.
        QCOMPARE(doc.value("music").toMap().value("preview_url").toString(), QStringLiteral("https://m.test/1.ogg"));
        // The track adds a music layer of its own beside the emoji.
        QCOMPARE(doc.value("layers").toList().size(), 2);
    }
};

PARLOHAUS_TEST(StoryComposerStateTest)
#include "StoryComposerStateTest.moc"
