/*
 * Creates the GUI application first, then runs the registered test classes.
 */
#include "support/TestSupport.h"

#include <QGuiApplication>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    return TestRegistry::runAll(argc, argv);
}
