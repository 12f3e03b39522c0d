/*
 * Holds the drawing helpers the popover sections share: a line drawn without leaving pen changes
 * behind, a line fitted to a width (shrunk, then cut), lines drawn from KelvText::wrap, frames
 * rounded edge by edge onto whole pixels, and the set-up of plain text buttons.
 */
#include "popover/PopoverDrawing.hpp"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QWidget>

#include "theme/ColorScheme.hpp"
#include "theme/KelvCapsulePill.hpp"

namespace kelvane::popover {

void drawLine(QPainter& painter, const QRectF& frame, const QString& text, const TextStyle& style,
              const QColor& color, Qt::Alignment alignment) {
    // save and restore keep the pen change from leaking into the caller's painter.
    painter.save();
    painter.setPen(color);
    KelvText::drawLine(painter, frame, text, style, alignment);
    painter.restore();
}

FittedLine fitLine(const QString& text, const TextStyle& style, qreal width, qreal minimumScale) {
    const qreal natural = style.width(text);
    // Text that already fits, or has no width, comes back as is at its natural width.
    if (natural <= width || natural <= 0) return {text, style, natural};
    // Example: natural 120 in width 90 with minimumScale 0.8. 90/120 = 0.75 is under the floor, so
    // the scale is 0.8, and 96 still overflows, so the text is cut at the smaller style. With the
    // default minimum of 1, text is never shrunk, only cut.
    const qreal scale = std::max(minimumScale, width / natural);
    const TextStyle smaller = style.scaled(scale);
    const qreal scaledWidth = natural * scale;
    // The 0.01 slack absorbs floating error when the scale is exactly width/natural.
    if (scaledWidth <= width + 0.01) return {text, smaller, scaledWidth};
    const QString cut = KelvFont::elided(text, width, smaller.points, smaller.weight, smaller.design);
    return {cut, smaller, smaller.width(cut)};
}

void drawWrapped(QPainter& painter, QPointF topLeft, const KelvText::Lines text, const TextStyle& style,
                 const QColor& color) {
    const qreal lineHeight = style.lineHeight();
    // Each line steps down by the line height plus the style's lineSpacing, and each one gets the
    // full text.width.
    for (qsizetype i = 0; i < text.lines.size(); ++i)
        drawLine(painter, QRectF(topLeft.x(), topLeft.y() + i * (lineHeight + style.lineSpacing), text.width, lineHeight),
                 text.lines[i], style, color);
}

QRect snapped(const QRectF& frame) {
    const int left = static_cast<int>(std::lround(frame.left()));
    const int top = static_cast<int>(std::lround(frame.top()));
    const int right = static_cast<int>(std::lround(frame.right()));
    const int bottom = static_cast<int>(std::lround(frame.bottom()));
    // Example: left 10.4 and right 20.6 round to 10 and 21, width 11; a neighbour starting at 20.6
    // also starts at 21. Inverted spans clamp to zero.
    return QRect(left, top, std::max(right - left, 0), std::max(bottom - top, 0));
}

QRect holding(const QRectF& frame) {
    QRect whole = snapped(frame);
    // The 1e-6 keeps float noise such as 24.0000001 from rounding up to 25.
    whole.setHeight(std::max(whole.height(), static_cast<int>(std::ceil(frame.height() - 1e-6))));
    return whole;
}

ColorScheme schemeOf(const QWidget& widget, AppearanceSurface surface) {
    return surface.effectiveScheme(colorSchemeOf(widget));
}

void setUpLink(KelvCapsulePill& link, const QString& text, const TextStyle& style, const QColor& color) {
    link.setLabel(text);
    link.setTextFont(style.points, style.design);
    link.setPadding(0, 0);
    // Only the text colour and weight are set, and the same look is given for both states.
    const KelvPillLook look{{}, color, {}, 0, style.weight};
    link.setLooks(look, look);
}

}  // namespace kelvane::popover
