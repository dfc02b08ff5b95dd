/*
 * Builds the time-stamped paths that voice notes are recorded to, asking PrivateFolder for the
 * folder each time, and supplies the text for a missing microphone.
 */
#include "chat/voice/VoiceNoteRecorder.h"

#include "core/AppException.h"
#include "core/PrivateFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace VoiceNoteFiles {

QString directory()
{
    return PrivateFolder::ensure(QStringLiteral("parlohaus-voice-notes"), QStringLiteral("voice note"));
}

QString fileName(qint64 msSinceEpoch)
{
    // 1500 gives voice_note_1500.m4a. The time is the only varying part, so equal times give equal
    // names.
    return QStringLiteral("voice_note_%1.m4a").arg(msSinceEpoch);
}

QString newRecordingPath(qint64 msSinceEpoch)
{
    return QDir(directory()).filePath(fileName(msSinceEpoch));
}

QString newRecordingPath()
{
    return newRecordingPath(QDateTime::currentMSecsSinceEpoch());
}

void setBaseDirectoryForTesting(const QString &path)
{
    PrivateFolder::setBaseDirectoryForTesting(path);
}

} // namespace VoiceNoteFiles

QString noMicrophoneText()
{
    return QStringLiteral("No microphone was found. Connect a microphone and try again.");
}
