#pragma once

#include <functional>

class AppRootState;
class QQuickView;

// Shows the root view in the host's view: creates the root state (owned by
// the view), lets the caller configure it, loads AppRoot and starts the
// bootstrap, so the stored theme and language apply from the first frame.
AppRootState *showAppRoot(QQuickView *view, const std::function<void(AppRootState *)> &configure = {});
