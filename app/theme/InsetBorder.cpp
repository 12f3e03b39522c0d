/*
 * Strokes a continuous rounded rectangle's border so the whole stroke lies inside the shape, by
 * drawing on a rectangle inset by half the pen width with a matching smaller radius.
 */
#include "theme/InsetBorder.hpp"

#include <algorithm>

#include <QPainter>
#include <QPen>

#include "theme/SquirclePath.hpp"

namespace kelvane {

void strokeInside(QPainter& painter, const QRectF& rect, qreal cornerRadius, const QColor& color, qreal width) {
    // Zero or negative widths and fully transparent colours draw nothing.
    if (width <= 0 || color.alpha() == 0) return;
    const qreal half = width / 2;
    const QRectF inset = rect.adjusted(half, half, -half, -half);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    // The radius shrinks by the same half width so the stroke's outer edge follows the original
    // corner: radius 10 with width 2 draws on radius 9, never below 0.
    painter.drawPath(continuousRoundedRect(inset, std::max<qreal>(0, cornerRadius - half)));
    painter.restore();
}

}  // namespace kelvane
