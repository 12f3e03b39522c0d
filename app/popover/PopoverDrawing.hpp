#pragma once

#include <initializer_list>

#include <QColor>
#include <QFont>
#include <QRect>
#include <QRectF>
#include <QString>

#include "theme/AppearanceSurface.hpp"
#include "theme/KelvText.hpp"

class QPainter;
class QWidget;

namespace kelvane {

class AppState;
class KelvCapsulePill;

// What the panel's sections share to draw: text in fixed line boxes,
// fitted to a width or wrapped over lines, whole-pixel frames
// from exact positions, and the neutral colours of the surface.
namespace popover {

// Draws one line in `frame` (vertically centred), in `color`, aligned by
// `alignment` (Qt::AlignLeft, AlignRight or AlignHCenter).
void drawLine(QPainter& painter, const QRectF& frame, const QString& text, const TextStyle& style,
              const QColor& color, Qt::Alignment alignment = Qt::AlignLeft);

// One line fitted into `width`: drawn smaller down to `minimumScale` of its
// size, then cut with "…".
struct FittedLine {
    QString text;
    TextStyle style;
    qreal width = 0;
};
FittedLine fitLine(const QString& text, const TextStyle& style, qreal width, qreal minimumScale = 1);

// The lines of KelvText::wrap drawn from `topLeft` down, in `color`.
void drawWrapped(QPainter& painter, QPointF topLeft, const KelvText::Lines text, const TextStyle& style,
                 const QColor& color);

// The whole-pixel frame of an exact one: each edge rounded on its own, so
// frames placed side by side never overlap or leave a gap.
QRect snapped(const QRectF& frame);

// The frame of a widget that holds children placed by snapped(): its
// origin rounded, and at least the whole points of its exact height, so the
// children's rounded frames never reach past its bottom edge.
QRect holding(const QRectF& frame);

// The appearance the surface's colours take in `widget`.
ColorScheme schemeOf(const QWidget& widget, AppearanceSurface surface);

// A plain, unstyled text (or symbol) button: no fill, `color`, `style`.
void setUpLink(KelvCapsulePill& link, const QString& text, const TextStyle& style, const QColor& color);

}  // namespace popover

}  // namespace kelvane
