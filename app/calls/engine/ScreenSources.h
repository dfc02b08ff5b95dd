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

} // namespace ScreenSources
