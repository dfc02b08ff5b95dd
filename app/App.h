#pragma once

#include <QtGlobal>

#if defined(PARLOHAUS_APP_LIBRARY)
#define PARLOHAUS_APP_EXPORT Q_DECL_EXPORT
#else
#define PARLOHAUS_APP_EXPORT Q_DECL_IMPORT
#endif

#include <QString>
#include <QStringList>

#include <functional>

class QQuickView;
struct MethodCall;
struct MethodResult;

// The UI program's entry points, called by the host program.
namespace App {

// Reads and installs the run-time configuration named by the arguments (or
// the environment). On failure prints one clear message to standard error and
// returns false; the host then exits non-zero without showing anything.
PARLOHAUS_APP_EXPORT bool configure(const QStringList &arguments);

// Starts the UI program inside the host's view.
PARLOHAUS_APP_EXPORT void start(QQuickView *view);

// The UI program's channel messenger: the host installs the handlers of its
// method channels here, before the UI program makes its first call. The
// channel registry lives in this library only, so the host never links its own.
// The handler has the type of MethodChannel::Handler (core/MethodChannel.h).
PARLOHAUS_APP_EXPORT void setMethodCallHandler(
    const QString &channel, std::function<void(const MethodCall &, std::function<void(MethodResult)>)> handler);

} // namespace App
