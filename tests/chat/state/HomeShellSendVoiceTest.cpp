// Voice notes from the workspace against the devserver, with a scripted
// recorder that writes a real AAC file: recording, the ticker, upload and
// send, the permission answers, failures, and the session and conversation a
// note belongs to.
#include "HomeShellSendFixture.h"

#include "chat/voice/VoiceNoteEncoder.h"
#include "core/AppException.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <numbers>

using namespace SendTest;

namespace {

// Records nothing from a device: on stop it writes half a second of tone
// through the real encoder.
class ScriptedRecorder : public VoiceNoteRecorder
{
public:
    // How stop() ends: file writes real audio and returns its path, noPath returns no path, and
    // missingFile returns the path although nothing was written there.
    enum class Outcome { file, noPath, missingFile };

    // The script: a test sets these fields before it toggles the recording. An unset startError
    // lets start() succeed.
    bool permitted = true;
    QList<VoiceNoteInputDevice> devices;
    std::optional<QString> startError;
    Outcome outcome = Outcome::file;

    // What the workspace asked of the recorder. start() appends to starts and paths together, so
    // the same index in both describes the same recording.
    QList<VoiceNoteRecordingConfig> starts;
    QStringList paths;
    int disposed = 0;
    int permissionQuestions = 0;
    bool running = false;

    // The question is counted before the answer is given, so a refused permission counts too and a
    // test can tell "refused" from "not asked".
    QCoro::Task<bool> hasPermission() override
    {
        ++permissionQuestions;
        co_return permitted;
    }
    QList<VoiceNoteInputDevice> listInputDevices() override { return devices; }
    // The exception is thrown before anything is noted: a failed start leaves starts, paths and
    // running as they were. Since this is a coroutine, the exception reaches the caller when it
    // awaits the task.
    QCoro::Task<void> start(VoiceNoteRecordingConfig config, QString path) override
    {
        if (startError)
            throw AppException(*startError);
        starts.append(config);
        paths.append(path);
        running = true;
        co_return;
    }
    // Apart from the noPath outcome this needs an earlier successful start(), because the path is
    // the last one that start() noted and last() must not be called on an empty list.
    QCoro::Task<std::optional<QString>> stop() override
    {
        running = false;
        if (outcome == Outcome::noPath)
            co_return std::nullopt;
        const QString path = paths.last();
        if (outcome == Outcome::file) {
            VoiceNoteEncoder encoder;
            const VoiceNotePcmFormat format;
            encoder.open(path, format, VoiceNoteEncoder::Output{});
            QByteArray pcm;
            // 22050 frames at 44100 a second make half a second. Each frame is the same 16-bit
            // sample twice, left and right, so 4 bytes a frame and 88200 bytes in all.
            for (int i = 0; i < 22050; ++i) {
                const qint16 v = qint16(8000 * std::sin(2 * std::numbers::pi * 330.0 * i / 44100));
                pcm.append(reinterpret_cast<const char *>(&v), 2).append(reinterpret_cast<const char *>(&v), 2);
            }
            encoder.write(pcm.constData(), pcm.size());
            // The encoder is finished before the path is handed back, because the workspace goes
            // on to upload the file from that path.
            encoder.finish();
        }
        co_return path;
    }
    void dispose() override
    {
        ++disposed;
        running = false;
    }
};

// The status is a parameter, so the coroutine frame keeps its own copy. The lambdas that call this
// are plain functions returning the task; were they coroutines themselves, their captures would be
// gone once the lambda object was.
QCoro::Task<DesktopMicrophonePermissionStatus> answer(DesktopMicrophonePermissionStatus status)
{
    co_return status;
}

} // namespace

class HomeShellSendVoiceTest : public QObject
{
    Q_OBJECT

private slots:
    // A skip here skips the whole class. The locale is fixed to English because the tests compare
    // notices word for word, and the base directory is set before any workspace can record into
    // it.
    void initTestCase()
    {
        if (!DevServer::installConfig())
            QSKIP("no devserver configuration (PARLOHAUS_CONFIG)");
        switchUiLocale(AppLocale{QStringLiteral("en"), QString()});
        VoiceNoteFiles::setBaseDirectoryForTesting(m_temp.path());
    }

