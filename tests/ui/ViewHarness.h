#pragma once

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QQuickView>
#include <QString>

// Finds an item below `root` by objectName (depth first, visual children too).
QQuickItem *findItem(QQuickItem *root, const QString &objectName);
// Saves a screenshot of the window under PARLOHAUS_SCREENSHOT_DIR; returns it.
QImage saveScreenshot(QQuickWindow *window, const QString &name);
// The colour of an item's "color" property.
QColor colorOf(QObject *item);
// Whether a region of an image holds saturated (coloured, not grey) pixels.
int saturatedPixels(const QImage &image, const QRect &region);
// An item's rectangle in window pixels.
QRect windowRect(QQuickItem *item);
