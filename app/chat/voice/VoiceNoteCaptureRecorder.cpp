/*
 * Records a voice note from a microphone into an encoded file. While recording, QAudioSource
 * pushes sound into a CaptureSink, which calls consume, which feeds the encoder. A set m_source
 * marks a recording as running: start creates it and release deletes it. An encoder failure during
 * capture is kept in m_error until stop throws it.
 */
#include "chat/voice/VoiceNoteCaptureRecorder.h"

#include "core/AppException.h"

#include <QAudioSource>
#include <QFile>
#include <QIODevice>
#include <QMediaDevices>

namespace {

// Receives the captured sound and hands it to the recorder.
class CaptureSink : public QIODevice
{
public:
    using Consumer = std::function<void(const char *, qint64)>;

    explicit CaptureSink(Consumer consumer, QObject *parent) : QIODevice(parent), m_consumer(std::move(consumer)) { }

protected:
    // The sink is write-only, so there is nothing to read.
    qint64 readData(char *, qint64) override { return -1; }
    // The full length is reported even when consume drops the sound, so the source does not see a
    // short write.
    qint64 writeData(const char *data, qint64 length) override
    {
        m_consumer(data, length);
        return length;
    }

private:
    Consumer m_consumer;
};

// An unlisted format gives nothing, and start then refuses to record.
std::optional<VoiceNotePcmFormat::Sample> sampleOf(QAudioFormat::SampleFormat format)
{
    switch (format) {
    case QAudioFormat::UInt8:
        return VoiceNotePcmFormat::Sample::UInt8;
    case QAudioFormat::Int16:
        return VoiceNotePcmFormat::Sample::Int16;
    case QAudioFormat::Int32:
        return VoiceNotePcmFormat::Sample::Int32;
    case QAudioFormat::Float:
        return VoiceNotePcmFormat::Sample::Float;
    default:
        return std::nullopt;
    }
}

} // namespace

VoiceNoteCaptureRecorder::VoiceNoteCaptureRecorder(QObject *parent) : QObject(parent)
{ }

VoiceNoteCaptureRecorder::~VoiceNoteCaptureRecorder()
{
    dispose();
}

// Answers yes without asking the system; a microphone that cannot be used shows up as an exception
// from start.
QCoro::Task<bool> VoiceNoteCaptureRecorder::hasPermission()
{
    co_return true;
}

// The id bytes become text here exactly as in resolveDevice; the two must stay alike or a stored
// choice would no longer match.
QList<VoiceNoteInputDevice> VoiceNoteCaptureRecorder::listInputDevices()
{
    QList<VoiceNoteInputDevice> devices;
    for (const QAudioDevice &device : QMediaDevices::audioInputs())
        devices.append({QString::fromUtf8(device.id()), device.description()});
    return devices;
}

// A blank id or a device no longer present falls back to the default input, which is itself null
// when there is no microphone.
QAudioDevice VoiceNoteCaptureRecorder::resolveDevice(const QString &deviceId)
{
    const QString wanted = deviceId.trimmed();
    if (!wanted.isEmpty()) {
        for (const QAudioDevice &device : QMediaDevices::audioInputs()) {
            if (QString::fromUtf8(device.id()) == wanted)
                return device;
        }
    }
    return QMediaDevices::defaultAudioInput();
}

// Asks for 16-bit samples at the configured rate and channels. If the device cannot deliver that,
// its own preferred format is used, so the capture may differ from the configuration.
QAudioFormat VoiceNoteCaptureRecorder::captureFormat(const QAudioDevice &device, const VoiceNoteRecordingConfig &config)
{
    QAudioFormat format;
    format.setSampleRate(config.sampleRate);
    format.setChannelCount(config.channels);
    format.setSampleFormat(QAudioFormat::Int16);
    if (device.isNull() || device.isFormatSupported(format))
        return format;
    return device.preferredFormat();
}

QCoro::Task<void> VoiceNoteCaptureRecorder::start(VoiceNoteRecordingConfig config, QString path)
{
    if (m_source)
        throw AppException(QStringLiteral("A voice note is already being recorded."));
    const QAudioDevice device = resolveDevice(config.deviceId);
    if (device.isNull())
        throw AppException(noMicrophoneText());
    const QAudioFormat format = captureFormat(device, config);
    const auto sample = sampleOf(format.sampleFormat());
    if (!sample || format.sampleRate() <= 0 || format.channelCount() <= 0)
        throw AppException(QStringLiteral("The microphone's sound format is not supported."));

    // An error left from an earlier recording would make consume drop all the new sound.
    m_error.clear();
    // The encoder gets the capture format and the wanted output apart, as they can differ: a
    // device may deliver 48000 Hz stereo for a 16000 Hz mono note. It is opened before the source
    // starts, because consume drops sound while it is closed.
    m_encoder.open(path, VoiceNotePcmFormat{*sample, format.sampleRate(), format.channelCount()},
        VoiceNoteEncoder::Output{config.bitRate, config.sampleRate, config.channels});
    m_device = device;
    m_sink = new CaptureSink([this](const char *data, qint64 bytes) { consume(data, bytes); }, this);
    m_sink->open(QIODevice::WriteOnly);
    m_source = new QAudioSource(device, format, this);
    m_source->start(m_sink);
    // Releasing clears m_source, so a later start is not refused as already recording, and the
    // abort gives up the file just begun.
    if (m_source->error() != QAudio::NoError || m_source->state() == QAudio::StoppedState) {
        release();
        m_encoder.abort();
        throw AppException(QStringLiteral("The microphone could not be opened."));
    }
    co_return;
}

// Called from the sink's write, inside Qt's audio code, so an encoder's AppException is caught
// here rather than thrown through Qt.
void VoiceNoteCaptureRecorder::consume(const char *data, qint64 bytes)
{
    if (!m_error.isEmpty() || !m_encoder.isOpen())
        return;
    try {
        m_encoder.write(data, bytes);
    } catch (const AppException &error) {
        // Kept for the stop, which reports it; the sound after it is dropped.
        m_error = error.message();
    }
}

QCoro::Task<std::optional<QString>> VoiceNoteCaptureRecorder::stop()
{
    if (!m_source)
        co_return std::nullopt;
    // The source stops first, so no sound reaches the encoder while it is being finished or
    // aborted.
    release();
    if (!m_error.isEmpty()) {
        m_encoder.abort();
        throw AppException(m_error);
    }
    if (m_encoder.framesWritten() == 0) {
        // Nothing was heard: no file rather than an empty one.
        m_encoder.abort();
        co_return std::nullopt;
    }
    const QString path = m_encoder.path();
    m_encoder.finish();
    co_return path;
}

// The source goes before the sink, since it writes into it. Cleared pointers make a second call
// harmless.
void VoiceNoteCaptureRecorder::release()
{
    if (m_source) {
        m_source->stop();
        delete m_source;
        m_source = nullptr;
    }
    if (m_sink) {
        m_sink->close();
        delete m_sink;
        m_sink = nullptr;
    }
}

// Drops a recording still under way instead of finishing it; the destructor relies on this.
void VoiceNoteCaptureRecorder::dispose()
{
    release();
    if (m_encoder.isOpen())
        m_encoder.abort();
}
