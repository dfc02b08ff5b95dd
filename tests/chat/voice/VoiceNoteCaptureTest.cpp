/*
 * Records real sound through VoiceNoteCaptureRecorder and checks the resulting files with FFmpeg's
 * libraries, independently of the recorder. The sound server is started once for the class, and if
 * it cannot start, its reason is kept and each test is skipped with it. The tests cover listing
 * the inputs, a full recording, the choice of device, and the ways a recording ends without a
 * file. Each recording goes into its own temporary directory.
 */
#include "chat/voice/VoiceNoteCaptureRecorder.h"
#include "core/AppException.h"
#include "support/PrivateSoundServer.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <numbers>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

// The defaults stand for a file that could not be read, so a missing or broken recording fails at
// the codec comparison.
struct FileFacts
{
    AVCodecID codec = AV_CODEC_ID_NONE;
    int profile = FF_PROFILE_UNKNOWN;
    int sampleRate = 0;
    int channels = 0;
    double seconds = 0;
};

// Opens the container, picks its best audio stream and copies the facts out. A failure at any step
// leaves the remaining fields at their defaults.
FileFacts readFacts(const QString &path)
{
    FileFacts facts;
    AVFormatContext *format = nullptr;
    // On failure avformat_open_input leaves nothing open, so this return needs no close.
    if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return facts;
    if (avformat_find_stream_info(format, nullptr) >= 0) {
        const int index = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (index >= 0) {
            const AVStream *stream = format->streams[index];
            facts.codec = stream->codecpar->codec_id;
            facts.profile = stream->codecpar->profile;
            facts.sampleRate = stream->codecpar->sample_rate;
            facts.channels = stream->codecpar->ch_layout.nb_channels;
            // The duration is counted in units of the stream's time base: 44100 units of 1/44100
            // give 1.0 second.
            facts.seconds = double(stream->duration) * av_q2d(stream->time_base);
        }
    }
    // Reached whether or not a stream was found, so a context that was opened is closed on both
    // paths.
    avformat_close_input(&format);
    return facts;
}

} // namespace

