// The call page and the screen-source picker in a real window, over a real
// controller with a scripted engine and the devserver's calls: the status
// line per phase, the error line, the button sets, Escape by phase, one close
// after the end, the muted tile's letters and the picker's states. Then a
// live call with the desktop engine against a second process.
#include "CallTestSupport.h"
#include "FakeRtcEngine.h"

#include "calls/CallSessionPageState.h"
#include "calls/CallSignalling.h"
#include "calls/ChatCallController.h"
#include "calls/RtcEngineProvider.h"
#include "calls/ScreenSourcePickerState.h"
#include "calls/engine/GstRtcEngine.h"
#include "i18n/AppTranslations.h"
#include "support/ViewHarness.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

// Drives the call page by key presses and clicks, and checks the texts and items it shows against
// the controller's phase and the server's record of the call. A shared harness builds the engine
// provider, the controller and the window in that order, and its teardown takes them apart in
// reverse. One test class feeds the page a fake engine, so the tests decide when media events
// arrive. The live tests start this same executable again as the called member and follow it
// through the lines it prints. That second process has no page: it runs a bare controller that
// answers whatever rings.
Q_IMPORT_QML_PLUGIN(Parlohaus_CallsPlugin)
Q_IMPORT_QML_PLUGIN(Parlohaus_ChatPlugin)
Q_IMPORT_QML_PLUGIN(Parlohaus_CorePlugin)
Q_IMPORT_QML_PLUGIN(Parlohaus_I18nPlugin)

using namespace CallTest;

namespace {

// A missing item counts as not shown. isVisible() also takes the ancestors into account, so a
// button inside a hidden bar is reported as hidden.
bool shown(QQuickItem *item)
{
    return item && item->isVisible();
}

} // namespace

// The call page in a window over a controller of the test's: its helpers
// for the classes below.
class CallPageHarness : public QObject
{
    Q_OBJECT

protected:
    // Declared first and so destroyed last: the controller's options hold a plain pointer to this
    // member's client.
    std::unique_ptr<Member> ada;
    // The controller gets a plain pointer to the provider, so the provider has to outlive it;
    // closePage() keeps that order.
    std::unique_ptr<RtcEngineProvider> engines;
    std::unique_ptr<QQuickView> view;
    // Owned here through the explicit delete in closePage(). The QPointer turns null with that
    // delete, so a second closePage() finds nothing left to dispose.
    QPointer<ChatCallController> controller;

