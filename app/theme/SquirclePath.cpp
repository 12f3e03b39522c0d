#include "theme/SquirclePath.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kelvane {

namespace {

// How far the easing reaches, as a share of the radius added along each edge.
constexpr qreal kSmoothing = 0.6;

qreal radians(qreal degrees) {
    return degrees * std::numbers::pi / 180;
}

// One corner, built in the corner's own frame: `x` runs along the incoming
// edge towards the corner, `y` along the outgoing edge away from it. The
// corner starts `extent` before the corner point and ends `extent` after it.
void addCorner(QPainterPath& path, QPointF corner, QPointF along, QPointF away, qreal radius, qreal extent,
               qreal smoothing) {
    const auto at = [&](qreal x, qreal y) { return corner + (x - extent) * along + y * away; };

    const qreal arcDegrees = 90 * (1 - smoothing);
    const qreal arcChord = std::sin(radians(arcDegrees / 2)) * radius * std::numbers::sqrt2;
    const qreal alpha = (90 - arcDegrees) / 2;
    const qreal p3ToP4 = radius * std::tan(radians(alpha / 2));
    const qreal beta = 45 * smoothing;
    const qreal c = p3ToP4 * std::cos(radians(beta));
    const qreal d = c * std::tan(radians(beta));
    const qreal b = (extent - arcChord - c - d) / 3;
    const qreal a = 2 * b;

    // Ease from the edge into the arc.
    path.cubicTo(at(a, 0), at(a + b, 0), at(a + b + c, d));

    // The circular arc, as one cubic (it spans at most 90 degrees).
    if (arcDegrees > 0) {
        const qreal cx = extent - radius;
        const qreal cy = radius;
        const qreal start = radians(45 + arcDegrees / 2);
        const qreal end = radians(45 - arcDegrees / 2);
        const qreal handle = 4.0 / 3.0 * std::tan((start - end) / 4) * radius;
        const QPointF p0(cx + radius * std::cos(start), cy - radius * std::sin(start));
        const QPointF p1(cx + radius * std::cos(end), cy - radius * std::sin(end));
        const QPointF t0(std::sin(start), std::cos(start));
        const QPointF t1(std::sin(end), std::cos(end));
        const QPointF c0 = p0 + handle * t0;
        const QPointF c1 = p1 - handle * t1;
        path.cubicTo(at(c0.x(), c0.y()), at(c1.x(), c1.y()), at(p1.x(), p1.y()));
    }

    // Ease from the arc back into the next edge.
    const qreal x = a + b + c + arcChord;
    const qreal y = d + arcChord;
    path.cubicTo(at(x + d, y + c), at(x + d, y + b + c), at(extent, extent));
}

}  // namespace

QPainterPath continuousRoundedRect(const QRectF& rect, qreal radius) {
    QPainterPath path;
    const QRectF r = rect.normalized();
    const qreal half = std::min(r.width(), r.height()) / 2;
    radius = std::clamp(std::isfinite(radius) ? radius : 0.0, 0.0, half);
    if (radius <= 0 || half <= 0) {
        path.addRect(r);
        return path;
    }
    // Where the full easing does not fit, ease less rather than overlap.
    const qreal extent = std::min((1 + kSmoothing) * radius, half);
    const qreal smoothing = std::max(0.0, extent / radius - 1);

    path.moveTo(r.left() + extent, r.top());
    path.lineTo(r.right() - extent, r.top());
    addCorner(path, r.topRight(), {1, 0}, {0, 1}, radius, extent, smoothing);
    path.lineTo(r.right(), r.bottom() - extent);
    addCorner(path, r.bottomRight(), {0, 1}, {-1, 0}, radius, extent, smoothing);
    path.lineTo(r.left() + extent, r.bottom());
    addCorner(path, r.bottomLeft(), {-1, 0}, {0, -1}, radius, extent, smoothing);
    path.lineTo(r.left(), r.top() + extent);
    addCorner(path, r.topLeft(), {0, -1}, {1, 0}, radius, extent, smoothing);
    path.closeSubpath();
    return path;
}

QPainterPath capsule(const QRectF& rect) {
    return continuousRoundedRect(rect, std::min(rect.width(), rect.height()) / 2);
}

}  // namespace kelvane
