/*
 * Opens panes of the desktop's settings by starting a matching external program. The
 * SystemSettings coroutines go through one replaceable process-wide launcher and turn a pane that
 * did not open into a SettingsOpenError. The camera and microphone functions request access first
 * and open a pane only when it is not granted.
 */
#include "core/SystemSettings.h"

#include "core/DesktopPermissions.h"

#include <QProcess>
#include <QStandardPaths>

namespace {

std::shared_ptr<SettingsLauncher> &launcherSlot()
{
    static std::shared_ptr<SettingsLauncher> slot;
    return slot;
}

} // namespace

// The desktop launcher is created on first use, and again on the first use after
// setInstance(nullptr). The reference is valid only until the launcher is replaced, so don't keep
// it across a wait.
SettingsLauncher &SettingsLauncher::instance()
{
    auto &slot = launcherSlot();
    if (!slot)
        slot = std::make_shared<DesktopSettingsLauncher>();
    return *slot;
}

void SettingsLauncher::setInstance(std::shared_ptr<SettingsLauncher> launcher)
{
    launcherSlot() = std::move(launcher);
}

QList<SettingsCommand> DesktopSettingsLauncher::commandsFor(SettingsPane pane)
{
    const QString gnome = QStringLiteral("gnome-control-center");
    const QString plasma = QStringLiteral("systemsettings");
    switch (pane) {
    case SettingsPane::Sound:
        return {{gnome, {QStringLiteral("sound")}}, {plasma, {QStringLiteral("kcm_pulseaudio")}},
            {QStringLiteral("pavucontrol"), {}}};
    case SettingsPane::Notifications:
        return {{gnome, {QStringLiteral("notifications")}}, {plasma, {QStringLiteral("kcm_notifications")}}};
    case SettingsPane::NotificationsFallback:
        return {{QStringLiteral("xfce4-notifyd-config"), {}}};
    case SettingsPane::CameraPrivacy:
        return {{gnome, {QStringLiteral("camera")}}};
    case SettingsPane::MicrophonePrivacy:
        return {{gnome, {QStringLiteral("microphone")}}};
    }
    return {};
}

bool DesktopSettingsLauncher::open(SettingsPane pane)
{
    const QList<SettingsCommand> commands = commandsFor(pane);
    for (const SettingsCommand &command : commands) {
        const QString path = QStandardPaths::findExecutable(command.program);
        // A program that is missing or fails to start leads on to the next candidate: with only
        // pavucontrol installed, Sound skips two entries and starts the third. True means that the
        // process started, not that the pane is visible.
        if (!path.isEmpty() && QProcess::startDetached(path, command.arguments))
            return true;
    }
    return false;
}

// what() carries the "Exception: " prefix, while message() returns the bare text.
SettingsOpenError::SettingsOpenError(const QString &message)
    : std::runtime_error(("Exception: " + message).toStdString()), m_message(message)
{ }

namespace SystemSettings {

namespace {

void openOrThrow(SettingsPane pane, const char *failure)
{
    if (!SettingsLauncher::instance().open(pane))
        throw SettingsOpenError(QString::fromLatin1(failure));
}

} // namespace

QCoro::Task<void> openSoundSettings()
{
    openOrThrow(SettingsPane::Sound, soundFailure);
    // Makes this function a coroutine, so a throw above is kept in the task and reaches the caller
    // at its co_await.
    co_return;
}

QCoro::Task<void> openNotificationSettings()
{
    auto &launcher = SettingsLauncher::instance();
    // The fallback pane is tried only when no program for the first one started.
    if (launcher.open(SettingsPane::Notifications) || launcher.open(SettingsPane::NotificationsFallback))
        co_return;
    throw SettingsOpenError(QString::fromLatin1(notificationsFailure));
}

QCoro::Task<void> ensureCameraAccess()
{
    const auto status = co_await DesktopPermissions::requestCamera();
    if (status != DesktopCameraPermissionStatus::Granted)
        openOrThrow(SettingsPane::CameraPrivacy, cameraFailure);
}

QCoro::Task<void> ensureMicrophoneAccess()
{
    const auto status = co_await DesktopPermissions::requestMicrophone();
    if (status != DesktopMicrophonePermissionStatus::Granted)
        openOrThrow(SettingsPane::MicrophonePrivacy, microphoneFailure);
}

} // namespace SystemSettings