    // Takes the temporary directory out of use before m_temp, a member of this object, deletes it.
    void cleanupTestCase() { VoiceNoteFiles::setBaseDirectoryForTesting({}); }

    // Runs before each test function and each data row. The tests send notes and delete a
    // conversation, so each one starts from the server's fixture again.
    void init() { resetServer(); }

    void recordsUploadsAndSends()
    {
        Peer peer;
        ScriptedRecorder recorder;
        recorder.devices = {{"usb-mic", "USB microphone"}, {"built-in", "Built-in"}};
        Shell shell(QStringLiteral("1001"), &recorder);
        shell.state->setMicrophoneAccessRequest([] { return answer(DesktopMicrophonePermissionStatus::Granted); });
        // The blanks around the id are deliberate: the recorder must be started with "usb-mic", as
        // checked below.
        shell.state->setVoiceNoteInputDeviceId(QStringLiteral(" usb-mic "));
        // The peer has to be connected before the note is sent, or it would miss the event awaited
        // at the end.
        QVERIFY(shell.settle() && peer.live());
        QVERIFY(shell.open(QStringLiteral("1")));

        // The expected log line has to be announced before the press. It is also a check: Qt Test
        // fails the function if the line is not logged.
        QTest::ignoreMessage(QtDebugMsg,
            "[CHAT][VOICE] Mic button pressed: conversationId=1, userId=1002, isSending=false, isUploading=false, "
            "isRecording=false");
        // The button's handler gives no task to wait for, unlike toggleVoiceRecording(), so the
        // test watches the recording flag instead.
        shell.state->composerMicPressed();
        QVERIFY(QTest::qWaitFor([&] { return shell.state->recording(); }, 5000));
        QCOMPARE(recorder.starts.size(), 1);
        QCOMPARE(recorder.starts[0].deviceId, QStringLiteral("usb-mic"));
        QCOMPARE(recorder.starts[0].bitRate, 128000);
        QCOMPARE(recorder.starts[0].sampleRate, 44100);
        QCOMPARE(recorder.starts[0].channels, 2);
        const QFileInfo file(recorder.paths[0]);
        QVERIFY(QRegularExpression(QStringLiteral("^voice_note_\\d{13}\\.m4a$")).match(file.fileName()).hasMatch());
        QVERIFY(file.absolutePath().startsWith(m_temp.path()));
        // The ticker counts seconds (shortened here).
        QVERIFY(QTest::qWaitFor([&] { return shell.state->recordingSeconds() >= 2; }, 5000));
        QVERIFY(!shell.state->statusText());

        // Text typed while recording goes with the note.
        shell.state->setComposerText(QStringLiteral("Listen to this"));
        // The second toggle stops the recorder, uploads the file and sends the message. The task
        // ends after that; the wait below is for the loads that may follow.
        runTask(shell.state->toggleVoiceRecording());
        QVERIFY(shell.waitIdle());
        QVERIFY(!shell.state->recording() && !shell.state->uploading());
        QCOMPARE(shell.state->recordingDurationMs(), 0);
        QVERIFY(shell.state->composerText().isEmpty());
        QVERIFY(!QFile::exists(recorder.paths[0])); // uploaded, then removed
        // Both the note and the text are checked in one message: a note sent without the typed
        // text, or the text as a message of its own, would not match.
        const auto event = peer.await(QStringLiteral("event_server_new_message"), [](const QJsonObject &p) {
            const QJsonObject m = p.value(QLatin1String("message")).toObject();
            return m.value(QLatin1String("voice_note")).toString().endsWith(QLatin1String(".m4a"))
                && m.value(QLatin1String("message")).toString() == QLatin1String("Listen to this");
        });
        QVERIFY(event);
        QVERIFY(shell.state->openThread()->messages().last().hasVoiceNote());
    }

