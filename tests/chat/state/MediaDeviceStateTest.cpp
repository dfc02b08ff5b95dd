// The workspace's media devices: the four stored choices, the device lists
// of a load, its failures, and when entering the settings reloads them.
#include "chat/state/MediaDeviceState.h"
#include "chat/state/HomeShellState.h"
#include "core/AppException.h"
#include "support/TestSupport.h"
#include "support/WorkspaceDoubles.h"

#include <QSettings>
#include <QTemporaryDir>

#include <QCoroSignal>

namespace {

using TestDoubles::SilentSink;

// Lists whatever a test puts in devices and does nothing else: permission is always granted, and
// start and stop finish without suspending or writing a file. That leaves the device list as the
// one thing these tests can vary on the recorder's side.
class ListingRecorder : public VoiceNoteRecorder
{
public:
    // Copied out on each call, so a test can fill it between two loads and the second load sees
    // the change.
    QList<VoiceNoteInputDevice> devices;
    bool failListing = false;

    QCoro::Task<bool> hasPermission() override { co_return true; }
    QList<VoiceNoteInputDevice> listInputDevices() override
    {
        // Thrown as a plain std::runtime_error, not an AppException, so the state has to cope with
        // an exception from outside the application's own type.
        if (failListing)
            throw std::runtime_error("the audio back end is gone");
        return devices;
    }
    QCoro::Task<void> start(VoiceNoteRecordingConfig, QString) override { co_return; }
    QCoro::Task<std::optional<QString>> stop() override { co_return std::nullopt; }
    void dispose() override { }
};

// Holds a load until opened.
class Gate : public QObject
{
    Q_OBJECT

signals:
    void opened();
};

// Answers the call device query from fields the test sets, and keeps the number of calls and the
// last app id for checking. The lists and the failure are read after the gate opens, so they can
// still be changed while a load is held.
class ScriptedLoader : public CallDeviceLoader
{
public:
    CallDeviceLists lists;
    std::optional<QString> failure;
    Gate *gate = nullptr; // set: a load waits until it opens
    int calls = 0;
    QString appId;

    QCoro::Task<CallDeviceLists> listCallDevices(QString id) override
    {
        // Counted before the wait, so a test can see that a load has begun while the gate still
        // holds it.
        ++calls;
        appId = id;
        // The signal is not remembered: it must be emitted after the load has reached this wait.
        // An emission before that is missed and the load stays suspended.
        if (gate)
            co_await qCoro(gate, &Gate::opened);
        if (failure)
            throw AppException(*failure);
        co_return CallDeviceLists(lists); // a copy: QCoro 0.8 moves from a co_returned lvalue
    }
};

// A device state over a store in a temporary file.
struct Devices
{
    // Members are destroyed in reverse order, so state goes first, while the loader, the recorder,
    // the flags and this directory still exist. Keep state last when adding members.
    QTemporaryDir dir;
    ListingRecorder recorder;
    std::shared_ptr<ScriptedLoader> loader = std::make_shared<ScriptedLoader>();
    bool mounted = true;
    QStringList errors;
    std::unique_ptr<MediaDeviceState> state;

    Devices()
    {
        // The callbacks capture this and are evaluated when called, so a test can flip mounted or
        // read errors after construction. For the same reason a Devices object must stay at the
        // address where it was built.
        MediaDeviceState::Workspace workspace;
        workspace.mounted = [this] { return mounted; };
        workspace.showError = [this](const QString &text) { errors.append(text); };
        workspace.recorder = [this] { return &recorder; };
        workspace.appId = [] { return QStringLiteral("app-7"); };
        state = std::make_unique<MediaDeviceState>(workspace);
        state->setStore(store());
        state->setCallDeviceLoader(loader);
    }
    MediaDevicePreferenceStore store() const
    {
        // The path is captured by value, so the factory does not refer back to this object. Each
        // call of the factory opens its own QSettings on the same ini file.
        const QString path = dir.filePath(QStringLiteral("prefs.ini"));
        return MediaDevicePreferenceStore([path] { return std::make_unique<QSettings>(path, QSettings::IniFormat); });
    }
    QVariant stored(const QString &key) const
    {
        // Reads past the state through a separate QSettings object, so the check covers what was
        // really stored. QSettings objects on one file share their data within a process, so a
        // write shows here without an explicit sync. An absent key gives an invalid QVariant.
        return QSettings(dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat).value(key);
    }
};

using Selector = void (MediaDeviceState::*)(const QString &);
using Field = std::optional<QString> MediaDevicePreferences::*;

} // namespace

// QFETCH and addColumn need a metatype for these member pointers, and the macro has to stand at
// global scope, outside the namespace that holds the aliases.
Q_DECLARE_METATYPE(Selector)
Q_DECLARE_METATYPE(Field)

