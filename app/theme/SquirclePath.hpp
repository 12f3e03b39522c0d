#pragma once

#include <QPainterPath>
#include <QRectF>

namespace kelvane {

// A rounded rectangle with continuous corners: each corner eases from the
// straight edge into a circular arc instead of meeting it abruptly, as the
// system's continuous corner style does. `radius` is the arc's radius; the
// easing extends the corner along each edge. Radii beyond half the shorter
// side are limited, so a square with a huge radius becomes a circle.
QPainterPath continuousRoundedRect(const QRectF& rect, qreal radius);
// The rounded rectangle whose radius is half its shorter side.
QPainterPath capsule(const QRectF& rect);

}  // namespace kelvane
