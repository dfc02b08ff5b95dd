// The media players and the contact panel in a real window (Xvfb) against
// the devserver, with the tests' own sound server: a voice note and a video
// play to their end while addresses that answer text show the fallback card;
// a conversation's bubbles and a message's attachments play in place; a
// fling makes no player until the list comes to rest;
// the panel docks at 1320 px and opens as a dialog at 1319; see-all pages and
// merges repeated ids; the preview and the audio viewer open, play and close;
// screenshots in light, dark and Arabic.
#include "chat/state/MessageListModel.h"
#include "core/ExternalUrl.h"
#include "core/MediaFetcher.h"
#include "i18n/AppTranslations.h"
#include "support/PrivateSoundServer.h"
#include "support/WindowHarness.h"
#include "workspace/ContactInfoState.h"
#include "workspace/MediaPlayerStates.h"
#include "workspace/MessageBubbleRules.h"

#include <QJsonArray>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QScopeGuard>

namespace {

// A player that is never asked for anything: it only counts as made.
class IdlePlayback final : public MediaPlayback
{
public:
    using MediaPlayback::MediaPlayback;
    // With nothing but co_return the coroutine finishes without suspending, so whoever awaits the
    // load carries on at once and no address is fetched.
    QCoro::Task<void> load(QString) override { co_return; }
    // The answer stays false even after load(), so the states under test never see a source here;
    // the tests that use this class count players and play nothing.
    bool hasSource() const override { return false; }
    void play() override { }
    void pause() override { }
    void seek(qint64) override { }
    void setPlaybackRate(double) override { }
    void setVideoOutput(QObject *) override { }
};

} // namespace

// Tests run in one of two windows: the whole messenger in m_window, or a bare view in m_players
// that holds just the QML a test writes out. Both are taken down in cleanup(), and init() resets
// the devserver, so a test must open what it needs itself and can't build on an earlier one. The
// tests read a bubble's state object through its "player" property and work the controls with real
// mouse and key events.
class MediaViewTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Declared after m_dir and so destroyed before it: the window's prefs.conf lies in that
    // directory.
    WindowHarness m_window;
    // Null until showPlayers() has run. player() and savePlayersShot() use it without asking, so
    // showPlayers() has to come first in a test.
    std::unique_ptr<QQuickView> m_players;
    PrivateSoundServer m_sound;
    bool m_soundStarted = false;

    // The objectName given in a test's QML is the handle here, so names within one view have to be
    // distinct for the lookup to be clear.
    QQuickItem *player(const QString &name) const { return findItem(m_players->contentItem(), name); }
    template<typename State>
    State *stateOf(QQuickItem *item) const
    {
        // A null item gives a null state, and so does a "player" of another type, because the
        // variant's cast to a QObject pointer checks the class. One QVERIFY on the result
        // therefore covers a missing bubble and a wrong one.
        return item ? item->property("player").value<State *>() : nullptr;
    }
    void clickIn(QQuickView *view, QQuickItem *target)
    {
        // QVERIFY leaves by a plain return, so the helper has to be void. A hidden target is
        // refused because a click at its place would land on whatever is shown there.
        QVERIFY(target && target->isVisible());
        // The mouse event wants window coordinates, while width and height are the item's own. A
        // 40 by 20 item whose corner is at (100, 50) in the scene is clicked at (120, 60).
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }
    // Searches below one bubble instead of the whole view. Two bubbles of the same type hold
    // controls of the same name, such as voiceNotePlay, and only the root tells them apart.
    QQuickItem *within(QQuickItem *root, const QString &name) const { return findItem(root, name); }

    // A small window of our own views, for players outside the messenger.
    void showPlayers(const QByteArray &qml, QSize size)
    {
        // The previous view, if there is one, is destroyed by this assignment, together with its
        // engine and its items.
        m_players = std::make_unique<QQuickView>();
        // The Workspace module is built into the program as a resource; without this path the
        // import line added below would not resolve.
        m_players->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(m_players->engine());
        // Two import lines are put in front of the test's QML, so a line number in an error
        // message is two higher than in the text the test wrote. The text has no file behind it,
        // hence the empty address.
        component.setData("import QtQuick\nimport Parlohaus.Workspace\n" + qml, QUrl());
        QObject *root = component.create();
        QVERIFY2(root, qPrintable(component.errorString()));
        // The finished object becomes the view's root, which is what lets player() find items
        // below contentItem().
        m_players->setContent(QUrl(), &component, root);
        m_players->resize(size);
        m_players->show();
        // An unexposed window draws nothing, and clicks and grabs depend on a drawn layout, so the
        // helper returns only once the window is up.
        QVERIFY(QTest::qWaitForWindowExposed(m_players.get()));
    }
    void savePlayersShot(const QString &name) { QVERIFY(saveForReview(m_players->grabWindow(), name)); }

    // The open conversation's bubble of a message, scrolled into the middle.
    QQuickItem *messageBubble(const QString &messageId)
    {
        // The list view can only be scrolled by row number, so the id is first turned into a row
        // by asking the model. No match leaves -1, which ends in a null result below.
        const MessageListModel *model = m_window.state()->messageModel();
        int row = -1;
        for (int i = 0; i < model->rowCount(); ++i) {
            if (model->data(model->index(i, 0), MessageListModel::MessageIdRole).toString() == messageId)
                row = i;
        }
        QQuickItem *list = m_window.item(QStringLiteral("messageList"));
        if (row < 0 || !list)
            return nullptr;
        QQuickItem *found = nullptr;
        // A list view builds delegates only near its visible part, so a far bubble does not exist
        // until the list has been moved there. Scrolling is repeated on each attempt because row
        // heights settle as delegates are built, which can shift the wanted row away again.
        QTest::qWaitFor(
            [&] {
                QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, 1 /* Center */));
                // Grabbing renders a frame on the spot, so the list has laid out the rows for its
                // new position before they are searched.
                m_window.view->grabWindow();
                // Only the direct children of the content item are looked at: the bubble must be
                // the delegate itself, not something nested inside it.
                const auto rows = list->property("contentItem").value<QQuickItem *>()->childItems();
                for (QQuickItem *at : rows) {
                    if (at->objectName() == QLatin1String("messageBubble")
                        && at->property("messageId").toString() == messageId)
                        found = at;
                }
                return found != nullptr;
            },
            10000);
        // Still null when the bubble has not turned up within ten seconds.
        return found;
    }

    // Signs in and opens conversation 1 at an exact inner width. The window opens 32 px wider and
    // is narrowed after the sign-in, so 1320 means 1352 first and then 1320, and the layout under
    // test is the one that follows resizeTo().
    void openWindow(int innerWidth)
    {
        QVERIFY(m_window.open(m_dir.filePath(QStringLiteral("prefs.conf")), innerWidth + 32, 860));
        QVERIFY(m_window.signIn(QStringLiteral("ada")));
        QVERIFY(m_window.resizeTo(innerWidth, 860));
        QVERIFY(m_window.openConversation(QStringLiteral("1")));
    }

