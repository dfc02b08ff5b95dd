#pragma once

#include "PermissionBackend.h"
#include "core/MethodChannel.h"

#include <QPointer>
#include <QString>
#include <QWindow>

#include <memory>

// The host's answers on the two method channels. The host installs them
// through the UI program's messenger (an installer function), so the host
// itself never owns a channel registry.
namespace HostChannels {

using Installer = std::function<void(const QString &channel, MethodChannel::Handler handler)>;

inline constexpr auto badArgsCode = "bad_args";
inline constexpr auto badArgsMessage = "A non-empty title string is required.";

// "kovrat.desktop/window": "setTitle" with {"title": text}. Holds the window
// weakly; once it is gone, "setTitle" succeeds and changes nothing.
MethodChannel::Handler windowHandler(QPointer<QWindow> window);

// "kovrat.desktop/permissions": the two status reads and the two requests.
// Holds nothing but the backend.
MethodChannel::Handler permissionsHandler(std::shared_ptr<PermissionBackend> backend);

// The status word for a system authorisation status value.
QString statusWord(int status);

// Runs the request flow and calls `reply` exactly once with a status word. A
// prompt's answer is handled on the main thread; a granted camera is primed
// before the reply.
void requestPermission(
    const std::shared_ptr<PermissionBackend> &backend, MediaType type, std::function<void(QString)> reply);

// Installs both handlers: permissions first, then window.
void install(const Installer &installer, QWindow *window, std::shared_ptr<PermissionBackend> backend);

} // namespace HostChannels
