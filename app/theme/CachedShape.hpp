#pragma once

#include <QBrush>
#include <QColor>
#include <QRectF>

class QPainter;
class QPainterPath;

namespace kelvane {

// Qt's raster engine fills a translucent antialiased shape many times more
// slowly than it copies a picture of the same pixels, and hands any fill of
// more than about a hundred rows to its thread pool, which costs more than
// the fill itself. Cards, tiles and capsules recur with few sizes and
// colours: these draw one once into a picture kept in QPixmapCache and copy
// it from then on.

// The continuous rounded rectangle filled with `fill`, with a `border` of
// `borderWidth` inside its edge (none when 0), as strokeInside draws it.
void paintCachedRoundedRect(QPainter& painter, const QRectF& rect, qreal cornerRadius, const QColor& fill,
                            const QColor& border = QColor(), qreal borderWidth = 0);

// A fill of an axis-aligned rectangle (gradients included), without
// antialiasing, in bands of rows few enough to be blended on the painting
// thread.
void fillRectBanded(QPainter& painter, const QRectF& rect, const QBrush& brush);
// The same for a path, whose edges are then not antialiased: for shapes
// whose slanted edges something else covers.
void fillPathBanded(QPainter& painter, const QPainterPath& path, const QBrush& brush);

}  // namespace kelvane
