/*
 * Starts the desktop program. The names come first because the settings store is found through
 * them, then the configuration, the window's set-up, the UI and the event loop; a refused
 * configuration exits with 2.
 */
#include "App.h"
#include "MainWindow.h"
#include "PermissionBackend.h"

#include <QGuiApplication>

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Kovrat Parlohaus"));
    QGuiApplication::setOrganizationName(QStringLiteral("Kovrat"));

    // A bad configuration ends the program before anything is shown.
    if (!App::configure(QGuiApplication::arguments()))
        return 2;

    MainWindow window;
    window.setUp(&App::setMethodCallHandler, std::make_shared<SystemPermissionBackend>());
    App::start(&window);
    window.showWithSavedState();
    return QGuiApplication::exec();
}
