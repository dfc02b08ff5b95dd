#include "chat/voice/VoiceNoteRecorder.h"

#include "core/AppException.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

QString &baseOverride()
{
    static QString base;
    return base;
}

QString baseDirectory()
{
    if (!baseOverride().isEmpty())
        return baseOverride();
    QString temp = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    return temp.isEmpty() ? QDir::tempPath() : temp;
}

} // namespace

namespace VoiceNoteFiles {

QString directory()
{
#ifdef Q_OS_UNIX
    const uid_t uid = ::getuid();
    const QString path = QDir(baseDirectory()).filePath(QStringLiteral("parlohaus-voice-notes-%1").arg(uid));
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        throw AppException(QStringLiteral("The voice note folder could not be created: %1")
                               .arg(QString::fromLocal8Bit(std::strerror(errno))));
    // What is there now must be our own folder, not a link planted in the
    // shared temporary location.
    struct stat info
    { };
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != uid)
        throw AppException(QStringLiteral("The voice note folder is not private: %1").arg(path));
    if ((info.st_mode & 0777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        throw AppException(QStringLiteral("The voice note folder could not be made private: %1").arg(path));
    return path;
#else
    const QString path = QDir(baseDirectory()).filePath(QStringLiteral("parlohaus-voice-notes"));
    if (!QDir().mkpath(path))
        throw AppException(QStringLiteral("The voice note folder could not be created: %1").arg(path));
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
#endif
}

QString fileName(qint64 msSinceEpoch)
{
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
    baseOverride() = path;
}

} // namespace VoiceNoteFiles

QString noMicrophoneText()
{
    return QStringLiteral("No microphone was found. Connect a microphone and try again.");
}