private slots:
    // A QSKIP in initTestCase skips the whole class, so a machine without a display or a sound
    // server reports skipped tests, not failed ones.
    void initTestCase()
    {
        if (const QString missing = viewTestMissing(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        // Started once for the whole class, before any window or player is made, so that the
        // players find an output when they look for one.
        m_soundStarted = m_sound.start();
        if (!m_soundStarted)
            QSKIP(qPrintable(m_sound.skipReason()));
        // Fixes the language before the first window is built; cleanup() sets it again because
        // panelScreenshots() leaves Arabic behind.
        switchUiLocale(AppLocale{QStringLiteral("en"), QString()});
    }

    // Runs before each test and each data row, so numbers such as the 81 shared media start from
    // the same server state whatever ran before.
    void init() { DevServer::control(QStringLiteral("reset")); }

    // Called after a failed test as well, so a test that stopped half way leaves neither a window
    // nor a language to the next one.
    void cleanup()
    {
        // Does nothing when the test never called showPlayers(). The views go before the shared
        // fetcher is cleared, so no bubble is left that could ask it for media.
        m_players.reset();
        m_window.close();
        switchUiLocale(AppLocale{QStringLiteral("en"), QString()});
        MediaFetcher::instance()->clear();
    }

    void playersPlayToTheEndOrShowTheirCard()
    {
        const QByteArray origin = DevServer::origin().toUtf8();
        // Two bubbles get real media and two get addresses that answer text, all in one window, so
        // a failing player is seen next to working ones.
        showPlayers("Column { width: 360; spacing: 12; padding: 12\n"
                    "  VoiceNoteBubble { objectName: 'voice'; url: '"
                + origin
                + "/media/voice/note-105.m4a' }\n"
                  "  VoiceNoteBubble { objectName: 'textVoice'; url: '"
                + origin
                + "/media/broken/not-audio.m4a' }\n"
                  "  VideoAttachmentBubble { objectName: 'video'; url: '"
                + origin
                + "/media/videos/waves.mp4' }\n"
                  "  VideoAttachmentBubble { objectName: 'textVideo'; url: '"
                + origin + "/media/broken/not-a-video.mp4' } }",
            QSize(384, 760));

        auto *voice = stateOf<AudioPlayerState>(player(QStringLiteral("voice")));
        auto *video = stateOf<VideoPlayerState>(player(QStringLiteral("video")));
        QVERIFY(voice && video);
        // The end of loading alone does not say how it ended, so failed() is asked right after.
        // The limits go through waitLimitMs() because fetching and decoding take a varying time.
        QTRY_VERIFY_WITH_TIMEOUT(!voice->loading(), waitLimitMs(60000));
        QVERIFY(!voice->failed());
        // The length is waited for on its own, as it may become known later than the end of
        // loading. The bound is a floor and not the exact length of the recording.
        QTRY_VERIFY_WITH_TIMEOUT(voice->durationMs() > 1500, waitLimitMs(10000));
        // The lookup starts at the 'voice' bubble because 'textVoice' has a button of the same
        // name.
        clickIn(m_players.get(), within(player(QStringLiteral("voice")), QStringLiteral("voiceNotePlay")));
        QTRY_VERIFY_WITH_TIMEOUT(voice->playing(), waitLimitMs(10000));
        // To its end: paused at the end position, the play icon back.
        QTRY_VERIFY_WITH_TIMEOUT(!voice->playing() && voice->positionMs() == voice->durationMs(), waitLimitMs(20000));

        // Text in place of media: the tap-to-open cards.
        QTRY_VERIFY_WITH_TIMEOUT(
            stateOf<AudioPlayerState>(player(QStringLiteral("textVoice")))->failed(), waitLimitMs(30000));
        // Checked without waiting: the card has to be visible as soon as the state says failed.
        QVERIFY(within(player(QStringLiteral("textVoice")), QStringLiteral("voiceNoteFallback"))->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(
            stateOf<VideoPlayerState>(player(QStringLiteral("textVideo")))->failed(), waitLimitMs(30000));
        QVERIFY(within(player(QStringLiteral("textVideo")), QStringLiteral("videoFallback"))->isVisible());

        QTRY_VERIFY_WITH_TIMEOUT(video->ready(), waitLimitMs(60000));
        QTRY_VERIFY(video->duration() > 1000);
        // Draws a frame first, so the ready video's controls are laid out before the centre of the
        // button is worked out for the click.
        m_players->grabWindow();
        clickIn(m_players.get(), within(player(QStringLiteral("video")), QStringLiteral("videoPlayPause")));
        QTRY_VERIFY_WITH_TIMEOUT(video->playing(), waitLimitMs(10000));
        // The voice note has already stopped at its end; the start of the video must not set it
        // going again.
        QVERIFY(!voice->playing());
        QTRY_VERIFY_WITH_TIMEOUT(video->atEnd(), waitLimitMs(20000));
        // Taken last, when the picture holds both ended players and both fallback cards.
        savePlayersShot(QStringLiteral("media-players"));
    }

    // A voice note that comes into view after a video played knows its own
    // length before it plays: new, or shown again (a new player).
    void aVoiceNoteAfterAVideoKnowsItsLength_data()
    {
        // The flag decides whether the voice note was already loaded once before the video plays.
        QTest::addColumn<bool>("loadedBefore");
        QTest::newRow("new after the video") << false;
        QTest::newRow("shown again after the video") << true;
    }
    void aVoiceNoteAfterAVideoKnowsItsLength()
    {
        QFETCH(bool, loadedBefore);
        const QByteArray origin = DevServer::origin().toUtf8();
        // The Loader starts inactive, so no voice note exists at first. Setting active to true
        // builds a new bubble with a new state, and setting it to false destroys that bubble.
        showPlayers("Column { width: 360; spacing: 12; padding: 12\n"
                    "  VideoAttachmentBubble { objectName: 'video'; url: '"
                + origin
                + "/media/videos/waves.mp4' }\n"
                  "  Loader { objectName: 'later'; active: false; sourceComponent: VoiceNoteBubble {\n"
                  "    objectName: 'voice'; url: '"
                + origin + "/media/voice/note-105.m4a' } } }",
            QSize(384, 560));
        QQuickItem *later = player(QStringLiteral("later"));
        QVERIFY(later);
        // For the second row the voice note is shown, learns its length and is dropped again, all
        // before the video plays.
        if (loadedBefore) {
            later->setProperty("active", true);
            // Kept inside this block on purpose: the bubble and its state go when the Loader is
            // switched off, so the pointer must not be used afterwards.
            auto *voice = stateOf<AudioPlayerState>(player(QStringLiteral("voice")));
            QVERIFY(voice);
            QTRY_VERIFY_WITH_TIMEOUT(voice->durationMs() > 1500, waitLimitMs(30000));
            later->setProperty("active", false);
        }
        auto *video = stateOf<VideoPlayerState>(player(QStringLiteral("video")));
        QVERIFY(video);
        QTRY_VERIFY_WITH_TIMEOUT(video->ready(), waitLimitMs(60000));
        m_players->grabWindow();
        clickIn(m_players.get(), within(player(QStringLiteral("video")), QStringLiteral("videoPlayPause")));
        // Playing is seen first and the end second, which proves that the video really ran and did
        // not merely report an end.
        QTRY_VERIFY_WITH_TIMEOUT(video->playing(), waitLimitMs(10000));
        QTRY_VERIFY_WITH_TIMEOUT(video->atEnd(), waitLimitMs(20000));

        later->setProperty("active", true);
        // Looked up afresh, since the Loader has just built another bubble.
        auto *voice = stateOf<AudioPlayerState>(player(QStringLiteral("voice")));
        QVERIFY(voice);
        QTRY_VERIFY_WITH_TIMEOUT(!voice->loading(), waitLimitMs(30000));
        QVERIFY(!voice->failed());
        QTRY_VERIFY_WITH_TIMEOUT(voice->durationMs() > 1500, waitLimitMs(10000));
        // Nothing has pressed play, so the length found above came from loading alone.
        QVERIFY(!voice->playing());
        // With the length known the slider must be usable before the first play.
        QVERIFY(within(player(QStringLiteral("voice")), QStringLiteral("voiceNoteSlider"))->isEnabled());
    }

    // A hidden list that lets go of its rows makes no player for them: a row
    // taken out of its list is shown by itself for a moment, outside any
    // window, and a player (and its download) started then would go at once,
    // or stay waiting when that was the last thing before the app quit.
    void aRowTakenOutOfAHiddenListMakesNoPlayer_data()
    {
        // The column holds a QML type name, spliced into the delegate as bytes. Each type listed
        // must accept a url, since the delegate sets one.
        QTest::addColumn<QByteArray>("view");
        for (const char *view :
            {"VoiceNoteBubble", "VideoAttachmentBubble", "AudioPlayButton", "NetworkVideoPreview", "SharedVideoPlayer"})
            QTest::newRow(view) << QByteArray(view);
    }
    void aRowTakenOutOfAHiddenListMakesNoPlayer()
    {
        QFETCH(QByteArray, view);
        // Counts calls of the factory. The players it returns fetch nothing, so the address in the
        // delegate is never asked for by them.
        int made = 0;
        MediaPlaybackFactory previous = setMediaPlaybackFactory([&made](QObject *parent) {
            ++made;
            return new IdlePlayback(parent);
        });
        // The factory holds a reference to `made`, so it has to be replaced before that variable
        // goes. The guard is declared later and so runs earlier, also when a failed check returns
        // early.
        const auto restore = qScopeGuard([&] { setMediaPlaybackFactory(previous); });
        // Twenty rows of 120 px in a 400 px list with no cache: about four rows are built at a
        // time and the others only when the list is moved.
        showPlayers("Item { objectName: 'page'; anchors.fill: parent\n"
                    "  ListView { objectName: 'list'; width: 360; height: 400; model: 20; cacheBuffer: 0\n"
                    "    delegate: "
                + view + " { width: 360; height: 120; url: 'https://media.test/a.m4a' } } }",
            QSize(384, 420));
        QQuickItem *page = player(QStringLiteral("page"));
        QQuickItem *list = player(QStringLiteral("list"));
        QVERIFY(page && list);
        // Visible rows must first make players through the test's factory; otherwise the zeros
        // checked below would prove nothing.
        QTRY_VERIFY(made >= 2);
        // The page goes behind another (the players go), then the list
        // moves to its end and lets go of its first rows, then of all.
        page->setVisible(false);
        // Reset once the page is hidden, so that only players made from here on count.
        made = 0;
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        // Compared at once, with no turn of the event loop in between, to catch a player made
        // during the call itself.
        QCOMPARE(made, 0);
        // An empty model makes the list let go of the rows it still has, this time without any
        // others taking their place.
        list->setProperty("model", 0);
        QCOMPARE(made, 0);
    }

    // A fling passes many voice notes and videos: none gets a player while
    // the list moves, and the bubbles shown where it comes to rest get theirs.
    void aMovingListMakesPlayersWhereItRests()
    {
        // Null until the list has been found. The factory below may be called before that, and it
        // tests the pointer before it asks whether the list moves.
        QPointer<QQuickItem> list;
        int made = 0;
        int madeWhileMoving = 0;
        MediaPlaybackFactory previous = setMediaPlaybackFactory([&](QObject *parent) {
            // The condition picks one of the two counters and ++ then raises that one:
            // madeWhileMoving if the list exists and moves, made otherwise.
            ++(list && list->property("moving").toBool() ? madeWhileMoving : made);
            return new IdlePlayback(parent);
        });
        const auto restore = qScopeGuard([&] { setMediaPlaybackFactory(previous); });
        MessageListModel messages;
        QList<ChatMessage> rows;
        for (int i = 1; i <= 120; ++i) {
            // Odd numbers become voice notes and even ones videos. The kind serves both as the
            // message type and as the name of the field with the address, so message 3 has a
            // voice_note ending in /3 and message 4 a video ending in /4.
            const QString kind = i % 2 ? QStringLiteral("voice_note") : QStringLiteral("video");
            rows << ChatMessage::fromJson(QJsonObject{{"message_id", QString::number(i)}, {"user_id", "1002"},
                {"message_type", kind}, {kind, QStringLiteral("https://media.test/%1").arg(i)}});
        }
        messages.setMessages(rows);
        // As the message list tells its rows.
        showPlayers("ListView { objectName: 'list'; width: 480; height: 600; cacheBuffer: 0; spacing: 6\n"
                    "  maximumFlickVelocity: 4000\n"
                    "  delegate: MessageBubble { width: ListView.view.width; passing: ListView.view.moving } }",
            QSize(480, 600));
        // Guards run in reverse order of declaration: the view goes first, then the old factory
        // returns, and the model and counters are destroyed after that.
        const auto close = qScopeGuard([&] { m_players.reset(); }); // before the rows go
        list = player(QStringLiteral("list"));
        QVERIFY(list);
        // The rows arrive only after `list` is set, so the factory can ask whether the list moves
        // from the first bubble on.
        list->setProperty("model", QVariant::fromValue<QObject *>(&messages));

        // The media bubbles alive, or those within the list's bounds.
        const auto bubbles = [&](bool inBounds) {
            // A card whose "player" is null is collected too, and shownWithoutPlayer() counts it
            // as one that lacks a player.
            QList<MediaPlayerStateBase *> states;
            const QRectF bounds(0, 0, list->width(), list->height());
            // A std::function, because the lambda calls itself to walk down the tree.
            const std::function<void(QQuickItem *)> collect = [&](QQuickItem *at) {
                // Only the two media cards count; the other items of a message are walked through
                // but not collected.
                const bool media = at->objectName() == QLatin1String("voiceNoteCard")
                    || at->objectName() == QLatin1String("videoCard");
                if (media && at->isVisible()
                    && (!inBounds || at->mapRectToItem(list, at->boundingRect()).intersects(bounds)))
                    states << at->property("player").value<MediaPlayerStateBase *>();
                // Children are visited whatever the item itself was, so a card deep inside a
                // bubble is found.
                for (QQuickItem *child : at->childItems())
                    collect(child);
            };
            collect(list->property("contentItem").value<QQuickItem *>());
            return states;
        };
        // Counts the cards within the list's bounds that still have no player; zero is the state
        // of rest.
        const auto shownWithoutPlayer = [&] {
            const QList<MediaPlayerStateBase *> shown = bubbles(true);
            return std::count_if(shown.begin(), shown.end(), [](auto *state) { return !state || !state->hasPlayer(); });
        };
        // Waits for a filled list, since with no cards at all the comparison below would hold for
        // nothing.
        QTRY_VERIFY(bubbles(true).size() >= 3);
        QTRY_COMPARE(shownWithoutPlayer(), 0);
        QCOMPARE(madeWhileMoving, 0);

        // From here `made` counts only the players that the fling leads to.
        made = 0;
        // A negative vertical speed moves towards later rows. Its size equals the
        // maximumFlickVelocity set in the QML, so it is not cut down.
        QMetaObject::invokeMethod(list, "flick", Q_ARG(qreal, 0), Q_ARG(qreal, -4000));
        // The movement must have begun within the call; otherwise the wait below would end before
        // anything moved.
        QVERIFY(list->property("moving").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(!list->property("moving").toBool(), 20000);
        // The list is 600 px high, so the fling has to cover more than 2400 px and so passes many
        // bubbles that never come to rest in view.
        QVERIFY2(list->property("contentY").toDouble() > 4 * list->height(), "the fling passed a few screens");
        QCOMPARE(madeWhileMoving, 0);
        QTRY_COMPARE(shownWithoutPlayer(), 0);
        // At least one player was made, and no more than there are living bubbles: with seven
        // alive, seven pass and eight would mean players made for rows that have gone.
        QVERIFY(made > 0 && made <= bubbles(false).size());
    }

    // The open conversation's voice note and video play in their bubbles;
    // starting the video pauses the voice note.
    void conversationBubblesPlayInPlace()
    {
        // 1100 px is below the width at which the contact panel docks, so the conversation stands
        // without it.
        openWindow(1100);
        // The card is looked up inside the bubble of message 105, because other messages may hold
        // cards of the same name.
        QQuickItem *voiceBubble = within(messageBubble(QStringLiteral("105")), QStringLiteral("voiceNoteCard"));
        auto *voice = stateOf<AudioPlayerState>(voiceBubble);
        QVERIFY(voice);
        QTRY_VERIFY_WITH_TIMEOUT(!voice->loading(), waitLimitMs(60000));
        QVERIFY(!voice->failed());
        QVERIFY(m_window.click(within(voiceBubble, QStringLiteral("voiceNotePlay"))));
        QTRY_VERIFY_WITH_TIMEOUT(voice->playing(), waitLimitMs(10000));
        QVERIFY(m_window.saveShot(QStringLiteral("bubble-voice-note-playing")));

        // The list scrolls to message 104 while the voice note plays. `voice` is read again
        // further down, so the bubble of 105 must still be alive then.
        QQuickItem *videoBubble = within(messageBubble(QStringLiteral("104")), QStringLiteral("videoCard"));
        auto *video = stateOf<VideoPlayerState>(videoBubble);
        QVERIFY(video);
        QTRY_VERIFY_WITH_TIMEOUT(video->ready(), waitLimitMs(60000));
        QVERIFY(!within(videoBubble, QStringLiteral("videoFallback"))->isVisible());
        QVERIFY(m_window.click(within(videoBubble, QStringLiteral("videoPlayPause"))));
        QTRY_VERIFY_WITH_TIMEOUT(video->playing(), waitLimitMs(10000));
        // Waited for and not checked at once, as the pause may follow the start of the video a
        // moment later.
        QTRY_VERIFY(!voice->playing());
        QVERIFY(m_window.saveShot(QStringLiteral("bubble-video-playing")));
        QTRY_VERIFY_WITH_TIMEOUT(video->atEnd(), waitLimitMs(20000));
    }

    // A message's own video and audio attachments: in a bubble its players,
    // elsewhere the small preview and the play button; each plays.
    void contentPlaysAttachmentsInPlace()
    {
        // Both items get the same view below and differ only in inBubble, so a difference in what
        // they show comes from that flag.
        showPlayers("Column { width: 440; spacing: 16; padding: 12\n"
                    "  MessageContent { objectName: 'inBubble'; inBubble: true; maxWidth: 416 }\n"
                    "  MessageContent { objectName: 'elsewhere'; maxWidth: 416 } }",
            QSize(464, 900));
        const QString origin = DevServer::origin();
        const ChatMessage message = ChatMessage::fromJson(QJsonObject{{"message_id", "7"}, {"can_get_details", true},
            {"native_attachments",
                QJsonArray{QJsonObject{{"kind", "video"}, {"url", origin + "/media/videos/waves.mp4"}},
                    QJsonObject{{"kind", "audio"}, {"url", origin + "/media/audio/harbour-bells.m4a"}}}}});
        // Built as another member's message and without reaction types; neither matters for the
        // attachments. The one value is handed to both items.
        const QVariant view = QVariant::fromValue(BubbleView::of(message, false, {}));
        QQuickItem *inBubble = player(QStringLiteral("inBubble"));
        QQuickItem *elsewhere = player(QStringLiteral("elsewhere"));
        inBubble->setProperty("view", view);
        elsewhere->setProperty("view", view);
        m_players->grabWindow();

        // Each name must be found on one side and be absent on the other. It is also passed as the
        // failure text, so a report says which one was wrong.
        for (const char *name : {"videoAttachmentBubble", "voiceNoteBubble"}) {
            QVERIFY2(within(inBubble, QLatin1String(name)), name);
            QVERIFY2(!within(elsewhere, QLatin1String(name)), name);
        }
        for (const char *name : {"networkVideoPreview", "audioPlayButton"}) {
            QVERIFY2(within(elsewhere, QLatin1String(name)), name);
            QVERIFY2(!within(inBubble, QLatin1String(name)), name);
        }
        auto *voiceNote = stateOf<AudioPlayerState>(within(inBubble, QStringLiteral("voiceNoteBubble")));
        auto *bubbleVideo = stateOf<VideoPlayerState>(within(inBubble, QStringLiteral("videoAttachmentBubble")));
        // Both players in the bubble are waited for although neither is played: in a bubble,
        // loading does not wait for a click.
        QTRY_VERIFY_WITH_TIMEOUT(!voiceNote->loading() && bubbleVideo->ready(), waitLimitMs(60000));
        QVERIFY(!voiceNote->failed());

        QQuickItem *button = within(elsewhere, QStringLiteral("audioPlayButton"));
        auto *audio = stateOf<AudioButtonState>(button);
        clickIn(m_players.get(), button);
        // Both conditions are needed: the button counts as started only when it plays and is no
        // longer busy.
        QTRY_VERIFY_WITH_TIMEOUT(audio->playing() && !audio->busy(), waitLimitMs(60000));

        QQuickItem *preview = within(elsewhere, QStringLiteral("networkVideoPreview"));
        auto *previewVideo = stateOf<VideoPlayerState>(preview);
        QTRY_VERIFY_WITH_TIMEOUT(previewVideo->ready(), waitLimitMs(60000));
        clickIn(m_players.get(), within(preview, QStringLiteral("previewPlayPause")));
        QTRY_VERIFY_WITH_TIMEOUT(previewVideo->playing(), waitLimitMs(10000));
        savePlayersShot(QStringLiteral("message-content-players"));
        QTRY_VERIFY_WITH_TIMEOUT(previewVideo->atEnd(), waitLimitMs(20000));
    }

    void panelDocksFrom1320()
    {
        openWindow(1320);
        QVERIFY(m_window.shown(QStringLiteral("infoPanel")));
        // One pixel below the limit the panel has to go, without any other change to the window.
        QVERIFY(m_window.resizeTo(1319, 860));
        QTRY_VERIFY(!m_window.shown(QStringLiteral("infoPanel")));
        // In a narrow window the same panel is asked for explicitly and comes as a dialog.
        m_window.workspace()->openInfoPanel();
        QTRY_VERIFY(m_window.openPopup(QStringLiteral("contactInfoDialog")));
        QTest::keyClick(m_window.view.get(), Qt::Key_Escape);
        QTRY_VERIFY(m_window.popupGone(QStringLiteral("contactInfoDialog")));
        // Widened only after the dialog has gone, so the panel found next is the docked one, and
        // it comes back without being asked for.
        QVERIFY(m_window.resizeTo(1320, 860));
        QTRY_VERIFY(m_window.shown(QStringLiteral("infoPanel")));
    }

    void seeAllPagesAndMerges()
    {
        openWindow(1500);
        QQuickItem *panel = m_window.shown(QStringLiteral("infoPanel"));
        QVERIFY(panel);
        QQuickItem *media = within(panel, QStringLiteral("infoMediaSection"));
        // The label is text, so the count is compared as a string.
        QTRY_COMPARE(within(media, QStringLiteral("sectionCount"))->property("text").toString(), QStringLiteral("81"));
        QVERIFY(m_window.click(within(media, QStringLiteral("sectionSeeAll"))));
        QTRY_VERIFY(m_window.openPopup(QStringLiteral("sharedContentDialog")));
        // A QML popup is a QObject and not an item of the visual tree, so it is found with
        // findChild and not with within().
        auto *dialog = m_window.view->rootObject()->findChild<QObject *>(QStringLiteral("sharedContentDialog"));
        auto *seeAll = dialog->property("seeAllState").value<SharedContentDialogState *>();
        QVERIFY(seeAll);
        // The first page holds 72 entries. The size is awaited together with loading(), which on
        // its own could be false before the load begins.
        QTRY_VERIFY_WITH_TIMEOUT(!seeAll->loading() && seeAll->items().size() == 72, waitLimitMs(20000));
        QTRY_VERIFY(m_window.shown(QStringLiteral("sharedLoadMore")));
        QVERIFY(m_window.saveShot(QStringLiteral("shared-see-all-en-light")));
        // The button follows the 72 tiles: scroll the dialog's body to it.
        QQuickItem *body = m_window.item(QStringLiteral("sharedDialogBody"));
        QVERIFY(body);
        // The largest contentY is the content's height less the visible height: 2000 px of content
        // in a 700 px body gives 1300.
        body->setProperty("contentY", body->property("contentHeight").toDouble() - body->height());
        QVERIFY(m_window.saveShot(QStringLiteral("shared-see-all-load-more")));
        QVERIFY(m_window.click(QStringLiteral("sharedLoadMore")));
        QTRY_VERIFY_WITH_TIMEOUT(!seeAll->hasMore() && !seeAll->loadingMore(), waitLimitMs(20000));
        // 79 is the first page's 72 and 7 more. It stays below the 81 of the section's label
        // because an id that comes again is merged and not added.
        QCOMPARE(seeAll->items().size(), 79);
        QTRY_VERIFY(!m_window.shown(QStringLiteral("sharedLoadMore")));
        QTest::keyClick(m_window.view.get(), Qt::Key_Escape);
        QTRY_VERIFY(m_window.popupGone(QStringLiteral("sharedContentDialog")));
    }

    void previewAndAudioViewerOpenPlayAndClose()
    {
        QStringList opened;
        // Stands in for opening a browser: the address is recorded and true reported, so the run
        // stays inside the test.
        const ExternalUrlOpener previous = setExternalUrlOpener([&opened](const QUrl &url) {
            opened << url.toString();
            return true;
        });
        openWindow(1500);
        QQuickItem *panel = m_window.shown(QStringLiteral("infoPanel"));
        // The video tile opens the preview, whose player starts by itself.
        QQuickItem *mediaSection = within(panel, QStringLiteral("infoMediaSection"));
        QVERIFY(mediaSection);
        QList<QQuickItem *> tiles;
        // Walks the tree depth first, so the tiles are collected in the order of their parents'
        // child lists, and the index used below depends on that order.
        const std::function<void(QQuickItem *)> collect = [&](QQuickItem *at) {
            if (at->objectName() == QLatin1String("sharedMediaTile"))
                tiles << at;
            for (QQuickItem *child : at->childItems())
                collect(child);
        };
        collect(mediaSection);
        // Makes sure that the second tile exists before at(1) is called, which requires a valid
        // index.
        QVERIFY(tiles.size() >= 2);
        QVERIFY(m_window.click(tiles.at(1))); // 9002, the video
        QTRY_VERIFY(m_window.openPopup(QStringLiteral("sharedMediaPreviewDialog")));
        QTRY_VERIFY_WITH_TIMEOUT(m_window.shown(QStringLiteral("sharedVideoPlayer")), waitLimitMs(10000));
        auto *video = stateOf<VideoPlayerState>(m_window.item(QStringLiteral("sharedVideoPlayer")));
        // No play button is pressed. The long limit covers loading as well as the start.
        QTRY_VERIFY_WITH_TIMEOUT(video->playing(), waitLimitMs(60000));
        QVERIFY(m_window.saveShot(QStringLiteral("shared-preview-video")));
        QVERIFY(m_window.click(QStringLiteral("previewOpenExternally")));
        // The full address with its origin is expected, since a path alone would mean nothing to
        // an outside program.
        QTRY_VERIFY(opened.contains(DevServer::origin() + QStringLiteral("/media/videos/waves.mp4")));
        QVERIFY(m_window.click(QStringLiteral("previewClose")));
        QTRY_VERIFY(m_window.popupGone(QStringLiteral("sharedMediaPreviewDialog")));
        QTRY_VERIFY(!m_window.item(QStringLiteral("sharedVideoPlayer"))); // released with the dialog

        // The audio row opens the audio viewer; it plays, and Escape closes it.
        QQuickItem *files = within(panel, QStringLiteral("infoFilesSection"));
        QVERIFY(files);
        // Stays null when no row has the music glyph; with several such rows the last one found is
        // used.
        QQuickItem *audioRow = nullptr;
        const std::function<void(QQuickItem *)> findAudio = [&](QQuickItem *at) {
            if (at->objectName() == QLatin1String("sharedItemRow") && at->property("glyph").toString() == "music")
                audioRow = at;
            for (QQuickItem *child : at->childItems())
                findAudio(child);
        };
        findAudio(files);
        QVERIFY(m_window.click(audioRow));
        QTRY_VERIFY(m_window.openPopup(QStringLiteral("attachmentViewerDialog")));
        auto *viewer = m_window.view->rootObject()->findChild<QObject *>(QStringLiteral("attachmentViewerDialog"));
        // The dialog is no QQuickItem, so stateOf() can't take it and its "player" property is
        // read directly.
        auto *audio = viewer->property("player").value<AudioPlayerState *>();
        QTRY_VERIFY_WITH_TIMEOUT(!audio->loading(), waitLimitMs(60000));
        QVERIFY(!audio->failed());
        QVERIFY(m_window.click(QStringLiteral("viewerPlay")));
        QTRY_VERIFY_WITH_TIMEOUT(audio->playing(), waitLimitMs(10000));
        QVERIFY(m_window.saveShot(QStringLiteral("shared-audio-viewer")));
        // The end is recognised by two things together: playback has stopped and the position
        // equals the length. A pause half way would meet only the first.
        QTRY_VERIFY_WITH_TIMEOUT(!audio->playing() && audio->positionMs() == audio->durationMs(), waitLimitMs(20000));
        QTest::keyClick(m_window.view.get(), Qt::Key_Escape);
        QTRY_VERIFY(m_window.popupGone(QStringLiteral("attachmentViewerDialog")));
        setExternalUrlOpener(previous);
    }

    void panelScreenshots()
    {
        openWindow(1500);
        // Theme and language are switched in the running window, so the pictures also show that an
        // open panel follows such a change.
        m_window.root->changeThemeMode(QStringLiteral("light"));
        QVERIFY(m_window.saveShot(QStringLiteral("contact-panel-en-light")));
        m_window.root->changeThemeMode(QStringLiteral("dark"));
        QVERIFY(m_window.saveShot(QStringLiteral("contact-panel-en-dark")));
        // The language changes while the dark theme is still on, hence the Arabic pictures come
        // dark first and light second.
        m_window.root->changeLanguage(QStringLiteral("ar"));
        // Draws the mirrored layout before the panel's place is measured.
        m_window.view->grabWindow();
        // Right to left, the panel docks at the left.
        QTRY_VERIFY(m_window.item(QStringLiteral("infoPanel"))->mapToScene(QPointF(0, 0)).x() < 400);
        QVERIFY(m_window.saveShot(QStringLiteral("contact-panel-ar-dark")));
        m_window.root->changeThemeMode(QStringLiteral("light"));
        QVERIFY(m_window.saveShot(QStringLiteral("contact-panel-ar-light")));
        // A group: no dot, no More, the group fallback.
        QVERIFY(m_window.openConversation(QStringLiteral("3")));
        // Both are absent for a group, where the panel has no single person to show as present.
        QVERIFY(!m_window.shown(QStringLiteral("infoMore")));
        QVERIFY(!m_window.shown(QStringLiteral("infoPresenceDot")));
        QVERIFY(m_window.saveShot(QStringLiteral("contact-panel-group-ar-light")));
    }
};

PARLOHAUS_TEST_ALONE(MediaViewTest)
#include "MediaViewTest.moc"
