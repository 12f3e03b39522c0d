/*
 * Builds easing curves, each a single cubic Bézier segment from (0, 0) to (1, 1); each named curve
 * supplies only its two control points.
 */
#include "theme/KelvEasing.hpp"

#include <QPointF>

namespace kelvane::KelvEasing {

namespace {

QEasingCurve bezier(QPointF c1, QPointF c2) {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The segment starts implicitly at (0, 0) and ends at (1, 1), where the animation finishes.
    curve.addCubicBezierSegment(c1, c2, QPointF(1, 1));
    return curve;
}

}  // namespace

QEasingCurve easeInOut() {
    return bezier({0.42, 0}, {0.58, 1});
}

QEasingCurve easeOut() {
    return bezier({0, 0}, {0.58, 1});
}

QEasingCurve linear() {
    return QEasingCurve(QEasingCurve::Linear);
}

}  // namespace kelvane::KelvEasing
