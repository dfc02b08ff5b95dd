// The layered story view in a real window (Xvfb, OpenGL) against the
// devserver: votes through the press targets (the option and story id sent,
// one vote for two quick presses, a failure's notice), the preview without
// controls, keyboard presses, the music (only the last frame plays, the
// background pauses it for good) with a sound server of the test's own, and
// screenshots of the devserver's layered frames.
#include "stories/NativeStoryView.h"
#include "StoriesTestSupport.h"
#include "StoryViewWindow.h"
#include "core/AppTheme.h"
#include "core/ExternalUrl.h"

#include <QMediaPlayer>

using namespace StoriesTest;

namespace {

// A notice presenter the view can reach as a QObject.
class NoticeRecorder : public QObject, public NoticePresenter
{
    Q_OBJECT

public:
    QStringList shown;
    // Keeps the text only; duration and action are dropped. Tests compare the whole list, so a
    // notice shown twice would fail them.
    void showNotice(const QString &text, int, std::optional<NoticeAction>) override { shown.append(text); }
};

// An undefined id or storyId leaves its key out of the document altogether, which is not the same
// as a null value. The poll is layer 0 and the link layer 1, and options count from 1, so "Maybe"
// is the target storyTarget_poll_0_2 and the link is storyTarget_link_1_0.
QVariantMap pollFrame(const QJsonValue &id, const QJsonValue &storyId)
{
    QJsonObject doc{{"type", "text"}, {"background", "ocean"},
        {"layers",
            QJsonArray{QJsonObject{{"type", "poll"}, {"question", "Are you coming?"},
                           {"options", QJsonArray{"Yes", "Maybe"}}, {"y", 0.4}, {"rotation", 8}},
                QJsonObject{
                    {"type", "link"}, {"url", "https://example.test/studio"}, {"label", "Studio map"}, {"y", 0.75}}}}};
    if (!id.isUndefined())
        doc.insert("id", id);
    if (!storyId.isUndefined())
        doc.insert("story_id", storyId);
    return doc.toVariantMap();
}

// The track stands beside the layers, not inside the music layer, so previewWithoutControls() can
// copy it into a poll frame. Its address is on the devserver, so playing it needs no other host.
QVariantMap musicFrame(const QString &id)
{
    const QString origin = DevServer::origin();
    return QJsonObject{{"id", id}, {"type", "text"},
        {"music", QJsonObject{{"title", "Harbour Lights"}, {"preview_url", origin + "/media/stories/preview.ogg"}}},
        {"layers", QJsonArray{QJsonObject{{"type", "music"}}}}}
        .toVariantMap();
}

} // namespace

// Each test shows one document through show(), works the press targets by name, and checks three
// outlets: requests logged by the devserver, notices in m_notices and links in m_opened. init()
// empties all three, so whatever a test finds there is its own.
class NativeStoryViewTest : public QObject
{
    Q_OBJECT

    StoryViewWindow m_window;
    std::unique_ptr<Shell> m_shell;
    NoticeRecorder m_notices;
    QStringList m_opened;
    // The opener that was active before init() put in the recording one; cleanup() puts it back.
    ExternalUrlOpener m_previousOpener;

    QQuickItem *frame() const { return m_window.item(QStringLiteral("frame")); }
    // The C++ item inside the QML LayeredStoryView that frame() returns. Null when the item is
    // absent or of another type.
    NativeStoryView *view() const
    {
        return qobject_cast<NativeStoryView *>(m_window.item(QStringLiteral("nativeStoryView")));
    }
    QQuickItem *target(const QString &name) const { return m_window.item(name); }

    // One LayeredStoryView with these inputs.
    void show(const QVariantMap &document, bool showControls = true, bool playMusic = true)
    {
        // The frame measures 360 by 640, and the pixel positions in the tests below are given in
        // these units.
        QVERIFY(m_window.show("Item { width: 360; height: 640\n"
                              "  LayeredStoryView { objectName: 'frame'; anchors.fill: parent } }",
            [&](QQuickItem *root) {
                QQuickItem *f = findItem(root, QStringLiteral("frame"));
                f->setProperty("api", QVariant::fromValue<QObject *>(m_shell->state->chatApi()));
                f->setProperty("sessionToken", m_shell->session.token);
                f->setProperty("notices", QVariant::fromValue<QObject *>(&m_notices));
                f->setProperty("showControls", showControls);
                f->setProperty("playMusic", playMusic);
                // Set last, so the api, the token and both switches are already in place when the
                // frame arrives.
                f->setProperty("document", document);
            }));
    }

    // Some tests press disabled targets on purpose, so this does not wait for the target to be
    // enabled; callers that need that wait for it themselves.
    void click(const QString &name) { QVERIFY2(m_window.click(name), qPrintable(name)); }

