#include "App.h"

#include <QGuiApplication>
#include <QQuickView>

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Kovrat Parlohaus"));
    QGuiApplication::setOrganizationName(QStringLiteral("Kovrat"));

    if (!App::configure(QGuiApplication::arguments()))
        return 2;

    QQuickView view;
    view.resize(1280, 800);
    App::start(&view);
    view.show();
    return QGuiApplication::exec();
}
