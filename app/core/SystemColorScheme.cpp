/*
 * Tracks whether the application palette is dark. The constructor filters the application's events
 * and takes a first reading; later palette changes refresh it, and darkChanged follows only a real
 * change.
 */
#include "core/SystemColorScheme.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

SystemColorScheme::SystemColorScheme(QObject *parent) : QObject(parent)
{
    if (qGuiApp)
        qGuiApp->installEventFilter(this);
    refresh();
}

bool SystemColorScheme::paletteIsDark(const QPalette &palette)
{
    // Equal lightness counts as light; a window at 40 under text at 230 is dark.
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

void SystemColorScheme::refresh()
{
    const bool dark = qGuiApp ? paletteIsDark(QGuiApplication::palette()) : false;
    if (dark == m_dark)
        return;
    m_dark = dark;
    emit darkChanged(dark);
}

bool SystemColorScheme::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qGuiApp && event->type() == QEvent::ApplicationPaletteChange)
        refresh();
    // The event is only observed here and goes on to its receiver.
    return QObject::eventFilter(watched, event);
}
