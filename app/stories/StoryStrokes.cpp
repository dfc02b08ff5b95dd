/*
 * Turns strokes given as fractions of a canvas into antialiased lines on a painter, and uses that
 * same routine to produce a transparent picture of the drawing at double resolution.
 */
#include "stories/StoryStrokes.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <cmath>

namespace StoryStrokes {

void paint(QPainter &painter, QSizeF size, const QList<StoryStroke> &strokes)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(Qt::white, penWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    for (const StoryStroke &stroke : strokes) {
        if (stroke.isEmpty())
            continue;
        QPainterPath path;
        // On a 200 x 400 canvas the point (0.5, 0.25) lands at (100, 100).
        const auto at = [size](QPointF p) { return QPointF(p.x() * size.width(), p.y() * size.height()); };
        path.moveTo(at(stroke.first()));
        for (qsizetype i = 1; i < stroke.size(); ++i)
            path.lineTo(at(stroke.at(i)));
        painter.drawPath(path);
    }
    painter.restore();
}

QImage render(QSizeF size, const QList<StoryStroke> &strokes)
{
    constexpr double ratio = 2.0;
    // Written as a negation so that a NaN side is turned away along with zero and negative ones.
    if (!(size.width() > 0) || !(size.height() > 0))
        return QImage();
    const QSize pixels(int(std::ceil(size.width() * ratio)), int(std::ceil(size.height() * ratio)));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    // A new QImage holds uninitialised memory, so it has to be cleared first.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // paint() keeps working in logical pixels; its pen of 4 covers 8 pixels here.
    painter.scale(ratio, ratio);
    paint(painter, size, strokes);
    painter.end();
    return image;
}

} // namespace StoryStrokes
