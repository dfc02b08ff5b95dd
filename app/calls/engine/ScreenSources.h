#pragma once

#include "calls/RtcEngine.h"

#include <QList>
#include <QRect>

#include <optional>

// The screens and windows of the X11 desktop that can be shared. Screens
// are the program's screens numbered 1…n; windows come from the window
// manager's client list. Elsewhere (no X11 display) there is nothing.
namespace ScreenSources {

// An X11 display is there to capture from.
bool available();
QList<RtcScreenSource> list(RtcSize thumbnail, RtcSize icon, bool includeScreen);
// The region of screen `displayId` (1…n) on the X11 display, in pixels.
std::optional<QRect> screenRect(qint64 displayId);
// The X11 window still exists (a window can close between listing and sharing).
bool windowExists(qint64 windowId);

// While one is alive, X errors on connections other than the program's
// own (the capture's: the shared window was closed) are logged instead of
// ending the program, which is what Xlib does with them by default. Errors
// on the program's own connection go to the handler that was there before.
// Keep it until the capture has stopped (stopping makes requests too).
class WindowCaptureGuard
{
public:
    WindowCaptureGuard();
    ~WindowCaptureGuard();
    WindowCaptureGuard(const WindowCaptureGuard &) = delete;
    WindowCaptureGuard &operator=(const WindowCaptureGuard &) = delete;
};

} // namespace ScreenSources