    // Takes the requests out of the log, so a second call returns only later votes. Bodies are
    // compared as compact JSON text: QJsonObject sorts its keys, so option comes before story_id,
    // and the number 334 stays distinct from the string "334".
    QStringList votesSent()
    {
        QStringList out;
        for (const QJsonValue &request : takeStoryRequests()) {
            const QJsonObject r = request.toObject();
            if (r.value("url").toString().contains(QLatin1String("/stories/native/vote")))
                out.append(QString::fromUtf8(QJsonDocument(r.value("body").toObject()).toJson(QJsonDocument::Compact)));
        }
        return out;
    }

    void saveShot(const QString &name) { QVERIFY(m_window.saveShot(name)); }

private slots:
    void init()
    {
        if (const QString missing = m_window.prepare(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        m_notices.shown.clear();
        m_opened.clear();
        // Records the link and reports success, so no browser is started.
        m_previousOpener = setExternalUrlOpener([this](const QUrl &url) {
            m_opened.append(url.toString());
            return true;
        });
        m_shell = std::make_unique<Shell>(QStringLiteral("1002"));
        // Empties the log of what came before, so votesSent() counts only this test's requests.
        takeStoryRequests();
    }

    void cleanup()
    {
        // The view holds the chat api that belongs to the Shell's state, so the window has to
        // close before the Shell is destroyed.
        m_window.close();
        m_shell.reset();
        setExternalUrlOpener(m_previousOpener);
    }

    void voteSendsTheOptionAndTheFramesId_data()
    {
        QTest::addColumn<QJsonValue>("id");
        QTest::addColumn<QJsonValue>("storyId");
        QTest::addColumn<QString>("sent");
        // Both ids are present here and differ, so the 334 in the body can only have come from id,
        // not from the 33 in story_id.
        QTest::newRow("id before story_id") << QJsonValue(334) << QJsonValue(33) << "{\"option\":1,\"story_id\":334}";
        // With id left out the vote falls back to story_id and keeps its JSON type: the string
        // "334" is sent with its quotes.
        QTest::newRow("story_id without id")
            << QJsonValue(QJsonValue::Undefined) << QJsonValue("334") << "{\"option\":1,\"story_id\":\"334\"}";
    }
    void voteSendsTheOptionAndTheFramesId()
    {
        QFETCH(QJsonValue, id);
        QFETCH(QJsonValue, storyId);
        QFETCH(QString, sent);
        show(pollFrame(id, storyId));
        const QString first = QStringLiteral("storyTarget_poll_0_1");
        QTRY_VERIFY(target(first) && target(first)->isEnabled());
        click(first);
        QTRY_COMPARE(m_notices.shown, QStringList{"Saved"});
        QCOMPARE(votesSent(), QStringList{sent});
        // The answer's poll marks the choice and shows the counts.
        QTRY_COMPARE(target(first)->property("entry").toMap().value("text").toString(), QStringLiteral("✓ Yes · 1"));
        // The poll has already been updated at this point, so the view must be ready for another
        // vote.
        QVERIFY(!view()->busy());
        saveShot(QStringLiteral("native-story-voted"));
    }

    void twoQuickPressesSendOneVote()
    {
        show(pollFrame(334, 33));
        QTRY_VERIFY(target("storyTarget_poll_0_2") && target("storyTarget_poll_0_2")->isEnabled());
        // Holds the answer back for 600 ms, so the second press falls while the first vote is
        // still on its way.
        delayNext(QStringLiteral("/stories/native/vote"), 600);
        click("storyTarget_poll_0_1");
        QVERIFY(view()->busy());
        // The first vote locks the other option too, not just the one that was pressed.
        QVERIFY(!target("storyTarget_poll_0_2")->isEnabled());
        click("storyTarget_poll_0_2");
        QTRY_VERIFY(!view()->busy());
        // Compared once the answer is in. A second vote would stand here as another entry with
        // option 2.
        QCOMPARE(votesSent(), QStringList{"{\"option\":1,\"story_id\":334}"});
    }

    void failureShowsItsNotice()
    {
        show(pollFrame(334, 33));
        QTRY_VERIFY(target("storyTarget_poll_0_1") && target("storyTarget_poll_0_1")->isEnabled());
        answerNext(QStringLiteral("/stories/native/vote"), 400,
            QJsonObject{{"status", "error"}, {"message", "Voting has closed."}, {"data", QJsonObject()}});
        click("storyTarget_poll_0_1");
        // A failure is shown by the view itself, while a success goes to the notice presenter,
        // which must therefore stay empty here.
        QTRY_COMPARE(view()->notice(), QStringLiteral("Voting has closed."));
        QVERIFY(m_notices.shown.isEmpty());
        // The options must open again after a failure so that the user can retry.
        QTRY_VERIFY(target("storyTarget_poll_0_1")->isEnabled());
        saveShot(QStringLiteral("native-story-vote-failed"));
    }

    void keyboardReachesTheTargets()
    {
        show(pollFrame(334, 33));
        QTRY_VERIFY(target("storyTarget_link_1_0") && target("storyTarget_link_1_0")->isEnabled());
        // Starts from the frame itself, so the first Tab enters the targets. The order is option
        // 1, option 2, link, which is why two more Tabs reach the link.
        frame()->forceActiveFocus();
        m_window.key(Qt::Key_Tab);
        QTRY_VERIFY(target("storyTarget_poll_0_1")->hasActiveFocus());
        m_window.key(Qt::Key_Tab);
        m_window.key(Qt::Key_Tab);
        QTRY_VERIFY(target("storyTarget_link_1_0")->hasActiveFocus());
        saveShot(QStringLiteral("native-story-link-focus"));
        m_window.key(Qt::Key_Return);
        // Checked without waiting: the link is opened while the key press is being handled.
        QCOMPARE(m_opened, QStringList{"https://example.test/studio"});
        m_window.key(Qt::Key_Backtab);
        QTRY_VERIFY(target("storyTarget_poll_0_2")->hasActiveFocus());
        m_window.key(Qt::Key_Space);
        QTRY_COMPARE(m_notices.shown, QStringList{"Saved"});
        QCOMPARE(votesSent(), QStringList{"{\"option\":2,\"story_id\":334}"});
        // Focus stays on the option through the vote.
        QVERIFY(target("storyTarget_poll_0_2")->hasActiveFocus());
    }

    void previewWithoutControls()
    {
        QVariantMap doc = pollFrame(334, 33);
        // Adds a track to the poll frame, so a missing mute target is due to the hidden controls
        // and not to a frame without music.
        doc.insert(QStringLiteral("music"), musicFrame(QStringLiteral("334")).value("music"));
        show(doc, false);
        QTRY_VERIFY(target("storyTarget_poll_0_1"));
        QVERIFY(!target("storyTarget_poll_0_1")->isEnabled());
        QVERIFY(!target("storyTarget_link_1_0")->isEnabled());
        QVERIFY(!target("storyTarget_mute_-1_0"));
        click("storyTarget_poll_0_1");
        click("storyTarget_link_1_0");
        // Calls the view directly, past the disabled targets, so the refusal must come from the
        // view's own check.
        view()->vote(1);
        QVERIFY(!view()->openLink(1));
        QVERIFY(m_opened.isEmpty());
        QCOMPARE(votesSent(), QStringList());
        // Without a sound server the checks above still count, so the test ends here instead of
        // being skipped.
        if (!m_window.soundStarted())
            return;
        // The music still plays.
        QTRY_VERIFY_WITH_TIMEOUT(view()->musicPlaying(), waitLimitMs(15000));
    }

    // The viewer's rounded corners: outside them the window shows through,
    // inside (and with no rounding) the frame is drawn.
    void roundedCorners_data()
    {
        QTest::addColumn<double>("radius");
        QTest::addColumn<bool>("cornerShowsWindow");
        QTest::newRow("square") << 0.0 << false;
        QTest::newRow("rounded") << 26.0 << true;
    }
    void roundedCorners()
    {
        QFETCH(double, radius);
        QFETCH(bool, cornerShowsWindow);
        show(QVariantMap{{"id", 77}, {"type", "text"}, {"background", "sunset"}, {"layers", QVariantList()}}, false,
            false);
        // Magenta marks the window's own background, so a pixel of that colour means the frame
        // does not cover it.
        m_window.view->setColor(Qt::magenta);
        frame()->setProperty("cornerRadius", radius);
        const auto isWindow = [](QRgb pixel) { return qRed(pixel) > 240 && qGreen(pixel) < 15 && qBlue(pixel) > 240; };
        QTRY_VERIFY(!isWindow(m_window.view->grabWindow().pixel(180, 320)));
        // Scaled to the frame's logical size, so the positions below hold on any device pixel
        // ratio.
        const QImage shot = m_window.view->grabWindow().scaled(360, 640);
        // With a radius of 26 the arc's centre is at (26, 26). The point (1, 1) is about 35 away
        // from it, outside the arc, so the window shows; with radius 0 the frame covers it.
        QCOMPARE(isWindow(shot.pixel(1, 1)), cornerShowsWindow);
        QCOMPARE(isWindow(shot.pixel(358, 638)), cornerShowsWindow);
        // This point lies beyond the 26 by 26 corner square, and the next one is in the middle of
        // the top edge, so rounding must leave both covered.
        QVERIFY(!isWindow(shot.pixel(30, 30)));
        QVERIFY(!isWindow(shot.pixel(180, 1)));
    }

    void onlyTheLastFramePlaysAndTheBackgroundPauses()
    {
        if (!m_window.soundStarted())
            QSKIP(qPrintable(m_window.soundMissing()));
        show(musicFrame(QStringLiteral("a")));
        // Switch frames before the first has loaded its track.
        view()->setProperty("document", musicFrame(QStringLiteral("b")));
        // The documents follow each other without a turn of the event loop, so the tracks of the
        // first two are already out of date when anything can load.
        view()->setProperty("document", musicFrame(QStringLiteral("c")));
        QTRY_VERIFY_WITH_TIMEOUT(view()->musicPlaying(), waitLimitMs(15000));
        QCOMPARE(view()->musicPlayer()->parent(), view());
        // One player per view, playing once.
        QCOMPARE(view()->findChildren<QMediaPlayer *>().size(), 1);
        QVERIFY(target("storyTarget_mute_-1_0"));
        click("storyTarget_mute_-1_0");
        QTRY_VERIFY(view()->muted());
        saveShot(QStringLiteral("native-story-music-muted"));

        // The handler is called directly, so the test does not depend on the window system sending
        // the application to the background.
        view()->onApplicationStateChanged(Qt::ApplicationInactive);
        QTRY_COMPARE(view()->musicPlayer()->playbackState(), QMediaPlayer::PausedState);
        view()->onApplicationStateChanged(Qt::ApplicationActive);
        QCoreApplication::processEvents(); // nothing may start it again
        QCOMPARE(view()->musicPlayer()->playbackState(), QMediaPlayer::PausedState);
    }

    // A "video" frame's base: the player's frames drawn and filtered by the
    // renderer (the devserver's story video is one green).
    void videoBaseDrawsFilteredFrames_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::newRow("no filter") << QString();
        QTest::newRow("mono") << QStringLiteral("mono");
        QTest::newRow("warm") << QStringLiteral("warm");
    }
    void videoBaseDrawsFilteredFrames()
    {
        QFETCH(QString, filter);
        const QString source = DevServer::origin() + QStringLiteral("/media/stories/321.webm");
        show(QJsonObject{{"id", "video-" + filter}, {"type", "video"}, {"source", source}, {"filter", filter}}
                 .toVariantMap(),
            true, false);
        QTRY_VERIFY_WITH_TIMEOUT(view()->videoPlayer(), waitLimitMs(15000));
        // The player got the fetched file, never the address.
        QVERIFY(view()->videoPlayer()->source().isLocalFile());
        // The expected colour goes through the same filter matrix as the frame, so a new filter
        // needs only another data row.
        const QColor expected = QColor::fromRgb(filtered(qRgb(0x43, 0xA0, 0x47), storyFilterMatrix(filter)));
        // The player exists before its first frame is decoded, so the picture is drawn again until
        // the colour fits. The tolerance of 8 allows for small differences from video coding.
        QTRY_VERIFY_WITH_TIMEOUT(
            sameColour(view()->renderToImage(1).pixelColor(180, 320), expected, 8), waitLimitMs(15000));
        // The same frame at twice the pixels: drawn at the canvas's logical size.
        QVERIFY(sameColour(view()->renderToImage(2).pixelColor(20, 20), expected, 8));
        saveShot(QStringLiteral("native-story-video-%1").arg(filter.isEmpty() ? QStringLiteral("plain") : filter));
    }

    void devserverFramesOnScreen()
    {
        // A second session, used only to read the stories of user 1001; the view itself keeps
        // working with the Shell of user 1002.
        Shell owner(QStringLiteral("1001"));
        QVERIFY(owner.waitLoaded());
        for (const qint64 mediaId : {qint64(334), qint64(335)}) {
            const StoryItem item = owner.item(mediaId);
            QVERIFY(item.hasNativeStory());
            show(item.nativeStoryMap(), true, false);
            // Grabbing before the pictures have loaded or failed would catch a half-finished
            // frame.
            QTRY_VERIFY_WITH_TIMEOUT(view()->picturesSettled(), waitLimitMs(15000));
            // The next frame drawn shows them.
            const QImage shot = m_window.view->grabWindow().scaled(360, 640);
            if (mediaId == 334) {
                // The drawing's opaque yellow band (y 560..570, x 40..320)
                // shows over the photo; just above it, the photo does.
                QVERIFY(sameColour(shot.pixelColor(60, 565), QColor(255, 255, 0), 8));
                // Ten units above the band's edge. The wide tolerance of 60 makes the check strict
                // here: the photo must be clearly different from yellow.
                QVERIFY(!sameColour(shot.pixelColor(60, 550), QColor(255, 255, 0), 60));
            }
            saveShot(QStringLiteral("native-story-%1").arg(mediaId));
            // Closes the window so the next story gets a view of its own, without pictures left
            // from this one.
            m_window.close();
        }
    }
};

PARLOHAUS_TEST_ALONE(NativeStoryViewTest)
#include "NativeStoryViewTest.moc"