    // Opens the page over a new controller of `member` whose engines come
    // from `factory`.
    void open(const ChatCallSession &session, Member &member, const RtcEngineProvider::Factory &factory)
    {
        engines = std::make_unique<RtcEngineProvider>(factory);
        ChatCallControllerOptions options;
        options.apiClient = &member.client;
        options.sessionToken = member.token;
        options.ownUserId = member.userId;
        options.engines = engines.get();
        // Short intervals keep the tests quick, but the close delay can't be zero:
        // outgoingCallThroughItsPhases() has to see "Call ended" before the page reports that it
        // is finished.
        options.durations.statePollMs = 200;
        options.durations.pageCloseMs = 300;
        controller = new ChatCallController(session, options);
        // The controller has no parent and is handed to QML, so C++ ownership is stated outright:
        // the engine's garbage collector must not delete what closePage() deletes.
        QQmlEngine::setObjectOwnership(controller, QQmlEngine::CppOwnership);
        view = std::make_unique<QQuickView>();
        view->resize(1100, 760);
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        // Has to come before setSource(): initial properties are applied while the root object is
        // being created, so the page's bindings find the controller from the start.
        view->setInitialProperties({{QStringLiteral("controller"), QVariant::fromValue(controller.data())}});
        view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Parlohaus/Calls/CallSessionPage.qml")));
        // A status other than Ready can come with an empty error list, for example while still
        // loading, and first() must not be called on an empty list.
        QVERIFY2(view->status() == QQuickView::Ready,
            qPrintable(view->errors().isEmpty() ? QString() : view->errors().first().toString()));
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        // Qt Quick gives items active focus only in an active window, and the tests work the page
        // mostly by keys, so activation is awaited before any key is sent.
        view->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
    }
    // The view goes first because its QML reads the controller, then the controller while its
    // provider still exists, then the provider. It also copes with a test that stopped before
    // open() had built everything.
    void closePage()
    {
        view.reset();
        if (controller) {
            controller->dispose();
            delete controller;
        }
        engines.reset();
    }
    QQuickItem *item(const QString &name) const { return findItem(view->rootObject(), name); }
    QString text(const QString &name) const
    {
        // A missing item yields a marker with its name, so a failed comparison tells it apart from
        // an item whose text is empty.
        QQuickItem *found = item(name);
        return found ? found->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
    }
    // Does nothing unless the directory variable is set. Passing an image saves exactly the
    // picture a test has examined; without one the window is grabbed now.
    void screenshot(const QString &name, const QImage &image = {})
    {
        const QString dir = qEnvironmentVariable("PARLOHAUS_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        (image.isNull() ? view->grabWindow() : image).save(QDir(dir).filePath(name + QStringLiteral(".png")));
    }
    // The names come in the order of this list, not in the order on screen, and lose the leading
    // "call": "callDecline" becomes "Decline". Expected lists must follow the same order.
    QStringList visibleButtons() const
    {
        QStringList names;
        for (const char *name :
            {"callDecline", "callAnswer", "callMute", "callVideo", "callShare", "callSwitch", "callEnd"}) {
            if (shown(item(QString::fromLatin1(name))))
                names.append(QString::fromLatin1(name).mid(4));
        }
        return names;
    }
    // Clicks the share button and waits for the picker to open.
    QObject *openPicker()
    {
        QQuickItem *share = item(QStringLiteral("callShareButton"));
        if (!share)
            return nullptr;
        // The click lands 33 pixels right of and below the button's top left corner, mapped to
        // window coordinates, so the button must be larger than that.
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, share->mapToScene(QPointF(33, 33)).toPoint());
        // A popup is a QObject but not a QQuickItem, so it is looked up among the object children.
        // The result is null if there is no such dialog or if it has not opened within 5 seconds.
        QObject *picker = view->rootObject()->findChild<QObject *>(QStringLiteral("screenSourcePicker"));
        if (picker && !QTest::qWaitFor([picker] { return picker->property("opened").toBool(); }, 5000))
            return nullptr;
        return picker;
    }
};

// Input reaches the page through the window, media events through the fake engine, and the other
// member acts through a signalling client of his own. Results are read from the page, the
// controller and the server.
class CallPageViewTest : public CallPageHarness
{
    Q_OBJECT

    std::unique_ptr<Member> bruno;
    // Null until the factory has run, so tests wait for the join or for the answered call's
    // buttons before they emit events through it. Whoever called the factory receives the same
    // pointer, hence the QPointer.
    QPointer<FakeRtcEngine> engine;

