/*
 * Answers the permission questions of a desktop that withholds nothing: the status is constant and
 * a request completes at once, on the caller's thread. Priming a camera is the one step that
 * touches a device.
 */
#include "PermissionBackend.h"

#include <QCamera>
#include <QCameraDevice>
#include <QLoggingCategory>
#include <QMediaCaptureSession>
#include <QMediaDevices>

Q_LOGGING_CATEGORY(lcHostPermissions, "kovrat.host.permissions")

int SystemPermissionBackend::authorizationStatus(MediaType)
{
    return AuthorizationStatus::Authorized;
}

void SystemPermissionBackend::requestAccess(MediaType, std::function<void(bool)> completion)
{
    // Nothing to ask: access is never withheld per application here.
    completion(true);
}

void SystemPermissionBackend::primeMediaAccessIfNeeded(MediaType type)
{
    if (type != MediaType::Camera)
        return;
    const QList<QCameraDevice> cameras = QMediaDevices::videoInputs();
    if (cameras.isEmpty())
        return;
    // Camera and session live on the stack, so both are gone when the function returns, also after
    // a failed start.
    QCamera camera(cameras.first());
    QMediaCaptureSession session;
    session.setCamera(&camera);
    camera.start();
    if (camera.error() != QCamera::NoError) {
        qCWarning(lcHostPermissions).noquote() << "Failed to prime camera access:" << camera.errorString();
        return;
    }
    camera.stop();
}
