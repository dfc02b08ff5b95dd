#pragma once

#include <QList>
#include <QString>

#include <QCoroTask>

#include <optional>

// One audio input the recorder can capture from.
struct VoiceNoteInputDevice
{
    QString id;
    QString label;

    bool operator==(const VoiceNoteInputDevice &) const = default;
};

// How a voice note is recorded: AAC-LC in an .m4a file.
struct VoiceNoteRecordingConfig
{
    int bitRate = 128000;
    int sampleRate = 44100;
    int channels = 2;
    // The input to capture from; empty means the system default.
    QString deviceId;
    // Voice processing is left off: the note keeps the microphone's sound.
    bool autoGain = false;
    bool echoCancel = false;
    bool noiseSuppress = false;
};

// The workspace's voice-note recorder. The workspace drives one recording at
// a time: start, then stop (which hands back the finished file) or dispose
// (which drops a running recording and its file).
class VoiceNoteRecorder
{
public:
    virtual ~VoiceNoteRecorder() = default;

    // Whether recording is permitted at all.
    virtual QCoro::Task<bool> hasPermission() = 0;
    // The inputs that can be recorded from; empty when listing fails.
    virtual QList<VoiceNoteInputDevice> listInputDevices() = 0;
    // Starts capturing into `path`. Throws AppException with a text for the
    // member when it cannot (no microphone, the device refused to open).
    virtual QCoro::Task<void> start(VoiceNoteRecordingConfig config, QString path) = 0;
    // Ends the recording and returns the finished file, or none when nothing
    // was recorded (no sound captured, or no recording running).
    virtual QCoro::Task<std::optional<QString>> stop() = 0;
    // Drops a running recording (its file is removed) and releases the device.
    virtual void dispose() = 0;
};

// Where voice notes are written. The files live in a folder of their own
// under the temporary location that only this user can enter.
namespace VoiceNoteFiles {

// The private folder, created with mode 0700 when missing. Throws AppException
// when it cannot be made, or when what is there is not a folder of this user
// (a link, another user's folder) — it is then never written into.
QString directory();
// The folder joined with "voice_note_" + `msSinceEpoch` + ".m4a".
QString newRecordingPath(qint64 msSinceEpoch);
// The same with the current time.
QString newRecordingPath();
// The file name alone.
QString fileName(qint64 msSinceEpoch);

// Overrides the parent folder (tests); empty restores the temporary location.
void setBaseDirectoryForTesting(const QString &path);

} // namespace VoiceNoteFiles

// The text shown when there is no input to record from.
QString noMicrophoneText();
