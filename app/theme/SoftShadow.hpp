#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace kelvane {

// The soft drop shadow of a continuous rounded rectangle. Blurring is costly,
// so each shadow image is made once per size, radius, blur and colour and
// then reused from a small cache (views redraw often with the same shapes).
namespace SoftShadow {

// The blurred shadow of a shape of `size` with `cornerRadius`; `blur` is the
// blur radius in points. The shape sits at (margin(blur), margin(blur)).
QImage image(QSizeF size, qreal cornerRadius, qreal blur, const QColor& color, qreal devicePixelRatio = 1);
qreal margin(qreal blur);
// Draws the shadow of the shape at `shapeRect`, moved by `offset`.
void paint(QPainter& painter, const QRectF& shapeRect, qreal cornerRadius, qreal blur, const QColor& color,
           QPointF offset = {});
// The same at any height from one image of the shortest shape: its ends (the
// corners and their blur) as they are, one row of the straight middle,
// which is the same in every row, stretched between them. A shape whose
// height moves on each frame costs no new blur. Where an opaque shape painted
// afterwards hides it (`covered`, in the painter's coordinates; empty for
// none), the shadow is not laid down.
void paintStretched(QPainter& painter, const QRectF& shapeRect, qreal cornerRadius, qreal blur, const QColor& color,
                    QPointF offset = {}, const QRectF& covered = {});
// Makes what paintStretched draws a shape `width` wide from, so that its
// first paint of the shadow costs no blur (a window still now, about to move).
void prepareStretched(qreal width, qreal cornerRadius, qreal blur, const QColor& color, qreal devicePixelRatio);
// Images currently cached.
int cachedCount();

}  // namespace SoftShadow

}  // namespace kelvane
