#pragma once

#include "chat/voice/VoiceNoteEncoder.h"
#include "chat/voice/VoiceNoteRecorder.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QObject>
#include <QPointer>

class QAudioSource;
class QIODevice;

// The desktop recorder: captures from an audio input and encodes as the
// sound arrives, on the event loop.
class VoiceNoteCaptureRecorder : public QObject, public VoiceNoteRecorder
{
    Q_OBJECT

public:
    explicit VoiceNoteCaptureRecorder(QObject *parent = nullptr);
    ~VoiceNoteCaptureRecorder() override;

    // The desktop has no recording permission of its own beyond the host's
    // microphone access, which the workspace asks first.
    QCoro::Task<bool> hasPermission() override;
    QList<VoiceNoteInputDevice> listInputDevices() override;
    QCoro::Task<void> start(VoiceNoteRecordingConfig config, QString path) override;
    QCoro::Task<std::optional<QString>> stop() override;
    void dispose() override;

    bool isRecording() const { return m_source != nullptr; }
    // Frames of sound encoded in the running recording.
    qint64 framesCaptured() const { return m_encoder.framesWritten(); }
    // The input the running recording captures from.
    QAudioDevice currentDevice() const { return m_device; }

    // The input a recording with `deviceId` uses: that device when present,
    // else the system default (null when there is no input at all).
    static QAudioDevice resolveDevice(const QString &deviceId);
    // The capture format: the recording's own when the device takes it, else
    // the device's preferred one.
    static QAudioFormat captureFormat(const QAudioDevice &device, const VoiceNoteRecordingConfig &config);

private:
    void consume(const char *data, qint64 bytes);
    void release();

    QAudioDevice m_device;
    QAudioSource *m_source = nullptr;
    QIODevice *m_sink = nullptr;
    VoiceNoteEncoder m_encoder;
    QString m_error; // the first failure while capturing
};
