#pragma once

#include <functional>
#include <string_view>

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>

class QPainter;
class QPainterPath;

namespace kelvane {

// Qt's raster engine fills a translucent antialiased shape many times more
// slowly than it copies a picture of the same pixels, and hands any fill of
// more than about a hundred rows to its thread pool, which costs more than
// the fill itself. Cards, tiles and capsules recur with few sizes and
// colours: these draw one once into a picture kept in QPixmapCache and copy
// it from then on.

// The device pixel ratio of what `painter` really paints on: the widget's
// screen, or the image a widget is rendered into.
qreal paintingRatio(const QPainter& painter);

// How a cached card is laid down.
struct CardPlacement {
    // Drawn at the rectangle's fraction of a point and copied onto whole
    // points, so the shape keeps its exact place.
    bool subPixel = false;
    // When valid, what lies outside the rounded shape within the rectangle
    // (its corners) is painted in it: laid over children, it rounds their
    // corners off onto a background of that colour.
    QColor outside = QColor();
    // Multiplies the painter's opacity.
    qreal opacity = 1;
    // Drawn straight onto the painter, no picture kept: for a translucent
    // card whose fill and border must each blend onto what lies under it, and
    // whose antialiased edge may spill a pixel past its rectangle.
    bool direct = false;
};

// The continuous rounded rectangle filled with `fill`, with a `border` of
// `borderWidth` inside its edge (none when 0), as strokeInside draws it.
// With a transparent fill only the picture's edge strips are laid down, not
// its clear middle: outlines redrawn on every frame stay cheap.
void paintCachedRoundedRect(QPainter& painter, const QRectF& rect, qreal cornerRadius, const QColor& fill,
                            const QColor& border = QColor(), qreal borderWidth = 0,
                            const CardPlacement& placement = {});

// What `draw` paints around the origin, no farther than `extent` points from
// it, drawn centred on `centre` from a picture cached under `key` (one per
// quarter of a device pixel of placement). Drawn as it is where the painter
// scales or rotates.
void paintCachedStamp(QPainter& painter, const QString& key, QPointF centre, qreal extent,
                      const std::function<void(QPainter&)>& draw);

// Symbols::draw from a cached picture.
void paintCachedSymbol(QPainter& painter, std::string_view name, QPointF centre, qreal pointSize, const QColor& color,
                       QFont::Weight weight = QFont::Normal);

// A circle of `radius` filled with `fill` and, when `ringWidth` is above 0,
// stroked on its edge with `ring`, from a cached picture.
void paintCachedCircle(QPainter& painter, QPointF centre, qreal radius, const QColor& fill,
                       const QColor& ring = QColor(), qreal ringWidth = 0);

// A fill of an axis-aligned rectangle (gradients included), without
// antialiasing, in bands of rows few enough to be blended on the painting
// thread.
void fillRectBanded(QPainter& painter, const QRectF& rect, const QBrush& brush);
// The same for a path, whose edges are then not antialiased: for shapes
// whose slanted edges something else covers.
void fillPathBanded(QPainter& painter, const QPainterPath& path, const QBrush& brush);

}  // namespace kelvane
