// The order in which a call brings its engine up, where a failure stops it,
// the stored device choices reaching the join, and the provider's one
// engine at a time.
#include "FakeRtcEngine.h"

#include "calls/RtcCallJoin.h"
#include "calls/RtcEngineProvider.h"
#include "chat/state/MediaDeviceState.h"
#include "support/TestSupport.h"

#include <QSettings>
#include <QTemporaryDir>

namespace {

// The values here are repeated in the two expected join strings below; change them together.
RtcCallJoinRequest request(bool video)
{
    RtcCallJoinRequest r;
    r.appId = QStringLiteral("app-1");
    r.token = QStringLiteral("token-1");
    r.channel = QStringLiteral("chan-1");
    r.uid = 42;
    r.video = video;
    return r;
}

// Must match the text built by FakeRtcEngine::joinChannel and describe() character for character.
// Between audio and video only the camera and video flags differ.
const QString kAudioJoin = QStringLiteral("joinChannel(token-1, chan-1, 42, mic=1 audio=1 camera=0 screen=0 video=0)");
const QString kVideoJoin = QStringLiteral("joinChannel(token-1, chan-1, 42, mic=1 audio=1 camera=1 screen=0 video=1)");

} // namespace

// Runs joinRtcCall against the fake engine and judges it mostly by the engine's call log.
class RtcCallJoinTest : public QObject
{
    Q_OBJECT

private slots:
    void bringsTheEngineUpInOrder_data()
    {
        // Column names and types must match the QFETCH lines in the test function, which look them
        // up by name at run time.
        QTest::addColumn<bool>("video");
        QTest::addColumn<QStringList>("devices"); // input, output, camera as stored
        QTest::addColumn<QStringList>("expected");

        // No device call is expected here, and an audio call turns video off explicitly and starts
        // no preview.
        QTest::newRow("audio, default devices") << false << QStringList{QString(), QString(), QString()}
                                                << QStringList{"initialize(app-1)", "registerEventHandler",
                                                       "setClientRole(broadcaster)", "disableVideo", kAudioJoin};
        // Devices are set after initialize, which must come first, and before the handler is
        // registered.
        QTest::newRow("video, every device chosen")
            << true << QStringList{"mic-2", "out-3", "cam-4"}
            << QStringList{"initialize(app-1)", "setRecordingDevice(mic-2)", "setPlaybackDevice(out-3)",
                   "setVideoDevice(cam-4)", "registerEventHandler", "setClientRole(broadcaster)", "enableVideo",
                   "startPreview(camera_primary)", kVideoJoin};
        // Blanks mean the system default: nothing is set; ids are trimmed.
        QTest::newRow("blank and padded ids")
            << true << QStringList{"   ", " out-3 ", QString()}
            << QStringList{"initialize(app-1)", "setPlaybackDevice(out-3)", "registerEventHandler",
                   "setClientRole(broadcaster)", "enableVideo", "startPreview(camera_primary)", kVideoJoin};
    }
    void bringsTheEngineUpInOrder()
    {
        QFETCH(bool, video);
        QFETCH(QStringList, devices);
        QFETCH(QStringList, expected);
        FakeRtcEngine engine;
        RtcEventHandler handler;
        RtcCallJoinRequest r = request(video);
        // Only a null string becomes "nothing stored". The blank "   " is passed on as a real
        // value, so the row with blanks tests that joinRtcCall itself drops it.
        const auto stored = [](const QString &id) { return id.isNull() ? std::nullopt : std::optional<QString>(id); };
        r.inputDeviceId = stored(devices.at(0));
        r.outputDeviceId = stored(devices.at(1));
        r.cameraDeviceId = stored(devices.at(2));
        runTask(joinRtcCall(&engine, &handler, r));
        // Comparing the whole list catches extra, missing and reordered calls alike.
        QCOMPARE(engine.calls, expected);
        QCOMPARE(engine.eventHandlers(), QList<RtcEventHandler *>{&handler});
        QVERIFY(engine.joined);
    }