    // One row for each way a recording can fail. Enum values travel through the columns as int and
    // are cast back in the test function.
    void refusalsAndFailures_data()
    {
        QTest::addColumn<int>("access");
        QTest::addColumn<bool>("permitted");
        QTest::addColumn<QString>("startError");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<int>("durationMs");
        QTest::addColumn<bool>("openSettings");

        const int granted = int(DesktopMicrophonePermissionStatus::Granted);
        const int file = int(ScriptedRecorder::Outcome::file);
        const QString blocked = QStringLiteral(
            "Microphone access is blocked by the system. Open Settings and allow microphone access for this app.");
        // The rows that offer "Open Settings" expect the notice for 8000 ms, the rows without an
        // action for 4000 ms.
        QTest::newRow("denied") << int(DesktopMicrophonePermissionStatus::Denied) << true << QString() << file
                                << blocked << 8000 << true;
        QTest::newRow("restricted") << int(DesktopMicrophonePermissionStatus::Restricted) << true << QString() << file
                                    << blocked << 8000 << true;
        // Here the system grants access and the recorder's own hasPermission() refuses, which has
        // its own text but the same action.
        QTest::newRow("recorder not permitted")
            << granted << false << QString() << file
            << QStringLiteral("Microphone permission is required to record voice notes.") << 8000 << true;
        // The recorder throws the no-microphone text from start(), and the notice is that text
        // behind a fixed prefix. There is no setting to open, so no action is expected.
        QTest::newRow("no microphone") << int(DesktopMicrophonePermissionStatus::Unsupported) << true
                                       << noMicrophoneText() << file
                                       << QStringLiteral("Unable to start voice recording: ") + noMicrophoneText()
                                       << 4000 << false;
        // This row and the next start normally and fail on stop, so they need the second toggle in
        // the test function.
        QTest::newRow("empty recording") << granted << true << QString() << int(ScriptedRecorder::Outcome::noPath)
                                         << QStringLiteral("Voice recording was empty. Please try again.") << 4000
                                         << false;
        QTest::newRow("file gone") << granted << true << QString() << int(ScriptedRecorder::Outcome::missingFile)
                                   << QStringLiteral("Recorded audio file was not found.") << 4000 << false;
    }

    void refusalsAndFailures()
    {
        QFETCH(int, access);
        QFETCH(bool, permitted);
        QFETCH(QString, startError);
        QFETCH(int, outcome);
        QFETCH(QString, notice);
        QFETCH(int, durationMs);
        QFETCH(bool, openSettings);

        ScriptedRecorder recorder;
        recorder.permitted = permitted;
        // An empty column stands for "no error". The optional has to stay unset then, because
        // start() throws whenever it holds a value, even an empty one.
        if (!startError.isEmpty())
            recorder.startError = startError;
        recorder.outcome = ScriptedRecorder::Outcome(outcome);
        Shell shell(QStringLiteral("1001"), &recorder);
        shell.state->setMicrophoneAccessRequest([access] { return answer(DesktopMicrophonePermissionStatus(access)); });
        QVERIFY(shell.settle());
        QVERIFY(shell.open(QStringLiteral("1")));

        runTask(shell.state->toggleVoiceRecording());
        // Only a recording that did start is toggled again. For a row that was refused, a second
        // toggle would be a new attempt and would add a second notice, where exactly one is
        // expected.
        if (shell.state->recording())
            runTask(shell.state->toggleVoiceRecording());
        QVERIFY(!shell.state->recording() && !shell.state->uploading());
        QCOMPARE(shell.state->recordingDurationMs(), 0);
        QCOMPARE(shell.notices.shown.size(), 1);
        QCOMPARE(shell.notices.shown[0].text, notice);
        QCOMPARE(shell.notices.shown[0].durationMs, durationMs);
        QCOMPARE(shell.notices.shown[0].hasAction, openSettings);
        if (openSettings)
            QCOMPARE(shell.notices.shown[0].actionLabel, QStringLiteral("Open Settings"));
        // Workspace notices also leave their text in the status.
        QCOMPARE(shell.state->statusTextValue(), notice);
    }

    void withoutAConversationNoPermissionIsAsked()
    {
        ScriptedRecorder recorder;
        int asked = 0;
        Shell shell(QStringLiteral("1001"), &recorder);
        // Counts the questions to the system; the recorder counts its own in permissionQuestions.
        // Both have to stay at zero.
        shell.state->setMicrophoneAccessRequest([&asked] {
            ++asked;
            return answer(DesktopMicrophonePermissionStatus::Granted);
        });
        QVERIFY(shell.settle());
        QVERIFY(shell.open(QStringLiteral("1")));
        runTask(shell.state->deleteConversation());
        // Makes sure of the premise: deleting the open conversation leaves none open, rather than
        // moving on to the next one.
        QVERIFY(!shell.state->openConversationId());
        runTask(shell.state->toggleVoiceRecording());
        QCOMPARE(shell.notices.texts().last(), QStringLiteral("Select a conversation first."));
        // The conversation is checked before either permission question, so the member is not
        // asked for the microphone for a note that could go nowhere.
        QCOMPARE(asked, 0);
        QCOMPARE(recorder.permissionQuestions, 0);
    }