    // Opens the page over a scripted engine that reports the join as a real
    // one does, after `prepare` scripted it.
    void open(const ChatCallSession &session, Member &member, const std::function<void(FakeRtcEngine &)> &prepare = {})
    {
        // `prepare` is captured by copy, so it is still valid if the factory runs after open() has
        // returned. It runs before the engine is handed over, so a step scripted to fail is in
        // place before its first use.
        CallPageHarness::open(session, member, [this, prepare] {
            engine = new FakeRtcEngine;
            engine->reportsJoin = true;
            if (prepare)
                prepare(*engine);
            return engine;
        });
    }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase() skips every test of the class.
        if (const QString missing = viewTestMissing(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        // The tests compare with literal English texts, so the locale is fixed and not taken from
        // the machine.
        switchUiLocale(AppTranslations::fallbackLocale());
    }
    void init()
    {
        // The reset comes first, so the ring time and the two members set up below belong to the
        // fresh server state.
        DevServer::control(QStringLiteral("reset"));
        callSettings({{"ring_ms", 600000}}); // slow builds (sanitizers) must not ring the call out
        ada = std::make_unique<Member>(QStringLiteral("1001"));
        bruno = std::make_unique<Member>(QStringLiteral("1002"));
    }
    // Runs after a failed test too. The members stay until the next init() replaces them, when no
    // controller uses their clients any more.
    void cleanup() { closePage(); }

    void outgoingCallThroughItsPhases()
    {
        const ChatCallSession session = placeCall(*ada, QStringLiteral("1002"), true);
        open(session, *ada);
        // The signal is declared in QML and has no C++ member to point to, so the spy needs the
        // string form, with the argument as QVariant. It must exist before Escape is pressed or it
        // could miss the close.
        QSignalSpy finished(view->rootObject(), SIGNAL(finished(QVariant)));
        QTRY_VERIFY(controller->joinedChannel());
        QCOMPARE(text("callStatus"), QStringLiteral("Waiting for answer…"));
        QCOMPARE(visibleButtons(), (QStringList{"Mute", "Video", "Share", "Switch", "End"}));
        QVERIFY(shown(item("callVideoStage")));
        screenshot(QStringLiteral("call-outgoing-ringing"));

        // The other side answers and joins: connecting media, then active with the duration.
        runTask(CallSignalling(&bruno->client).answerCall(session.callId(), true, bruno->token));
        engine->emitEvent([](RtcEventHandler &h) { h.onUserJoined(77, 5); });
        // The connecting step can pass between two polls, so a call that is already active is
        // accepted as well.
        QTRY_VERIFY(controller->phase() == ChatCallPhase::active || text("callStatus") == "Connecting media…");
        // Only the minutes are compared, since the seconds keep running.
        QTRY_VERIFY(text("callStatus").startsWith(QStringLiteral("Live now • 00:")));

        // Muted video: the tile shows the other party's first letters.
        QTest::keyClick(view.get(), Qt::Key_V);
        QTRY_VERIFY(controller->videoMuted());
        QTRY_COMPARE(text("callLocalLabel"), QStringLiteral("BR"));
        QTest::keyClick(view.get(), Qt::Key_M);
        QTRY_VERIFY(controller->audioMuted());

        // Escape ends the call; the page closes once, after the delay.
        QTest::keyClick(view.get(), Qt::Key_Escape);
        QTRY_COMPARE(text("callStatus"), QStringLiteral("Call ended"));
        // Holds only within the 300 ms close delay set in open(): the status has changed but the
        // signal has not come yet.
        QCOMPARE(finished.size(), 0);
        QTRY_COMPARE(finished.size(), 1);
        // A further Escape hangs up once more (the call is over): once that
        // has run, no second close is due.
        auto *pageState = view->rootObject()->property("pageState").value<CallSessionPageState *>();
        QVERIFY(pageState);
        QVERIFY(!pageState->closePending());
        QTest::keyClick(view.get(), Qt::Key_Escape);
        // Checked without waiting: keyClick() delivers the key before it returns, so the hang-up
        // must already be under way. The next line waits for its end, the point by which a second
        // close would have been scheduled.
        QVERIFY(controller->hangingUp());
        QTRY_VERIFY(!controller->hangingUp());
        // closing() stays true after the close has been reported, while closePending() is false.
        // Together with the unchanged signal count this shows that the second hang-up scheduled
        // nothing.
        QVERIFY(pageState->closing());
        QVERIFY(!pageState->closePending());
        QCOMPARE(finished.size(), 1);
        QTRY_COMPARE(serverStatus(session.callId()), QStringLiteral("ended"));
    }

    void escapeCancelsARingingCall()
    {
        const ChatCallSession session = placeCall(*ada, QStringLiteral("1002"));
        open(session, *ada);
        QTRY_VERIFY(!text("callStatus").isEmpty());
        QVERIFY(shown(item("callAudioStage"))); // an audio call
        QTest::keyClick(view.get(), Qt::Key_Escape);
        QTRY_VERIFY(controller->phase() == ChatCallPhase::ended);
        // Either final state is accepted, because the test does not wait for the join and so
        // leaves open how far the call had come when Escape was pressed.
        QTRY_VERIFY(QStringList({"canceled", "ended"}).contains(serverStatus(session.callId())));
    }

    void incomingCallAnswersWithEnterAndDeclinesWithEscape_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::newRow("decline") << false;
        QTest::newRow("answer") << true;
    }
    void incomingCallAnswersWithEnterAndDeclinesWithEscape()
    {
        QFETCH(bool, answer);
        placeCall(*bruno, QStringLiteral("1001"));
        // The session is fetched as Ada, since the one placeCall() returns is the caller's view
        // and would not open the page as an incoming call.
        const std::optional<ChatCallSession> incoming
            = runTask(CallSignalling(&ada->client).fetchIncomingCall(ada->token));
        QVERIFY(incoming);
        open(*incoming, *ada);
        QTRY_COMPARE(text("callStatus"), QStringLiteral("Incoming audio call"));
        QCOMPARE(visibleButtons(), (QStringList{"Decline", "Answer"}));
        if (!answer) {
            screenshot(QStringLiteral("call-incoming-ringing"));
            QTest::keyClick(view.get(), Qt::Key_Escape);
            QTRY_COMPARE(serverStatus(incoming->callId()), QStringLiteral("declined"));
            QTRY_COMPARE(text("callStatus"), QStringLiteral("Call ended"));
            return;
        }
        QTest::keyClick(view.get(), Qt::Key_Return);
        QTRY_COMPARE(serverStatus(incoming->callId()), QStringLiteral("answered"));
        // An audio call offers neither Video, Share nor Switch, unlike the video call above. The
        // wait is needed because the server can know of the answer before the page has changed its
        // buttons.
        QTRY_COMPARE(visibleButtons(), (QStringList{"Mute", "End"}));
        engine->emitEvent([](RtcEventHandler &h) { h.onUserJoined(55, 1); });
        QTRY_VERIFY(text("callStatus").startsWith(QStringLiteral("In call • ")));
        QVERIFY(shown(item("callStageDuration")));
        screenshot(QStringLiteral("call-audio-active"));
    }

