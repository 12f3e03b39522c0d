/*
 * Provides the colours and painting routines that the kit's controls share. Each colour helper
 * picks a dark or a light variant from the ColorScheme. paintBezel and paintFocusRing, and the
 * open strokes used for the check mark and chevron, save and restore the painter, so the caller's
 * pen, brush, clip and hints survive. settle ends a running blend at its target value.
 */
#include "theme/KelvControlLook.hpp"

#include <QPainter>
#include <QPainterPathStroker>
#include <QVariantAnimation>

#include "theme/BlendAnimator.hpp"
#include "theme/InsetBorder.hpp"

namespace kelvane::KelvControlLook {

namespace {

// Only the dark scheme counts as dark; every other value takes the light colours.
bool isDark(ColorScheme scheme) {
    return scheme == ColorScheme::dark;
}

}  // namespace

QColor bezelFill(ColorScheme scheme) {
    return isDark(scheme) ? atOpacity(Qt::white, 0.22) : QColor(Qt::white);
}

QColor bezelBorder(ColorScheme scheme) {
    return isDark(scheme) ? atOpacity(Qt::white, 0.07) : atOpacity(Qt::black, 0.13);
}

QColor trackFill(ColorScheme scheme) {
    return isDark(scheme) ? atOpacity(Qt::white, 0.11) : atOpacity(Qt::black, 0.07);
}

QColor knobFill(ColorScheme scheme, bool pressed) {
    if (isDark(scheme)) return pressed ? srgb(0.76, 0.76, 0.77) : srgb(0.88, 0.88, 0.89);
    return pressed ? srgb(0.93, 0.93, 0.94) : QColor(Qt::white);
}

QColor fieldFill(ColorScheme scheme) {
    return isDark(scheme) ? atOpacity(Qt::white, 0.06) : QColor(Qt::white);
}

QColor fieldBorder(ColorScheme scheme) {
    return isDark(scheme) ? atOpacity(Qt::white, 0.16) : atOpacity(Qt::black, 0.17);
}

QColor focusRing(const QColor& accent) {
    return atOpacity(accent, 0.5);
}

void paintBezel(QPainter& painter, const QPainterPath& shape, ColorScheme scheme, const QColor& fill) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The shadow is the shape moved half a point down. It is 30% black in dark mode and 10% in
    // light mode, and the fill drawn next covers all of it except the lower sliver.
    painter.fillPath(shape.translated(0, 0.5), atOpacity(Qt::black, isDark(scheme) ? 0.3 : 0.1));
    painter.fillPath(shape, fill);
    // The edge: the outline's stroke, clipped to the shape, half a point wide.
    QPainterPathStroker stroker;
    // A width-1 stroke is centred on the outline, so after clipping to the shape only the inner
    // half, half a point wide, stays visible.
    stroker.setWidth(1);
    painter.setClipPath(shape);
    painter.fillPath(stroker.createStroke(shape), bezelBorder(scheme));
    painter.restore();
}

void paintFocusRing(QPainter& painter, const QPainterPath& shape, const QColor& accent) {
    QPainterPathStroker stroker;
    // With a focus ring width of 3, the stroke is 5.1 wide and centred on the outline. Uniting it
    // with the shape and then subtracting the shape leaves only the outer 2.55 points.
    stroker.setWidth(2 * kFocusRingWidth * 0.85);
    stroker.setJoinStyle(Qt::RoundJoin);
    const QPainterPath ring = stroker.createStroke(shape).united(shape).subtracted(shape);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(ring, focusRing(accent));
    painter.restore();
}

void paintFocusRingInside(QPainter& painter, const QRectF& rect, qreal cornerRadius, const QColor& accent) {
    // The inside ring is 3 × 0.85 = 2.55 wide, the same width as the outer half of paintFocusRing.
    strokeInside(painter, rect, cornerRadius, focusRing(accent), kFocusRingWidth * 0.85);
}

namespace {

void strokeOpen(QPainter& painter, const QPainterPath& path, const QColor& color, qreal penWidth) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, penWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}

}  // namespace

// The three points are fractions of the box. For a 14-point box at the origin, the mark runs from
// (2.8, 7.56) down to (5.88, 10.36) and then up to (11.2, 3.64).
void paintCheckMark(QPainter& painter, const QRectF& box, const QColor& color, qreal penWidth) {
    const qreal w = box.width();
    const qreal h = box.height();
    QPainterPath mark;
    mark.moveTo(box.left() + w * 0.2, box.top() + h * 0.54);
    mark.lineTo(box.left() + w * 0.42, box.top() + h * 0.74);
    mark.lineTo(box.left() + w * 0.8, box.top() + h * 0.26);
    strokeOpen(painter, mark, color, penWidth);
}

void paintChevron(QPainter& painter, QPointF centre, qreal width, qreal height, bool up, const QColor& color,
                  qreal penWidth) {
    // With up set, tip is negative, so the middle point sits above the centre and the ends below
    // it. For example, with height 4 the ends are at y+2 and the point at y−2.
    const qreal tip = up ? -height / 2 : height / 2;
    QPainterPath path;
    path.moveTo(centre.x() - width / 2, centre.y() - tip);
    path.lineTo(centre.x(), centre.y() + tip);
    path.lineTo(centre.x() + width / 2, centre.y() - tip);
    strokeOpen(painter, path, color, penWidth);
}

void settle(BlendAnimator& blend) {
    QVariantAnimation* animation = blend.animation();
    // Moving a running animation to its total duration emits its end value; an animation that is
    // not running is left unchanged.
    if (animation->state() == QAbstractAnimation::Running) animation->setCurrentTime(animation->totalDuration());
}

}  // namespace kelvane::KelvControlLook
