#pragma once

#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <memory>
#include <stdexcept>

// The panes of the desktop's settings that the app sends the user to when
// access is missing.
enum class SettingsPane {
    Sound,
    Notifications, // first choice
    NotificationsFallback, // second choice
    CameraPrivacy,
    MicrophonePrivacy,
};

// Opens a settings pane; true when it opened.
class SettingsLauncher
{
public:
    virtual ~SettingsLauncher() = default;
    virtual bool open(SettingsPane pane) = 0;

    // The process-wide launcher (the desktop's, unless a test put its own).
    static SettingsLauncher &instance();
    // Replaces the process-wide launcher; null puts the desktop's back.
    static void setInstance(std::shared_ptr<SettingsLauncher> launcher);
};

// One program with its fixed arguments that shows a pane.
struct SettingsCommand
{
    QString program;
    QStringList arguments;
};

// This desktop's launcher: starts the first known settings program that is
// installed, with fixed arguments for the pane. Nothing from outside reaches
// the command line.
class DesktopSettingsLauncher : public SettingsLauncher
{
public:
    bool open(SettingsPane pane) override;

    // The candidate commands for a pane, in the order they are tried.
    static QList<SettingsCommand> commandsFor(SettingsPane pane);
};

// A failure of a pane opener. Its text form is "Exception: " followed by the
// message, which is what a failure notice shows.
class SettingsOpenError : public std::runtime_error
{
public:
    explicit SettingsOpenError(const QString &message);
    const QString &message() const noexcept { return m_message; }

private:
    QString m_message;
};

namespace SystemSettings {

inline constexpr auto soundFailure = "Unable to open sound settings automatically on this platform.";
inline constexpr auto notificationsFailure = "Unable to open notification settings automatically.";
inline constexpr auto cameraFailure = "Unable to open camera settings automatically on this platform.";
inline constexpr auto microphoneFailure = "Unable to open microphone settings automatically on this platform.";

// Opens the sound pane; throws SettingsOpenError when it does not open.
QCoro::Task<void> openSoundSettings();
// Tries the first notifications pane, then the second; throws when neither opens.
QCoro::Task<void> openNotificationSettings();
// Requests camera access from the host; unless granted, opens the camera
// privacy pane (throws when it does not open).
QCoro::Task<void> ensureCameraAccess();
// The same for the microphone.
QCoro::Task<void> ensureMicrophoneAccess();

} // namespace SystemSettings
