#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace kelvane {

// Strokes the continuous rounded rectangle (`rect`, `cornerRadius`) entirely
// inside its edge: the stroke runs on the shape inset by half its width, with
// butt caps and miter joins, so a border never spills over the shape.
void strokeInside(QPainter& painter, const QRectF& rect, qreal cornerRadius, const QColor& color, qreal width);

}  // namespace kelvane
