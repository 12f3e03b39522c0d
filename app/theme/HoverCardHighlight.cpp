/*
 * Works out a card's fill and border from its selection and how far the pointer's hover has faded
 * in, then paints them. Selected cards take the accent colours outright; the others blend the
 * surface's plain and hovered colours. paint fills the continuous rounded shape, then strokes the
 * border inside its edge.
 */
#include "theme/HoverCardHighlight.hpp"

#include <algorithm>

#include <QPainter>

#include "theme/InsetBorder.hpp"
#include "theme/SquirclePath.hpp"

namespace kelvane {

// E.g. opaque red to fully transparent at t = 0.5 gives alpha 0.5 and red (1·1 + 0.5·(0 − 1)) /
// 0.5 = 1: half-transparent red rather than a darkened one.
QColor blendColors(const QColor& from, const QColor& to, qreal t) {
    t = std::clamp<qreal>(t, 0, 1);
    if (t <= 0) return from;
    if (t >= 1) return to;
    // Mix premultiplied components, so a transparent end takes no hue part.
    const auto mix = [t](float a, float b) { return a + static_cast<float>(t) * (b - a); };
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    const float alpha = mix(a.alphaF(), b.alphaF());
    // Returning early also avoids dividing the channels by a zero alpha.
    if (alpha <= 0) return QColor(0, 0, 0, 0);
    const auto channel = [&](float ca, float cb) {
        return std::clamp(mix(ca * a.alphaF(), cb * b.alphaF()) / alpha, 0.0f, 1.0f);
    };
    return QColor::fromRgbF(channel(a.redF(), b.redF()), channel(a.greenF(), b.greenF()),
                            channel(a.blueF(), b.blueF()), alpha);
}

QColor HoverCardHighlight::fill(qreal hover, ColorScheme systemAppearance) const {
    if (isSelected) return accentSoft;
    return blendColors(surface.cardFill(systemAppearance), surface.cardHoverFill(systemAppearance), hover);
}

QColor HoverCardHighlight::borderColor(qreal hover, ColorScheme systemAppearance) const {
    if (isSelected) return accentBorder;
    // The hovered border fades toward the accent at 28% opacity, not toward the full accent.
    return blendColors(surface.cardBorder(systemAppearance), atOpacity(accent, 0.28), hover);
}

QPainterPath HoverCardHighlight::shape(const QRectF& rect) const {
    return continuousRoundedRect(rect, cornerRadius);
}

void HoverCardHighlight::paint(QPainter& painter, const QRectF& rect, qreal hover,
                               ColorScheme systemAppearance) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape(rect), fill(hover, systemAppearance));
    // Restored before the border, which sets its own pen, brush and antialiasing in a save/restore
    // of its own.
    painter.restore();
    strokeInside(painter, rect, cornerRadius, borderColor(hover, systemAppearance), borderWidth());
}

HoverCardHighlight kelvCardSurface(AppearanceSurface surface, bool isSelected, const ResolvedPalette& palette,
                                   qreal cornerRadius) {
    return {surface, isSelected, palette.accent, palette.accentSoft(), palette.accentBorder(), cornerRadius};
}

}  // namespace kelvane
