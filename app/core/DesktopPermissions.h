#pragma once

#include "core/MethodChannel.h"

#include <QString>

#include <QCoroTask>

// The host's answers about the operating system's camera and microphone
// authorisation, in this order.
enum class DesktopCameraPermissionStatus { Granted, Denied, Restricted, NotDetermined, Unsupported };
enum class DesktopMicrophonePermissionStatus { Granted, Denied, Restricted, NotDetermined, Unsupported };

// "DesktopCameraPermissionStatus.granted", ...
QString statusText(DesktopCameraPermissionStatus status);
QString statusText(DesktopMicrophonePermissionStatus status);

// The UI program's bridge to the host's "kovrat.desktop/permissions"
// channel. Each call sends one method without arguments. A missing handler,
// a not-implemented answer and an error reply read as unsupported. A request
// completes only after the user has answered the system's prompt.
namespace DesktopPermissions {

QCoro::Task<DesktopCameraPermissionStatus> cameraStatus();
QCoro::Task<DesktopCameraPermissionStatus> requestCamera();
QCoro::Task<DesktopMicrophonePermissionStatus> microphoneStatus();
QCoro::Task<DesktopMicrophonePermissionStatus> requestMicrophone();

// The reading of one reply: the text trimmed and compared exactly; no value
// is the empty text; anything else (including a value that is not a text)
// gives unsupported.
DesktopCameraPermissionStatus readCameraStatus(const MethodResult &result);
DesktopMicrophonePermissionStatus readMicrophoneStatus(const MethodResult &result);

} // namespace DesktopPermissions
