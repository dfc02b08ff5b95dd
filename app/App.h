#pragma once

#include <QtGlobal>

#if defined(PARLOHAUS_APP_LIBRARY)
#define PARLOHAUS_APP_EXPORT Q_DECL_EXPORT
#else
#define PARLOHAUS_APP_EXPORT Q_DECL_IMPORT
#endif

class QQuickView;
#include <QStringList>

// The UI program's entry points, called by the host program.
namespace App {

// Reads and installs the run-time configuration named by the arguments (or
// the environment). On failure prints one clear message to standard error and
// returns false; the host then exits non-zero without showing anything.
PARLOHAUS_APP_EXPORT bool configure(const QStringList &arguments);

// Starts the UI program inside the host's view.
PARLOHAUS_APP_EXPORT void start(QQuickView *view);

} // namespace App