    void anErrorReplacesTheStatusLine()
    {
        const ChatCallSession session = placeCall(*ada, QStringLiteral("1002"), true);
        open(session, *ada, [](FakeRtcEngine &engine) {
            engine.failStep(
                QStringLiteral("joinChannel"), RtcErrorCode::channelFull, QStringLiteral("The channel is full"));
        });
        // Two empty strings would also compare equal, so the next line requires the error to have
        // visible text.
        QTRY_COMPARE(text("callStatus"), controller->errorText());
        QVERIFY(!controller->errorText().trimmed().isEmpty());
        QTRY_COMPARE(controller->phase(), ChatCallPhase::failed);
    }

    void thePickerListsSourcesAndFallsBack()
    {
        const ChatCallSession session = placeCall(*ada, QStringLiteral("1002"), true);
        open(session, *ada);
        QTRY_VERIFY(controller->joinedChannel());
        RtcScreenSource window;
        window.type = RtcScreenSourceType::window;
        window.sourceId = 4242;
        window.sourceName = QStringLiteral("Editor");
        window.sourceTitle = QStringLiteral("notes.txt");
        window.thumbnail.width = 32;
        window.thumbnail.height = 20;
        // The buffer holds 32 * 20 * 4 = 2560 zero bytes. The loop sets the first and fourth byte
        // of each pixel, for pixel 5 the bytes 20 and 23, which gives an opaque red picture.
        window.thumbnail.rgba = QByteArray(32 * 20 * 4, char(0));
        for (int i = 0; i < 32 * 20; ++i)
            window.thumbnail.rgba[i * 4] = char(220), window.thumbnail.rgba[i * 4 + 3] = char(255);
        // The screen deliberately has no thumbnail and no name: its row must give an empty
        // thumbnail key and fall back to a general subtitle.
        RtcScreenSource screen;
        screen.type = RtcScreenSourceType::screen;
        screen.sourceId = 1;
        screen.primaryMonitor = true;
        // Set before the picker opens, so that its list is filled from these two sources.
        engine->screenSources = {window, screen};
        QObject *picker = openPicker();
        QVERIFY(picker);
        auto *sources = picker->property("sources").value<ScreenSourcePickerState *>();
        QTRY_COMPARE(sources->rowCount(), 2);
        const QString key = sources->data(sources->index(0), ScreenSourcePickerState::ThumbnailRole).toString();
        QVERIFY(key.startsWith(QStringLiteral("image://screensources/")));
        QCOMPARE(sources->data(sources->index(1), ScreenSourcePickerState::ThumbnailRole).toString(), QString());
        // The window's subtitle is its sourceName, "Editor", and not its sourceTitle, "notes.txt".
        QCOMPARE(sources->data(sources->index(0), ScreenSourcePickerState::SubtitleRole).toString(),
            QStringLiteral("Editor"));
        QCOMPARE(sources->data(sources->index(1), ScreenSourcePickerState::SubtitleRole).toString(),
            QStringLiteral("Primary display"));
        // Two tiles to a row: the second beside the first.
        QQuickItem *content = qobject_cast<QQuickItem *>(picker->property("contentItem").value<QObject *>());
        QQuickItem *first = findItem(content, QStringLiteral("screenSourceTile-0"));
        QQuickItem *second = findItem(content, QStringLiteral("screenSourceTile-1"));
        QVERIFY(first && second);
        QTRY_COMPARE(second->y(), first->y());
        // At least 14 pixels lie between the tiles: with the first at x = 0 and 200 wide, the
        // second must start at 214 or later.
        QVERIFY(second->x() >= first->x() + first->width() + 14);
        QQuickItem *thumbnail = findItem(first, QStringLiteral("screenSourceThumbnail"));
        QVERIFY(thumbnail);
        QTRY_COMPARE(thumbnail->property("status").toInt(), 1); // Image.Ready
        screenshot(QStringLiteral("call-screen-picker"));
        // What follows the provider's prefix is the key in the image store. contains() is static,
        // so that store is not tied to one picker: a thumbnail must be there while the picker is
        // open and gone once it has closed, or pictures would pile up.
        const QString storeKey = key.mid(QStringLiteral("image://screensources/").size());
        QVERIFY(ScreenSourceImageProvider::contains(storeKey));
        QTest::keyClick(view.get(), Qt::Key_Escape); // closes the dialog, not the call
        QTRY_VERIFY(!picker->property("visible").toBool());
        QVERIFY(!ScreenSourceImageProvider::contains(storeKey));
        QVERIFY(controller->phase() != ChatCallPhase::ended);
    }
};