    void aFailingStepEndsTheSequence_data()
    {
        QTest::addColumn<QString>("step");
        // The failing call counts too, because the fake logs it before throwing. For the role that
        // gives initialize, setVideoDevice, registerEventHandler and setClientRole, so 4.
        // Registering the handler has no row, as the fake cannot make it fail.
        QTest::addColumn<int>("callsMade");
        // Video call with a camera chosen: initialise, camera, register, role, enable, preview, join.
        QTest::newRow("initialize") << "initialize" << 1;
        QTest::newRow("camera") << "setVideoDevice" << 2;
        QTest::newRow("role") << "setClientRole" << 4;
        QTest::newRow("video") << "enableVideo" << 5;
        QTest::newRow("preview") << "startPreview" << 6;
        QTest::newRow("join") << "joinChannel" << 7;
    }
    void aFailingStepEndsTheSequence()
    {
        QFETCH(QString, step);
        QFETCH(int, callsMade);
        FakeRtcEngine engine;
        RtcEventHandler handler;
        RtcCallJoinRequest r = request(true);
        r.cameraDeviceId = QStringLiteral("cam-4");
        // The code differs from the notReady that the fake throws on its own, so the checks below
        // can only be met by the scripted error arriving unchanged.
        engine.failStep(step, RtcErrorCode::tokenExpired, QStringLiteral("scripted"));
        try {
            runTask(joinRtcCall(&engine, &handler, r));
            QFAIL("the join went on after a failed step");
        } catch (const RtcError &error) {
            QCOMPARE(error.code(), RtcErrorCode::tokenExpired);
            QCOMPARE(error.message(), QStringLiteral("scripted"));
        }
        QCOMPARE(engine.calls.size(), callsMade);
        // A prefix is enough, since the entry may carry arguments, as in "setVideoDevice(cam-4)".
        QVERIFY(engine.calls.last().startsWith(step));
        QVERIFY(!engine.joined);
    }

    void anEngineDeletedDuringTheJoinEndsItWithNotReady()
    {
        // On the heap, so that it can be deleted while the join is still waiting inside it.
        auto *engine = new FakeRtcEngine;
        RtcEventHandler handler;
        engine->holdStep(QStringLiteral("setClientRole"));
        std::optional<RtcErrorCode> failure;
        bool finished = false;
        // The coroutine reports through pointers to the locals above, so those have to outlive it.
        // Setting finished after the catch ends the wait below on success as well, and the missing
        // failure code then shows up in the comparison.
        auto join = [](FakeRtcEngine *engine, RtcEventHandler *handler, std::optional<RtcErrorCode> *failure,
                        bool *finished) -> QCoro::Task<void> {
            try {
                co_await joinRtcCall(engine, handler, request(false));
            } catch (const RtcError &error) {
                *failure = error.code();
            }
            *finished = true;
        };
        auto running = join(engine, &handler, &failure, &finished);
        // isHeld() turns true only when a call is actually waiting, so the delete below is sure to
        // hit the join in the middle of a step.
        QTRY_VERIFY(engine->isHeld(QStringLiteral("setClientRole")));
        // The destructor resolves the gate; the resumed step finds its QPointer empty and throws
        // notReady, which must travel out through joinRtcCall.
        delete engine;
        QTRY_VERIFY(finished);
        QCOMPARE(failure, std::optional(RtcErrorCode::notReady));
    }

    // The settings page stores the choices; a later call (a new workspace,
    // even one whose device lists are empty) joins with them.
    void storedChoicesReachTheNextJoin()
    {
        // Keeps the test off the user's own settings; the directory is removed at the end of the
        // test.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("prefs.ini"));
        // The factory opens a new QSettings on the same file each time, so the choices travel
        // through the file and not through one shared object.
        const MediaDevicePreferenceStore store(
            [path] { return std::make_unique<QSettings>(path, QSettings::IniFormat); });
        const auto workspace = [] {
            MediaDeviceState::Workspace w;
            w.mounted = [] { return true; };
            return w;
        };
        {
            // This scope destroys the first state before the next one is created, so only what was
            // stored can carry over.
            MediaDeviceState settingsPage(workspace());
            settingsPage.setStore(store);
            // Without a loader no device lists are filled, which gives the empty-list case checked
            // below.
            settingsPage.setCallDeviceLoader(nullptr);
            // The padding must be gone by the time the id reaches the engine, where "usb-cam" is
            // expected.
            settingsPage.selectCallCamera(QStringLiteral(" usb-cam "));
            settingsPage.selectCallInputDevice(QStringLiteral("mic-1"));
            settingsPage.selectCallInputDevice(QStringLiteral("   ")); // back to the default
        }
        MediaDeviceState next(workspace());
        next.setStore(store);
        next.setCallDeviceLoader(nullptr);
        runTask(next.load());
        // The stored camera is in no list here, yet the join must still use it.
        QVERIFY(next.current().callVideoDevices.isEmpty());

        FakeRtcEngine engine;
        RtcEventHandler handler;
        RtcCallJoinRequest r = request(true);
        r.inputDeviceId = next.current().callInputDeviceId;
        r.outputDeviceId = next.current().callOutputDeviceId;
        r.cameraDeviceId = next.current().callCameraDeviceId;
        runTask(joinRtcCall(&engine, &handler, r));
        // Exactly one call with the trimmed id. The microphone went back to the default and no
        // output was ever chosen, so neither may be set; a leftover "mic-1" would make the next
        // count 1.
        QCOMPARE(engine.count(QStringLiteral("setVideoDevice")), 1);
        QVERIFY(engine.calls.contains(QStringLiteral("setVideoDevice(usb-cam)")));
        QCOMPARE(engine.count(QStringLiteral("setRecordingDevice")), 0);
        QCOMPARE(engine.count(QStringLiteral("setPlaybackDevice")), 0);
    }
};

