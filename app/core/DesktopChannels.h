#pragma once

#include <QLatin1StringView>

// The names both programs use on the two method channels between the UI
// program and the host program.
namespace DesktopChannels {

inline constexpr QLatin1StringView window("kovrat.desktop/window");
inline constexpr QLatin1StringView permissions("kovrat.desktop/permissions");

inline constexpr QLatin1StringView setTitle("setTitle");
inline constexpr QLatin1StringView getCameraPermissionStatus("getCameraPermissionStatus");
inline constexpr QLatin1StringView requestCameraPermission("requestCameraPermission");
inline constexpr QLatin1StringView getMicrophonePermissionStatus("getMicrophonePermissionStatus");
inline constexpr QLatin1StringView requestMicrophonePermission("requestMicrophonePermission");

// The permission status words the host answers.
inline constexpr QLatin1StringView granted("granted");
inline constexpr QLatin1StringView denied("denied");
inline constexpr QLatin1StringView restricted("restricted");
inline constexpr QLatin1StringView notDetermined("notDetermined");
inline constexpr QLatin1StringView unsupported("unsupported");

} // namespace DesktopChannels