namespace {

// The desktop engine as a call uses it, at a small picture size.
RtcEngine *liveEngine()
{
    GstRtcEngine::Options options = GstRtcEngine::Options::fromRuntimeConfig();
    options.video = GstCallPipeline::VideoProfile{320, 240, 30};
    return new GstRtcEngine(std::move(options));
}

void peerSays(const QString &line)
{
    // Flushed after each line because output to a pipe is buffered: without it the parent process
    // could wait for "peer: ready" until its time ran out.
    std::printf("peer: %s\n", qPrintable(line));
    std::fflush(stdout);
}

// How many pixels of `area` in `image` are near `colour` (each channel within 48).
int pixelsNear(const QImage &image, const QRect &area, const QRect &left, QColor colour)
{
    // Steps by two both ways, so the count covers about a quarter of the area's pixels, and any
    // threshold must be scaled to match. Points inside `left` are left out.
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); y += 2) {
        for (int x = area.left(); x <= area.right(); x += 2) {
            if (left.contains(x, y))
                continue;
            // For yellow (255, 255, 0) this accepts red and green from 208 up and blue up to 47.
            const QColor pixel = image.pixelColor(x, y);
            if (qAbs(pixel.red() - colour.red()) < 48 && qAbs(pixel.green() - colour.green()) < 48
                && qAbs(pixel.blue() - colour.blue()) < 48)
                ++count;
        }
    }
    return count;
}

} // namespace

// The other member of a live call, in a process of its own (started by
// LiveCallViewTest with PARLOHAUS_CALL_PEER_MEMBER): it signs in, answers
// the calls that ring for it with the desktop engine and waits for each to
// end. It says "peer: ready", "peer: answered <id>" and "peer: ended <id>"
// on its output.
class CallPeer : public QObject
{
    Q_OBJECT

private slots:
    void answersTheCallsThatRing()
    {
        const QString memberId = qEnvironmentVariable("PARLOHAUS_CALL_PEER_MEMBER");
        // In an ordinary run the variable is unset and the class only skips.
        if (memberId.isEmpty())
            QSKIP("the live call's other member: LiveCallViewTest starts it with PARLOHAUS_CALL_PEER_MEMBER");
        QVERIFY(DevServer::installConfig());
        // An unset or unreadable number reads as 0, which becomes one call.
        const int calls = qMax(1, qEnvironmentVariableIntValue("PARLOHAUS_CALL_PEER_CALLS"));
        Member me(memberId);
        // The socket is connected before "ready" is printed, because the parent places its call as
        // soon as it reads that line.
        QVERIFY(me.connectSocket());
        RtcEngineProvider engines(liveEngine);
        peerSays(QStringLiteral("ready"));
        for (int n = 0; n < calls; ++n) {
            std::optional<ChatCallSession> incoming;
            // The macro evaluates its condition again on each try, so every round asks the server
            // anew and the last answer stays in `incoming`.
            QTRY_VERIFY_WITH_TIMEOUT(
                (incoming = runTask(CallSignalling(&me.client).fetchIncomingCall(me.token))).has_value(),
                waitLimitMs(60000));
            ChatCallControllerOptions options;
            options.apiClient = &me.client;
            options.sessionToken = me.token;
            options.ownUserId = me.userId;
            options.engines = &engines;
            options.durations.statePollMs = 500;
            ChatCallController controller(*incoming, options);
            runTask(controller.start());
            runTask(controller.answer(), 30000);
            peerSays(QStringLiteral("answered %1").arg(controller.callId()));
            // A failed call ends the wait as well, so the parent still gets its "ended" line, with
            // the phase's name to tell the two apart.
            QTRY_VERIFY_WITH_TIMEOUT(
                controller.phase() == ChatCallPhase::ended || controller.phase() == ChatCallPhase::failed,
                waitLimitMs(120000));
            peerSays(QStringLiteral("ended %1 %2").arg(controller.callId(), controller.phaseName()));
            // Disposed while the provider and the member still exist, and before the next round
            // looks for another call.
            controller.dispose();
        }
    }
};

