// The create-story dialog's state with scripted pickers and a scripted
// publish: picks, the missing-media line, publishing and its failure.
#include "StoriesTestSupport.h"
#include "core/AppException.h"

#include <QSignalSpy>

#include <QCoroTimer>

using namespace StoriesTest;

namespace {

// A publish the test controls: it records its calls and fails with `failure`
// when set, after the state has been seen publishing.
struct ScriptedPublish
{
    QList<QPair<QString, StoryComposerMedia>> calls;
    std::optional<QString> failure;

    CreateStoryState::Publish function()
    {
        return [this](QString caption, StoryComposerMedia media) { return run(std::move(caption), std::move(media)); };
    }

    QCoro::Task<void> run(QString caption, StoryComposerMedia media)
    {
        calls.append({caption, media});
        co_await QCoro::sleepFor(std::chrono::milliseconds(0)); // answers on a later turn of the loop
        if (failure)
            throw AppException(*failure);
    }
};

} // namespace

class CreateStoryStateTest : public QObject
{
    Q_OBJECT

private slots:
    void picks()
    {
        ScriptedPickers pickers;
        ScriptedPublish publish;
        CreateStoryState state(QStringLiteral("ada"), QString(), publish.function(), &pickers);
        QSignalSpy media(&state, &CreateStoryState::mediaChanged);

        // Cancelled and blank picks change nothing.
        pickers.answers = {QString(), QStringLiteral("   ")};
        runTask(state.pick(StoryComposerMediaType::image));
        runTask(state.pick(StoryComposerMediaType::video));
        QVERIFY(!state.hasMedia());
        QCOMPARE(media.count(), 0);
        QCOMPARE(pickers.asked, (QList<ChatFileType>{ChatFileType::image, ChatFileType::video}));

        // The missing-media line; nothing is published.
        runTask(state.submit());
        QCOMPARE(state.errorText(), QStringLiteral("Choose a photo or video first."));
        QVERIFY(publish.calls.isEmpty());
        QVERIFY(!state.publishing());

        // A pick sets the media and clears the error; a later one replaces it.
        pickers.answers = {QStringLiteral("/tmp/pics/beach day.png"), QStringLiteral("/tmp/clips/waves.webm")};
        runTask(state.pick(StoryComposerMediaType::image));
        QVERIFY(!state.hasError());
        QCOMPARE(state.mediaFileName(), QStringLiteral("beach day.png"));
        QCOMPARE(state.imageSource(), QUrl::fromLocalFile(QStringLiteral("/tmp/pics/beach day.png")));
        QVERIFY(!state.mediaIsVideo());
        runTask(state.pick(StoryComposerMediaType::video));
        QVERIFY(state.mediaIsVideo());
        QCOMPARE(state.mediaFileName(), QStringLiteral("waves.webm"));
        QCOMPARE(state.imageSource(), QUrl()); // a video shows no frame
    }

    void publishes()
    {
        ScriptedPickers pickers;
        ScriptedPublish publish;
        CreateStoryState state(QStringLiteral("ada"), QString(), publish.function(), &pickers);
        pickers.answers = {QStringLiteral("/tmp/a.png")};
        runTask(state.pick(StoryComposerMediaType::image));
        QSignalSpy finished(&state, &CreateStoryState::finished);

        // An empty caption goes as empty text; a success finishes with true
        // and stays publishing until the dialog has gone.
        QCoro::Task<void> running = state.submit();
        QVERIFY(state.publishing());
        // While publishing: no picks, no cancel, no second publish.
        pickers.answers = {QStringLiteral("/tmp/b.png")};
        runTask(state.pick(StoryComposerMediaType::image));
        QCOMPARE(state.mediaFileName(), QStringLiteral("a.png"));
        state.cancel();
        runTask(state.submit());
        runTask(std::move(running));
        QCOMPARE(publish.calls.size(), 1);
        QCOMPARE(publish.calls.at(0).first, QString());
        QCOMPARE(publish.calls.at(0).second,
            StoryComposerMedia(QStringLiteral("/tmp/a.png"), StoryComposerMediaType::image));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toBool(), true);
        QVERIFY(state.publishing());
    }

    // A failure keeps the file and the caption and enables everything again.
    void failureKeepsTheDraft()
    {
        ScriptedPickers pickers;
        ScriptedPublish publish;
        publish.failure = QStringLiteral("The uploaded story media was not returned.");
        CreateStoryState state(QStringLiteral("ada"), QString(), publish.function(), &pickers);
        pickers.answers = {QStringLiteral("/tmp/v.webm")};
        runTask(state.pick(StoryComposerMediaType::video));
        state.setCaption(QStringLiteral("  Waves \n"));
        QSignalSpy finished(&state, &CreateStoryState::finished);
        runTask(state.submit());
        QCOMPARE(publish.calls.at(0).first, QStringLiteral("Waves"));
        QVERIFY(!state.publishing());
        QCOMPARE(state.errorText(), QStringLiteral("The uploaded story media was not returned."));
        QVERIFY(state.mediaIsVideo());
        QCOMPARE(state.caption(), QStringLiteral("  Waves \n"));
        QCOMPARE(finished.count(), 0);
        // Cancel works again, with false.
        state.cancel();
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toBool(), false);
        // A new pick clears the error.
        pickers.answers = {QStringLiteral("/tmp/c.png")};
        runTask(state.pick(StoryComposerMediaType::image));
        QVERIFY(!state.hasError());
    }
};

PARLOHAUS_TEST(CreateStoryStateTest)
#include "CreateStoryStateTest.moc"
