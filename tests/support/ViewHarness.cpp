/*
 * Finds Qt Quick items by objectName and turns what a window draws into pictures and pixel counts
 * that a view test can check. saveScreenshot builds on stillFrame, and windowRect yields device
 * pixels, the scale of a grabbed frame, so its result can serve as the region for saturatedPixels.
 * The lookups and colorOf accept null; the functions that take a window, and windowRect, do not.
 */
#include "support/ViewHarness.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QQuickWindow>
#include <QSet>
#include <QTest>

QQuickItem *findItem(QQuickItem *root, const QString &objectName)
{
    if (!root)
        return nullptr;
    if (root->objectName() == objectName)
        return root;
    const auto children = root->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = findItem(child, objectName))
            return found;
    }
    return nullptr;
}

namespace {

QQuickItem *findOnce(QObject *object, const QString &objectName, QSet<QObject *> &seen)
{
    if (!object || seen.contains(object))
        return nullptr;
    // An item is often both a visual child and an object child of the same parent; without this
    // record its whole subtree would be walked again at each level.
    seen.insert(object);
    auto *item = qobject_cast<QQuickItem *>(object);
    if (item && item->objectName() == objectName)
        return item;
    if (item) {
        const auto children = item->childItems();
        for (QQuickItem *child : children) {
            if (QQuickItem *found = findOnce(child, objectName, seen))
                return found;
        }
    }
    const auto children = object->children();
    for (QObject *child : children) {
        if (QQuickItem *found = findOnce(child, objectName, seen))
            return found;
    }
    return nullptr;
}

} // namespace

QQuickItem *findItemOrOwned(QObject *root, const QString &objectName)
{
    QSet<QObject *> seen;
    return findOnce(root, objectName, seen);
}

QImage stillFrame(QQuickWindow *window, int limitMs, bool *still)
{
    QImage last = window->grabWindow();
    QElapsedTimer sampled;
    sampled.start();
    // Frames closer than 50 ms could both fall between two steps of an
    // animation.
    const bool settled = QTest::qWaitFor(
        [&] {
            // qWaitFor polls more often than this, so early polls are turned away. If the frames
            // at 0 and 50 ms differ, the second becomes the reference for the one at about 100 ms.
            if (sampled.elapsed() < 50)
                return false;
            QImage next = window->grabWindow();
            sampled.restart();
            const bool same = next == last;
            last = std::move(next);
            return same;
        },
        waitLimitMs(limitMs));
    if (still)
        *still = settled;
    return last;
}

bool saveForReview(const QImage &image, const QString &name)
{
    if (image.isNull())
        return false;
    const QString dir = qEnvironmentVariable("PARLOHAUS_SCREENSHOT_DIR");
    // No directory set means nothing to save, which counts as success.
    if (dir.isEmpty())
        return true;
    QDir().mkpath(dir);
    return image.save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

QImage saveScreenshot(QQuickWindow *window, const QString &name)
{
    const QImage image = stillFrame(window);
    const QString dir = qEnvironmentVariable("PARLOHAUS_SCREENSHOT_DIR", QDir::tempPath());
    QDir().mkpath(dir);
    image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    return image;
}

QColor colorOf(QObject *item)
{
    return item ? item->property("color").value<QColor>() : QColor();
}

int saturatedPixels(const QImage &image, const QRect &region)
{
    int count = 0;
    // Clipping keeps pixelColor inside the image; a region wholly outside leaves an empty area and
    // a count of 0.
    const QRect area = region.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Both scales run from 0 to 255: RGB (200, 100, 100) has saturation 127 and counts,
            // (200, 150, 150) has about 63 and does not.
            if (c.hsvSaturation() > 80 && c.value() > 60)
                ++count;
        }
    }
    return count;
}

QRect windowRect(QQuickItem *item)
{
    const QPointF topLeft = item->mapToScene(QPointF(0, 0));
    // Scene units become device pixels, cut to whole numbers: at a ratio of 1.5, x = 15 gives 22.
    // An item outside any window keeps a ratio of 1.
    const qreal dpr = item->window() ? item->window()->devicePixelRatio() : 1.0;
    return QRect(QPoint(int(topLeft.x() * dpr), int(topLeft.y() * dpr)),
        QSize(int(item->width() * dpr), int(item->height() * dpr)));
}