class MediaDeviceStateTest : public QObject
{
    Q_OBJECT

private slots:
    void selectorsStoreTheTrimmedIdAndBlankRemovesIt_data()
    {
        // Each row ties a selector to the settings key and the preference field it must change. A
        // selector wired to another choice's key or field then fails in its own row.
        QTest::addColumn<Selector>("select");
        QTest::addColumn<QString>("key");
        QTest::addColumn<Field>("field");
        QTest::newRow("voice note") << &MediaDeviceState::selectVoiceNoteInputDevice << MediaDeviceKeys::voiceNoteInput
                                    << &MediaDevicePreferences::voiceNoteInputDeviceId;
        QTest::newRow("call input") << &MediaDeviceState::selectCallInputDevice << MediaDeviceKeys::callInput
                                    << &MediaDevicePreferences::callInputDeviceId;
        QTest::newRow("call output") << &MediaDeviceState::selectCallOutputDevice << MediaDeviceKeys::callOutput
                                     << &MediaDevicePreferences::callOutputDeviceId;
        QTest::newRow("camera") << &MediaDeviceState::selectCallCamera << MediaDeviceKeys::callCamera
                                << &MediaDevicePreferences::callCameraDeviceId;
    }
    void selectorsStoreTheTrimmedIdAndBlankRemovesIt()
    {
        QFETCH(Selector, select);
        QFETCH(QString, key);
        QFETCH(Field, field);
        // Built anew for each row, so every selector starts with an empty settings file.
        Devices devices;
        (devices.state.get()->*select)(QStringLiteral("  usb-2 "));
        // The spaces around "  usb-2 " must be gone both in the file and in memory, as two
        // separate checks.
        QCOMPARE(devices.stored(key), QVariant(QStringLiteral("usb-2")));
        QCOMPARE(devices.state->current().*field, std::optional<QString>(QStringLiteral("usb-2")));

        (devices.state.get()->*select)(QStringLiteral("   "));
        // Tests for a removed key, not an empty value: a stored empty string would still give a
        // valid QVariant.
        QVERIFY(!devices.stored(key).isValid());
        QCOMPARE(devices.state->current().*field, std::nullopt);
        // The next load reads it as absent (the system default).
        runTask(devices.state->load());
        QCOMPARE(devices.state->current().*field, std::nullopt);
    }

    void aLoadReadsTheChoicesAndTheListsWhileMarkedLoading()
    {
        Devices devices;
        {
            // The inner scope destroys this QSettings before the load, which writes its values to
            // the file. Only two of the four choices are stored, so the load also has to leave an
            // absent one unset.
            QSettings store(devices.dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat);
            store.setValue(MediaDeviceKeys::voiceNoteInput, QStringLiteral("mic-a"));
            store.setValue(MediaDeviceKeys::callCamera, QStringLiteral("cam-b"));
        }
        devices.recorder.devices = {{QStringLiteral("mic-a"), QStringLiteral("Mic A")}};
        devices.loader->lists.recording = {{QStringLiteral("src-1"), QStringLiteral("Source 1")}};
        devices.loader->lists.playback = {{QStringLiteral("out-1"), QStringLiteral("Output 1")}};
        devices.loader->lists.video = {{QStringLiteral("/dev/video0"), QStringLiteral("Camera")}};
        Gate gate;
        devices.loader->gate = &gate;

        bool finished = false;
        // The state and the flag are passed as parameters because the closure is a temporary that
        // is destroyed while the coroutine is still suspended at the gate. Parameters are copied
        // into the coroutine's frame; captures would dangle.
        auto loading = [](MediaDeviceState *state, bool *done) -> QCoro::Task<void> {
            co_await state->load();
            *done = true;
        }(devices.state.get(), &finished);
        // A QCoro task runs at once up to its first suspension, so the load is already waiting at
        // the gate here and the flag can be checked without an event loop.
        QVERIFY(devices.state->devicesLoading());
        runTask(devices.state->load()); // a second load while one runs does nothing
        // Still 1: the second load came back without reaching the loader. Had it reached it, it
        // would have waited at the closed gate as well.
        QCOMPARE(devices.loader->calls, 1);
        emit gate.opened();
        QTRY_VERIFY(finished);

        QVERIFY(!devices.state->devicesLoading());
        const MediaDevicePreferences &now = devices.state->current();
        QCOMPARE(now.voiceNoteInputDeviceId, std::optional<QString>(QStringLiteral("mic-a")));
        QCOMPARE(now.callCameraDeviceId, std::optional<QString>(QStringLiteral("cam-b")));
        QCOMPARE(now.callInputDeviceId, std::nullopt);
        // The voice-note list comes from the recorder, the three call lists below from the loader,
        // so one load has to merge both sources.
        QCOMPARE(now.voiceNoteInputDevices.size(), 1);
        QCOMPARE(now.voiceNoteInputDevices.first(), (MediaDevice{"mic-a", "Mic A"}));
        QCOMPARE(now.callRecordingDevices, devices.loader->lists.recording);
        QCOMPARE(now.callPlaybackDevices, devices.loader->lists.playback);
        QCOMPARE(now.callVideoDevices, devices.loader->lists.video);
        QCOMPARE(devices.loader->appId, QStringLiteral("app-7"));
        // The same camera through the QVariant form of the list, where each device is a map with
        // its name under "label".
        QCOMPARE(devices.state->callVideoDeviceList().first().toMap().value("label"), QVariant("Camera"));
        QVERIFY(devices.errors.isEmpty());
    }