    // A note goes to the conversation it was started in, even when another
    // one is open when it is sent.
    void aNoteGoesWhereItWasStarted()
    {
        Peer peer;
        ScriptedRecorder recorder;
        Shell shell(QStringLiteral("1001"), &recorder);
        shell.state->setMicrophoneAccessRequest([] { return answer(DesktopMicrophonePermissionStatus::Granted); });
        QVERIFY(shell.settle() && peer.live());
        QVERIFY(shell.open(QStringLiteral("1")));
        runTask(shell.state->toggleVoiceRecording());
        QVERIFY(shell.state->recording());
        QVERIFY(shell.open(QStringLiteral("2")));
        // Text typed in the same conversation goes with a note. This draft belongs to conversation
        // 2, so it must be neither sent with the note of conversation 1 nor cleared.
        shell.state->setComposerText(QStringLiteral("Draft for Chiara"));
        runTask(shell.state->toggleVoiceRecording());
        QVERIFY(shell.waitIdle());
        QVERIFY(!shell.state->uploading());
        QCOMPARE(shell.state->openConversationIdValue(), QStringLiteral("2"));
        QCOMPARE(shell.state->composerText(), QStringLiteral("Draft for Chiara"));
        // The id is compared through QVariant, so it matches whether the server sends 1 or "1".
        QVERIFY(peer.await(QStringLiteral("event_server_new_message"), [](const QJsonObject &p) {
            return p.value(QLatin1String("conversation_id")).toVariant().toString() == QLatin1String("1")
                && p.value(QLatin1String("message")).toObject().contains(QLatin1String("voice_note"));
        }));
        // Conversation 2 may hold notes of its own, so a note in its thread is allowed as long as
        // it belongs to 2. One carrying another conversation's id would have been added to the
        // wrong thread.
        for (const ChatMessage &message : shell.state->openThread()->messages())
            QVERIFY(!message.hasVoiceNote() || message.conversationId() == QLatin1String("2"));
    }

    void aSessionChangeDropsTheRecording()
    {
        ScriptedRecorder recorder;
        Shell shell(QStringLiteral("1001"), &recorder);
        shell.state->setMicrophoneAccessRequest([] { return answer(DesktopMicrophonePermissionStatus::Granted); });
        QVERIFY(shell.settle());
        QVERIFY(shell.open(QStringLiteral("1")));
        runTask(shell.state->toggleVoiceRecording());
        QVERIFY(shell.state->recording());
        // The member stays 1001: a change of session ends the recording even when the account is
        // the same. The session object is updated first, then the workspace is told.
        shell.session.token = DevServer::sessionFor(QStringLiteral("1001"));
        shell.state->sessionChanged();
        // No event loop runs between sessionChanged() and these checks, so the recording has to be
        // dropped within the call itself.
        QVERIFY(!shell.state->recording());
        QCOMPARE(recorder.disposed, 1);
        QVERIFY(!recorder.running);
        QCOMPARE(shell.state->recordingDurationMs(), 0);
        QVERIFY(shell.settle());
        // Nothing was uploaded or sent for the ended session.
        ChatApiClient api;
        // Asks the server through a client of its own instead of reading the workspace's thread,
        // which might simply not show a note that was sent.
        const MessagePage page = runTask(api.fetchMessages(QStringLiteral("1"), shell.session.token));
        QCOMPARE(page.messages().last().messageId(), QStringLiteral("118")); // the fixture's newest
    }

private:
    // Holds the recorded files of all tests and is deleted with the test object.
    QTemporaryDir m_temp;
};

PARLOHAUS_TEST(HomeShellSendVoiceTest)
#include "HomeShellSendVoiceTest.moc"
