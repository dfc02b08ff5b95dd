/*
 * Makes and checks owner-only folders under a base directory that tests can replace. On Unix,
 * ensure() creates first and inspects afterwards, so new and existing folders pass the same
 * checks; elsewhere it only creates the folder and sets its permissions.
 */
#include "core/PrivateFolder.h"

#include "core/AppException.h"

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

} // namespace

namespace PrivateFolder {

QString baseDirectory()
{
    // An empty override means none is set.
    if (!baseOverride().isEmpty())
        return baseOverride();
    QString temp = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    return temp.isEmpty() ? QDir::tempPath() : temp;
}

void setBaseDirectoryForTesting(const QString &path)
{
    baseOverride() = path;
}

QString ensure(const QString &prefix, const QString &what)
{
#ifdef Q_OS_UNIX
    const uid_t uid = ::getuid();
    const QString path = QDir(baseDirectory()).filePath(QStringLiteral("%1-%2").arg(prefix).arg(uid));
    const QByteArray native = QFile::encodeName(path);
    // An existing entry is no error yet; the checks below decide whether it can be used.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        throw AppException(QStringLiteral("The %1 folder could not be created: %2")
                               .arg(what, QString::fromLocal8Bit(std::strerror(errno))));
    // What is there now must be our own folder, not a link planted in the
    // shared temporary location.
    struct stat info
    { };
    // lstat() does not follow links, so even a link to a folder of our own fails the directory
    // test.
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != uid)
        throw AppException(QStringLiteral("The %1 folder is not private: %2").arg(what, path));
    // An own folder with wider permissions, such as 0755, is narrowed rather than refused.
    if ((info.st_mode & 0777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        throw AppException(QStringLiteral("The %1 folder could not be made private: %2").arg(what, path));
    return path;
#else
    const QString path = QDir(baseDirectory()).filePath(prefix);
    if (!QDir().mkpath(path))
        throw AppException(QStringLiteral("The %1 folder could not be created: %2").arg(what, path));
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
#endif
}

} // namespace PrivateFolder