// Records through a private sound server whose default input is a virtual
// microphone fed from a silent output (a null sink and a remapped monitor).
class VoiceNoteCaptureTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!m_sound.start()) {
            // Returns without a failure; init then skips every test with this text, so a machine
            // without the sound tools does not turn the run red.
            m_skip = m_sound.skipReason();
            return;
        }
        m_env = m_sound.environment();
        // The audio back end reads PULSE_SERVER when it first connects, which
        // no earlier test in this run does.
        QVERIFY(QTest::qWaitFor([] { return !QMediaDevices::defaultAudioInput().isNull(); }, 10000));
    }

    void init()
    {
        if (!m_skip.isEmpty())
            QSKIP(qPrintable(m_skip));
    }

    void listsTheVirtualMicrophone()
    {
        VoiceNoteCaptureRecorder recorder;
        const auto devices = recorder.listInputDevices();
        QVERIFY(std::any_of(devices.begin(), devices.end(),
            [](const VoiceNoteInputDevice &device) { return device.id == QStringLiteral("vn_mic"); }));
        QVERIFY(runTask(recorder.hasPermission()));
    }

    void recordsAnAacNoteFromTheDefaultInput()
    {
        // A tone plays into the output the microphone listens to.
        QProcess player;
        // Sends the player to the private server instead of the desktop's.
        player.setProcessEnvironment(m_env);
        player.start(QStringLiteral("pacat"),
            {QStringLiteral("--playback"), QStringLiteral("--device=vn_sink"), QStringLiteral("--format=s16le"),
                QStringLiteral("--rate=44100"), QStringLiteral("--channels=2"), QStringLiteral("--raw")});
        // If the player cannot start, the test goes on with silence: the checks below look at
        // frames, format and length, not at loudness.
        const bool playing = player.waitForStarted(3000);
        if (playing) {
            QByteArray pcm;
            // Three seconds of a 440 Hz tone: 132300 frames of 4 bytes each, 529200 bytes in all.
            for (int i = 0; i < 44100 * 3; ++i) {
                const qint16 v = qint16(12000 * std::sin(2 * std::numbers::pi * 440.0 * i / 44100));
                // The same sample goes in twice, once for each channel, to match the stereo format
                // given to the player.
                pcm.append(reinterpret_cast<const char *>(&v), 2).append(reinterpret_cast<const char *>(&v), 2);
            }
            player.write(pcm);
            // Marks the end of the input, so the player can finish once it has played the tone.
            player.closeWriteChannel();
        }
        // A failed check returns from the test at once; the guard still ends the player then.
        const auto stopPlayer = qScopeGuard([&] {
            player.kill();
            player.waitForFinished(2000);
        });

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("voice_note_1.m4a"));
        VoiceNoteCaptureRecorder recorder;
        runTask(recorder.start(VoiceNoteRecordingConfig{}, path));
        QVERIFY(recorder.isRecording());
        QCOMPARE(recorder.currentDevice().id(), QMediaDevices::defaultAudioInput().id());
        // Waits for 26460 frames, which is 0.6 seconds at 44100 Hz, for at most 10 seconds. A
        // timeout prints how many frames did arrive.
        QVERIFY2(QTest::qWaitFor([&] { return recorder.framesCaptured() >= 44100 * 6 / 10; }, 10000),
            qPrintable(QString::number(recorder.framesCaptured())));
        const qint64 captured = recorder.framesCaptured();
        const auto done = runTask(recorder.stop());
        QVERIFY(!recorder.isRecording());
        QCOMPARE(done, std::optional<QString>(path));

        const FileFacts facts = readFacts(path);
        QCOMPARE(facts.codec, AV_CODEC_ID_AAC);
        QCOMPARE(facts.profile, FF_PROFILE_AAC_LOW);
        QCOMPARE(facts.sampleRate, 44100);
        QCOMPARE(facts.channels, 2);
        // Frames are counted at the rate of the capture, which may differ from the file's. At
        // 48000 Hz, 26460 frames are about 0.55 seconds. The quarter second of tolerance leaves
        // room for encoder padding and sound that arrives around the stop.
        const int rate = VoiceNoteCaptureRecorder::captureFormat(recorder.currentDevice(), {}).sampleRate();
        QVERIFY2(std::fabs(facts.seconds - double(captured) / rate) < 0.25,
            qPrintable(QStringLiteral("%1 s in the file, %2 frames captured").arg(facts.seconds).arg(captured)));
    }

    void aStoredDeviceThatIsGoneRecordsFromTheDefault()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("voice_note_2.m4a"));
        VoiceNoteCaptureRecorder recorder;
        VoiceNoteRecordingConfig config;
        // Matches no input on the server, so the recorder has to fall back instead of failing.
        config.deviceId = QStringLiteral("unplugged-usb-microphone");
        runTask(recorder.start(config, path));
        QCOMPARE(recorder.currentDevice().id(), QMediaDevices::defaultAudioInput().id());
        // The first recording is still running, so a second start must be refused.
        QVERIFY_THROWS_EXCEPTION(AppException, runTask(recorder.start(config, path)));
        // Unlike stop, dispose gives up the recording, so no file may be left at the path.
        recorder.dispose();
        QVERIFY(!recorder.isRecording());
        QVERIFY(!QFile::exists(path));
    }

    void aChosenDeviceIsUsed()
    {
        QTemporaryDir dir;
        VoiceNoteCaptureRecorder recorder;
        VoiceNoteRecordingConfig config;
        config.deviceId = QStringLiteral("vn_mic2"); // not the default
        runTask(recorder.start(config, dir.filePath(QStringLiteral("voice_note_3.m4a"))));
        // Compared with the id asked for, so a silent fallback to the default input would fail
        // here.
        QCOMPARE(QString::fromUtf8(recorder.currentDevice().id()), config.deviceId);
        recorder.dispose();
    }

    void aStopBeforeAnySoundGivesNoFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("voice_note_4.m4a"));
        VoiceNoteCaptureRecorder recorder;
        runTask(recorder.start(VoiceNoteRecordingConfig{}, path));
        // Stopped before the event loop delivered any sound.
        QCOMPARE(recorder.framesCaptured(), qint64(0));
        // An empty result, not the path, tells the caller that there is no note to send.
        QCOMPARE(runTask(recorder.stop()), std::optional<QString>());
        QVERIFY(!QFile::exists(path));
        // Stopping again is harmless.
        QCOMPARE(runTask(recorder.stop()), std::optional<QString>());
    }

private:
    // Empty when the server started; otherwise the reason init gives for skipping.
    QString m_skip;
    PrivateSoundServer m_sound;
    // Set only after the server has started, and handed to the player process.
    QProcessEnvironment m_env;
};

PARLOHAUS_TEST(VoiceNoteCaptureTest)
#include "VoiceNoteCaptureTest.moc"