// Covers the provider and, through the fake, the release and callback rounds of RtcEngine itself.
class RtcEngineProviderTest : public QObject
{
    Q_OBJECT

private slots:
    void handsOutOneEngineUntilItsReleaseAndWaitsForARunningRelease()
    {
        // QPointers watch the engines without owning them and turn null on deletion, which the
        // last check relies on. The list is declared before the provider so that it outlives the
        // factory referring to it.
        QList<QPointer<FakeRtcEngine>> made;
        RtcEngineProvider provider([&made] {
            auto *engine = new FakeRtcEngine;
            made.append(engine);
            return engine;
        });
        RtcEngine *first = runTask(provider.engine());
        QCOMPARE(runTask(provider.engine()), first); // the same engine while it is not released
        QCOMPARE(provider.created(), 1);

        // A release still running: the next engine waits for it.
        made.first()->holdStep(QStringLiteral("release"));
        bool released = false;
        // The lambda is a temporary that dies at the end of this statement while its coroutine is
        // still suspended. Captures would die with it, so everything goes in as parameters, which
        // are copied into the coroutine frame.
        auto releasing = [](RtcEngine *engine, bool *done) -> QCoro::Task<void> {
            co_await engine->release();
            *done = true;
        }(first, &released);
        // The release has to be waiting at its gate before the next engine is asked for; otherwise
        // the test would not cover a release in progress.
        QTRY_VERIFY(made.first()->isHeld(QStringLiteral("release")));
        QVERIFY(first->isReleasing());

        RtcEngine *second = nullptr;
        auto asking = [](RtcEngineProvider *provider, RtcEngine **out) -> QCoro::Task<void> {
            *out = co_await provider->engine();
        }(&provider, &second);
        // That something does not happen cannot be waited for, so a few turns of the event loop
        // give a premature handout the chance to show.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents(); // nothing may be handed out while the release runs
        QVERIFY(!second);
        QCOMPARE(provider.created(), 1);

        made.first()->letGo(QStringLiteral("release"));
        QTRY_VERIFY(second);
        // Checked without waiting: once the second engine is handed out, the caller of release()
        // must already have resumed.
        QVERIFY(released);
        QCOMPARE(provider.created(), 2);
        // The second engine must be a new one from the factory, not the first one reused.
        QCOMPARE(second, made.at(1).data());
        QTRY_VERIFY(made.first().isNull()); // the released engine is deleted
    }

    void releaseIsSafeTwiceAndEndsEveryOperation()
    {
        FakeRtcEngine engine;
        RtcEventHandler handler;
        engine.registerEventHandler(&handler);
        // The first call does the work; the second must finish without reaching releaseEngine(),
        // so "release" is logged once.
        runTask(engine.release());
        runTask(engine.release());
        QCOMPARE(engine.count(QStringLiteral("release")), 1);
        QVERIFY(engine.isReleased());
        // The test never unregisters the handler, so the release itself has to drop it.
        QVERIFY(engine.eventHandlers().isEmpty());
        try {
            // The fake's step() still logs this call but throws before anything is stored.
            runTask(engine.joinChannel(QStringLiteral("t"), QStringLiteral("c"), 1, RtcMediaOptions()));
            QFAIL("a released engine joined");
        } catch (const RtcError &error) {
            QCOMPARE(error.code(), RtcErrorCode::notReady);
        }
    }

    // A handler that goes away during a callback (a call page closing on
    // "user offline") is not called in the same round.
    void aHandlerUnregisteredDuringACallbackIsNotCalledAgain()
    {
        struct Remover : RtcEventHandler
        {
            RtcEngine *engine = nullptr;
            RtcEventHandler *victim = nullptr;
            int calls = 0;
            void onUserOffline(quint32, RtcUserOfflineReason) override
            {
                ++calls;
                // Runs in the middle of the dispatch, changing the handler list while it is being
                // walked.
                engine->unregisterEventHandler(victim);
            }
        };
        FakeRtcEngine engine;
        Remover first;
        Remover second;
        first.engine = second.engine = &engine;
        first.victim = &second;
        // The order matters: first has to be called before second in order to remove it in time.
        engine.registerEventHandler(&first);
        engine.registerEventHandler(&second);
        engine.emitEvent([](RtcEventHandler &h) { h.onUserOffline(7, RtcUserOfflineReason::quit); });
        QCOMPARE(first.calls, 1);
        // A dispatch that walked a copy of the list without checking it again would still call
        // second, and this would be 1.
        QCOMPARE(second.calls, 0);
    }
};

// Both classes use Q_OBJECT inside a .cpp file, so the moc include at the end has to stay for them
// to link.
PARLOHAUS_TEST(RtcCallJoinTest)
PARLOHAUS_TEST(RtcEngineProviderTest)
#include "RtcCallJoinTest.moc"
