#include "App.h"

#include "AppPlugins.h"
#include "auth/AuthController.h"
#include "calls/CallsSetup.h"
#include "core/ApiConfig.h"
#include "core/AppRootState.h"
#include "core/AppRootView.h"
#include "core/MethodChannel.h"
#include "core/ProcessMemory.h"
#include "core/StartupReport.h"

#include <QPointer>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickView>
#include <QStringList>

#include <cstdio>

namespace App {

bool configure(const QStringList &arguments)
{
    // Before the media back end starts any thread.
    ProcessMemory::limitAllocatorArenas();
    const QString path = ApiRuntimeConfig::locateFile(arguments);
    try {
        const ApiRuntimeConfig config = ApiRuntimeConfig::loadFromFile(path);
        CallsSetup::checkConfiguration(config.rtc, path); // a malformed "rtc" object stops the start too
        config.trustExtraCa();
        ApiRuntimeConfig::install(config);
        return true;
    } catch (const ConfigError &error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.text()));
        return false;
    }
}

void start(QQuickView *view)
{
    QQuickStyle::setStyle(QStringLiteral("Material"));
    CallsSetup::installDeviceLoader();
    // QML types of one folder used by another resolve through the modules' qmldir files.
    view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    AppRootState *root = showAppRoot(view, [](AppRootState *state) {
        // The real session controller: the site's auth service and the system keychain.
        state->setSessionControllerFactory([](AppPreferences *preferences, QObject *parent) -> SessionController * {
            return AuthController::create(preferences, parent);
        });
    });
    QPointer<AppRootState> state(root);
    installStartupReport(view, [state] { return state && state->screen() != AppRootState::Screen::Splash; });
}

void setMethodCallHandler(
    const QString &channel, std::function<void(const MethodCall &, std::function<void(MethodResult)>)> handler)
{
    static_assert(std::is_same_v<decltype(handler), MethodChannel::Handler>);
    MethodChannel(channel).setMethodCallHandler(std::move(handler));
}

} // namespace App
