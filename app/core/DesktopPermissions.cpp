/*
 * Asks the host for camera and microphone authorisation and turns the reply into one of five
 * statuses. The four coroutines send one method each through call() and pass the reply to the
 * matching read function. Both read functions cast the result of readStatus, so the order of the
 * enumerators ties StatusIndex, the two public enums and the name table together.
 */
#include "core/DesktopPermissions.h"

#include "core/DesktopChannels.h"

namespace {

// Both enumerations share one order, so one reading serves both.
enum class StatusIndex { Granted, Denied, Restricted, NotDetermined, Unsupported };

StatusIndex readStatus(const MethodResult &result)
{
    if (result.kind != MethodResult::Kind::Success)
        return StatusIndex::Unsupported;
    QString text;
    // A success without a value leaves the text empty and goes through the same comparisons below.
    if (result.value.isValid() && !result.value.isNull()) {
        // Checked before toString(), which would turn a number or a boolean into text.
        if (result.value.metaType() != QMetaType::fromType<QString>())
            return StatusIndex::Unsupported;
        text = result.value.toString();
    }
    text = text.trimmed();
    if (text == DesktopChannels::granted)
        return StatusIndex::Granted;
    if (text == DesktopChannels::denied)
        return StatusIndex::Denied;
    if (text == DesktopChannels::restricted)
        return StatusIndex::Restricted;
    if (text == DesktopChannels::notDetermined)
        return StatusIndex::NotDetermined;
    return StatusIndex::Unsupported;
}

// The index is not checked: it must be 0 to 4, in enumerator order. Denied is 1 and gives
// "denied".
QString statusName(int index)
{
    static const char *const names[] = {"granted", "denied", "restricted", "notDetermined", "unsupported"};
    return QString::fromLatin1(names[index]);
}

QCoro::Task<MethodResult> call(QLatin1StringView method)
{
    co_return co_await MethodChannel(DesktopChannels::permissions).invokeMethod(method);
}

} // namespace

QString statusText(DesktopCameraPermissionStatus status)
{
    return QStringLiteral("DesktopCameraPermissionStatus.") + statusName(int(status));
}

QString statusText(DesktopMicrophonePermissionStatus status)
{
    return QStringLiteral("DesktopMicrophonePermissionStatus.") + statusName(int(status));
}

namespace DesktopPermissions {

DesktopCameraPermissionStatus readCameraStatus(const MethodResult &result)
{
    // The cast goes by position, so a status inserted in one enum has to be inserted in the others
    // too.
    return DesktopCameraPermissionStatus(int(readStatus(result)));
}

DesktopMicrophonePermissionStatus readMicrophoneStatus(const MethodResult &result)
{
    return DesktopMicrophonePermissionStatus(int(readStatus(result)));
}

QCoro::Task<DesktopCameraPermissionStatus> cameraStatus()
{
    co_return readCameraStatus(co_await call(DesktopChannels::getCameraPermissionStatus));
}

QCoro::Task<DesktopCameraPermissionStatus> requestCamera()
{
    co_return readCameraStatus(co_await call(DesktopChannels::requestCameraPermission));
}

QCoro::Task<DesktopMicrophonePermissionStatus> microphoneStatus()
{
    co_return readMicrophoneStatus(co_await call(DesktopChannels::getMicrophonePermissionStatus));
}

QCoro::Task<DesktopMicrophonePermissionStatus> requestMicrophone()
{
    co_return readMicrophoneStatus(co_await call(DesktopChannels::requestMicrophonePermission));
}

} // namespace DesktopPermissions
