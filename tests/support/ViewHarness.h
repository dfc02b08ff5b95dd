#pragma once

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QQuickView>
#include <QString>

// Finds an item below `root` by objectName (depth first, visual children too).
QQuickItem *findItem(QQuickItem *root, const QString &objectName);
// The same through object children as well as visual ones, so that a
// popup's contents (shown in the window's overlay) are found below the
// control that owns the popup. Each object is looked at once.
QQuickItem *findItemOrOwned(QObject *root, const QString &objectName);
// Waits until the window draws the same picture twice in a row, 50 ms apart
// (its transitions and colour animations have ended), and returns that
// picture. A window that keeps moving (a spinner, a playing video) is taken
// as it is after `limitMs`; `still` tells which of the two happened.
QImage stillFrame(QQuickWindow *window, int limitMs = 1500, bool *still = nullptr);
// Saves a picture for review under PARLOHAUS_SCREENSHOT_DIR as `name`.png
// when that is set; false when the picture is empty or cannot be written.
bool saveForReview(const QImage &image, const QString &name);
// Saves a still frame of the window (see stillFrame) under
// PARLOHAUS_SCREENSHOT_DIR, or the temporary folder; returns it.
QImage saveScreenshot(QQuickWindow *window, const QString &name);
// The colour of an item's "color" property.
QColor colorOf(QObject *item);
// Whether a region of an image holds saturated (coloured, not grey) pixels.
int saturatedPixels(const QImage &image, const QRect &region);
// An item's rectangle in window pixels.
QRect windowRect(QQuickItem *item);