// A live call between two processes: Ada (1001) on the call page with the
// desktop engine calls Chiara (1003), whom a second process of this program
// answers with its own controller and engine. Both send test sources.
class LiveCallViewTest : public CallPageHarness
{
    Q_OBJECT

    QProcess peer;
    // Collects everything read so far: reading drains the process's buffer, and a line may arrive
    // in pieces.
    QByteArray peerOutput;

    void startPeer(int calls)
    {
        peerOutput.clear();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PARLOHAUS_CALL_PEER_MEMBER"), QStringLiteral("1003"));
        environment.insert(QStringLiteral("PARLOHAUS_CALL_PEER_CALLS"), QString::number(calls));
        peer.setProcessEnvironment(environment);
        // Error output is merged in, so the text that cleanup() prints for a failed test holds the
        // peer's own failures too.
        peer.setProcessChannelMode(QProcess::MergedChannels);
        peer.start(QCoreApplication::applicationFilePath(), {QStringLiteral("-only"), QStringLiteral("CallPeer")});
        QVERIFY(peer.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(peerSaid("peer: ready"), waitLimitMs(30000));
    }
    // Once a line has been seen it stays found until startPeer() clears the output, so this can't
    // tell a second "answered" from the first.
    bool peerSaid(const char *line)
    {
        peerOutput += peer.readAll();
        return peerOutput.contains(line);
    }
    // Needs a peer that is ready. The peer's own report and the local active phase are awaited
    // separately, as each process learns of the connection by itself.
    void callChiara(bool video)
    {
        const ChatCallSession session = placeCall(*ada, QStringLiteral("1003"), video);
        open(session, *ada, liveEngine);
        QTRY_VERIFY_WITH_TIMEOUT(peerSaid("peer: answered"), waitLimitMs(30000));
        QTRY_VERIFY_WITH_TIMEOUT(controller->phase() == ChatCallPhase::active, waitLimitMs(30000));
    }
    // Waits for the peer's report, which shows that the end of the call reached the other process
    // and not just this page.
    void hangUp()
    {
        QTest::keyClick(view.get(), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(peerSaid("peer: ended"), waitLimitMs(30000));
    }

private slots:
    void initTestCase()
    {
        if (const QString missing = viewTestMissing(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        const QStringList elements = GstRtcEngine::missingElements();
        if (!elements.isEmpty())
            QSKIP(qPrintable(QStringLiteral("GStreamer elements missing: ") + elements.join(QStringLiteral(", "))));
        // Sound is not checked here: neither side opens the machine's output.
        qputenv("PULSE_SERVER", "unix:/nonexistent/parlohaus-live-call");
        switchUiLocale(AppTranslations::fallbackLocale());
    }
    void init()
    {
        DevServer::control(QStringLiteral("reset"));
        callSettings({{"ring_ms", 600000}}); // slow builds (sanitizers) must not ring the call out
        ada = std::make_unique<Member>(QStringLiteral("1001"));
        QVERIFY(ada->connectSocket());
    }
    void cleanup()
    {
        // The page closes first, so a call still open after a failure is let go on this side
        // before the peer is given 15 seconds to finish. Only a peer that stays beyond that is
        // terminated.
        closePage();
        if (peer.state() != QProcess::NotRunning && !peer.waitForFinished(15000)) {
            peer.terminate();
            peer.waitForFinished(5000);
        }
        // Printed after the wait, so that the peer's last lines are included.
        if (QTest::currentTestFailed())
            qWarning().noquote() << peerOutput + peer.readAll();
        ada.reset();
    }

    void aVideoCallShowsTheOtherSidesPicture()
    {
        startPeer(1);
        callChiara(true);
        QQuickItem *remote = item(QStringLiteral("callRemoteVideo"));
        QQuickItem *tile = item(QStringLiteral("callLocalTile"));
        QVERIFY(remote && tile);
        QTRY_VERIFY_WITH_TIMEOUT(remote->isVisible(), waitLimitMs(30000));
        const QRect remoteArea = remote->mapRectToScene(remote->boundingRect()).toAlignedRect();
        const QRect tileArea = tile->mapRectToScene(tile->boundingRect()).toAlignedRect();
        // The other side's SMPTE bars (yellow, cyan and magenta) fill the
        // remote picture, outside the local tile (which shows our own).
        const int enough = remoteArea.width() * remoteArea.height() / 4 / 100;
        QImage image;
        // The threshold is one percent of the sampled points: an area of 640 by 480 has 307200
        // pixels, 76800 of them sampled, and needs more than 768 of each colour. Each try stores
        // its grab in `image`, so the last picture examined is the one saved.
        const auto showsTheBars = [&] {
            image = view->grabWindow();
            return pixelsNear(image, remoteArea, tileArea, QColor(255, 255, 0)) > enough
                && pixelsNear(image, remoteArea, tileArea, QColor(0, 255, 255)) > enough
                && pixelsNear(image, remoteArea, tileArea, QColor(255, 0, 255)) > enough;
        };
        // The result is kept rather than verified at once, so the screenshot is written before a
        // failure ends the test.
        const bool bars = QTest::qWaitFor(showsTheBars, 15000);
        screenshot(QStringLiteral("call-live-video-active"), image);
        QVERIFY2(bars, "the remote picture shows no test bars (see call-live-video-active.png)");
        QVERIFY(text("callStatus").startsWith(QStringLiteral("Live now • ")));

        // The real picker over the X display, then back to the call.
        QObject *picker = openPicker();
        QVERIFY(picker);
        auto *sources = picker->property("sources").value<ScreenSourcePickerState *>();
        // The real engine needs time to list its sources, so the row count means nothing until
        // loading is over.
        QTRY_VERIFY_WITH_TIMEOUT(!sources->loading(), waitLimitMs(15000));
        QVERIFY(sources->rowCount() > 0); // the Xvfb screen at least
        // The screen's thumbnail, decoded from the engine's bytes, is shown.
        QQuickItem *thumbnail = findItem(qobject_cast<QQuickItem *>(picker->property("contentItem").value<QObject *>()),
            QStringLiteral("screenSourceThumbnail"));
        QVERIFY(thumbnail);
        QTRY_COMPARE(thumbnail->property("status").toInt(), 1); // Image.Ready
        screenshot(QStringLiteral("call-live-screen-picker"));
        QTest::keyClick(view.get(), Qt::Key_Escape);
        QTRY_VERIFY(!picker->property("visible").toBool());
        // The first Escape must close the picker only. The call has to be active still, as the
        // Escape in hangUp() is the one meant to end it.
        QCOMPARE(controller->phase(), ChatCallPhase::active);
        hangUp();
        QVERIFY(peerOutput.contains("ended"));
    }

    void anAudioCallGoesLive()
    {
        startPeer(1);
        callChiara(false);
        QVERIFY(shown(item(QStringLiteral("callAudioStage"))));
        QTRY_VERIFY(text("callStatus").startsWith(QStringLiteral("In call • ")));
        // Waiting for a full second shows that the clock is running, which the status prefix alone
        // would not.
        QTRY_VERIFY(controller->duration() >= 1);
        screenshot(QStringLiteral("call-live-audio-active"));
        hangUp();
    }
};

// The name CallPeer is also what startPeer() passes after "-only", so renaming the class means
// changing that argument too.
PARLOHAUS_TEST_ALONE(CallPageViewTest)
PARLOHAUS_TEST_ALONE(LiveCallViewTest)
PARLOHAUS_TEST_ALONE(CallPeer)
#include "CallPageViewTest.moc"
