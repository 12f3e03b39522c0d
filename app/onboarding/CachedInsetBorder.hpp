#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace kelvane {

// The border strokeInside() draws, stroked once per size, corner radius,
// colour, width and pixel ratio into a cached image and then only laid down:
// the tour redraws the same borders on every frame of its spring, at an
// opacity that changes. Only the image's edges are laid down, not its clear
// middle.
void paintCachedInsetBorder(QPainter& painter, const QRectF& rect, qreal cornerRadius, const QColor& color, qreal width,
                            qreal opacity = 1);

}  // namespace kelvane
