/*
 * Runs the access requests behind the settings entries as coroutines that report through the
 * workspace's notices. Each action holds its own Workspace copy, awaits the system calls and tests
 * the workspace again after waiting, since it can go away in the meantime. Exceptions become
 * notices, and for the camera and microphone that notice carries an action that starts the same
 * coroutine again.
 */
#include "core/SystemAccessActions.h"

#include "core/AppException.h"
#include "core/DesktopPermissions.h"
#include "core/DetachedTask.h"
#include "core/LocalNotificationService.h"
#include "core/SystemSettings.h"

#include <exception>

namespace SystemAccessActions {

namespace {

// The presenter is a raw pointer that does not turn null when the workspace dies, so the owner's
// QPointer has to be tested with it.
bool gone(const Workspace &workspace)
{
    return !workspace.owner || !workspace.notices;
}

QString tr(const Workspace &workspace, const QString &key)
{
    return workspace.translate ? workspace.translate(key) : key;
}

// Tests the workspace itself, so the failure paths can call it without a check of their own.
void notify(const Workspace &workspace, const QString &text, int durationMs, std::optional<NoticeAction> action = {})
{
    if (!gone(workspace))
        workspace.notices->showNotice(text, durationMs, std::move(action));
}

// The 8-second failure notice whose "open_settings" action runs the grant again.
void failureWithRetry(const Workspace &workspace, std::exception_ptr error, QCoro::Task<void> (*again)(Workspace))
{
    // The action captures a copy of the workspace because it can be triggered long after this call
    // has ended. A second failure of `again` brings the same notice back.
    NoticeAction retry{tr(workspace, QStringLiteral("open_settings")),
        [workspace, again] { startDetached(again(workspace), QStringLiteral("settings:open_settings")); }};
    notify(workspace, errorText(error), NoticeDurations::errorWithActionMs, std::move(retry));
}

} // namespace

QCoro::Task<void> openSoundSettings(Workspace workspace)
{
    try {
        co_await SystemSettings::openSoundSettings();
    } catch (...) {
        notify(workspace, errorText(std::current_exception()), NoticeDurations::standardMs);
    }
}

QCoro::Task<void> enableNotifications(Workspace workspace)
{
    std::exception_ptr failure;
    try {
        auto &service = LocalNotificationService::instance();
        co_await service.requestPermission();
        const std::optional<bool> enabled = co_await service.areNotificationsEnabled();
        if (gone(workspace))
            co_return;
        // An unknown state (no value) is not equal to true, so it leads to the settings pane just
        // as false does.
        if (enabled == true) {
            notify(
                workspace, tr(workspace, QStringLiteral("notification_access_enabled")), NoticeDurations::standardMs);
            co_return;
        }
        co_await service.openNotificationSettings();
        if (gone(workspace))
            co_return;
        notify(
            workspace, tr(workspace, QStringLiteral("notification_settings_opened")), NoticeDurations::afterSettingsMs);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        notify(workspace, errorText(failure), NoticeDurations::errorWithActionMs);
}

QCoro::Task<void> grantCameraAccess(Workspace workspace)
{
    std::exception_ptr failure;
    try {
        co_await SystemSettings::ensureCameraAccess();
        // ensureCameraAccess returns normally both when access was granted and when the privacy
        // pane was opened, so the status is asked again to choose the notice.
        const auto status = co_await DesktopPermissions::cameraStatus();
        if (gone(workspace))
            co_return;
        if (status == DesktopCameraPermissionStatus::Granted) {
            // The device lists are reloaded before success is reported. If the reload throws, the
            // failure notice appears instead, even though access was granted.
            if (workspace.loadMediaDevices)
                co_await workspace.loadMediaDevices();
            if (gone(workspace))
                co_return;
            notify(workspace, tr(workspace, QStringLiteral("camera_access_granted")), NoticeDurations::standardMs);
        } else {
            notify(
                workspace, tr(workspace, QStringLiteral("camera_settings_opened")), NoticeDurations::afterSettingsMs);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        failureWithRetry(workspace, failure, &grantCameraAccess);
}

QCoro::Task<void> grantMicrophoneAccess(Workspace workspace)
{
    std::exception_ptr failure;
    try {
        co_await SystemSettings::ensureMicrophoneAccess();
        const auto status = co_await DesktopPermissions::microphoneStatus();
        if (gone(workspace))
            co_return;
        if (status == DesktopMicrophonePermissionStatus::Granted) {
            if (workspace.loadMediaDevices)
                co_await workspace.loadMediaDevices();
            // The reload was another wait, so the earlier check no longer holds.
            if (gone(workspace))
                co_return;
            notify(workspace, tr(workspace, QStringLiteral("microphone_access_granted")), NoticeDurations::standardMs);
        } else {
            notify(workspace, tr(workspace, QStringLiteral("microphone_settings_opened")),
                NoticeDurations::afterSettingsMs);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        failureWithRetry(workspace, failure, &grantMicrophoneAccess);
}

} // namespace SystemAccessActions
