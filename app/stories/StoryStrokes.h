#pragma once

#include <QImage>
#include <QList>
#include <QPointF>
#include <QSizeF>

class QPainter;

// A freehand stroke: its points as fractions of the canvas width and height.
using StoryStroke = QList<QPointF>;

// The one stroke painter of the composer's drawing: white, 4 logical pixels
// wide, round caps and joins. Each stroke with at least one point is a path
// from its first point through the others in straight segments, scaled to a
// canvas of `size` logical pixels. The live canvas and the published picture
// both draw through it.
namespace StoryStrokes {

inline constexpr double penWidth = 4.0;

void paint(QPainter &painter, QSizeF size, const QList<StoryStroke> &strokes);

// The drawing alone on a transparent picture at twice the logical size
// (each side rounded up), as it is published. A null image when the size is
// empty or too large to allocate.
QImage render(QSizeF size, const QList<StoryStroke> &strokes);

} // namespace StoryStrokes