    // The first two cases share one Devices object on purpose: the second needs the camera that
    // the first has loaded in order to show that a failure keeps it.
    void failuresOfALoad()
    {
        // The recorder's list failing gives an empty voice-note list, not an error.
        Devices quiet;
        quiet.recorder.failListing = true;
        quiet.loader->lists.video = {{QStringLiteral("cam"), QStringLiteral("Cam")}};
        runTask(quiet.state->load());
        QVERIFY(quiet.state->current().voiceNoteInputDevices.isEmpty());
        QCOMPARE(quiet.state->current().callVideoDevices.size(), 1);
        QVERIFY(quiet.errors.isEmpty());

        // The call device query failing shows its text and keeps the last lists.
        quiet.loader->failure = QStringLiteral("The media devices cannot be listed.");
        runTask(quiet.state->load());
        QCOMPARE(quiet.errors, QStringList{"The media devices cannot be listed."});
        // The loading flag has to fall after a failure too, since a load that finds it set does
        // nothing and the devices could then not be loaded again.
        QVERIFY(!quiet.state->devicesLoading());
        QCOMPARE(quiet.state->current().callVideoDevices.size(), 1);

        // A workspace gone meanwhile keeps nothing and shows nothing.
        Devices gone;
        gone.loader->lists.video = {{QStringLiteral("cam"), QStringLiteral("Cam")}};
        gone.loader->failure.reset();
        // Unmounted before the load starts, while the loader has a camera to offer. The empty list
        // afterwards therefore cannot come from an empty answer.
        gone.mounted = false;
        runTask(gone.state->load());
        QVERIFY(gone.state->current().callVideoDevices.isEmpty());
        QVERIFY(!gone.state->devicesLoading());
    }

    // Entering the settings reloads while every list is empty, and stops
    // once a load found a device.
    void enteringTheSettingsReloadsOnlyEmptyLists()
    {
        // Needs the devserver, unlike the tests above, because it goes through a whole shell with
        // a session.
        if (!DevServer::installConfig())
            QSKIP("no devserver configuration (PARLOHAUS_CONFIG)");
        const QString token = DevServer::sessionFor(QStringLiteral("1001"));
        FunctionWorkspaceSession session([token] { return token; }, [] { return QStringLiteral("1001"); });
        HomeShellState shell(&session);
        // Not the desktop recorder: the sound back end must stay untouched for the capture tests.
        ListingRecorder recorder;
        shell.setVoiceNoteRecorder(&recorder);
        SilentSink sink;
        shell.setNotificationSink(&sink);
        auto loader = std::make_shared<ScriptedLoader>();
        shell.mediaDevices()->setCallDeviceLoader(loader);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("prefs.ini"));
        // Keeps the choices in a temporary file, set before initialize, so the settings of the
        // person running the test play no part.
        shell.mediaDevices()->setStore(
            MediaDevicePreferenceStore([path] { return std::make_unique<QSettings>(path, QSettings::IniFormat); }));
        shell.initialize();
        // Selects a section and waits until no load is running, so the call counts compared after
        // it are settled.
        const auto enter = [&shell](HomeShellState::WorkspaceSection section) {
            shell.selectSection(int(section));
            QTRY_VERIFY(!shell.mediaDevices()->devicesLoading());
        };

        enter(HomeShellState::WorkspaceSection::calls);
        // Neither initialize nor another section has asked for the devices.
        QCOMPARE(loader->calls, 0);
        enter(HomeShellState::WorkspaceSection::settings);
        QCOMPARE(loader->calls, 1);
        enter(HomeShellState::WorkspaceSection::chats);
        enter(HomeShellState::WorkspaceSection::settings);
        QCOMPARE(loader->calls, 2); // still nothing listed: loaded again

        // One microphone in one of the four lists is enough: the call lists stay empty, yet
        // entering the settings again must not load.
        recorder.devices = {{QStringLiteral("mic"), QStringLiteral("Mic")}};
        shell.mediaDevices()->refresh();
        // Waits for the count first, because the loading flag may still be down if the refresh has
        // not begun, and a wait on the flag alone could pass too early.
        QTRY_COMPARE(loader->calls, 3);
        QTRY_VERIFY(!shell.mediaDevices()->devicesLoading());
        enter(HomeShellState::WorkspaceSection::chats);
        enter(HomeShellState::WorkspaceSection::settings);
        QCOMPARE(loader->calls, 3);
        // The voice-note choice the load read is what the recorder will be given.
        shell.mediaDevices()->selectVoiceNoteInputDevice(QStringLiteral(" mic "));
        QCOMPARE(shell.voiceNoteInputDeviceId(), std::optional<QString>(QStringLiteral("mic")));
        // Called while the recorder, the sink and the directory still exist; they are declared
        // after the shell and so are destroyed before it.
        shell.dispose();
    }
};

// The moc include that follows is needed because classes with Q_OBJECT, Gate among them, are
// declared in this source file.
PARLOHAUS_TEST(MediaDeviceStateTest)
#include "MediaDeviceStateTest.moc"
