#pragma once

#include <functional>

class QQuickWindow;

// What bench/startup reads of a program's start, one line each on standard
// error, when the environment variable PARLOHAUS_STARTUP_REPORT is set:
// "startup mapped" when the window is first exposed, "startup content" at the
// first frame that shows content (`showsContent` answers), and "startup frame"
// after every frame. Without the variable nothing is installed.
void installStartupReport(QQuickWindow *window, std::function<bool()> showsContent);
