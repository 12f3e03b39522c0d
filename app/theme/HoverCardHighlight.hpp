#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>

#include "theme/AppearanceSurface.hpp"
#include "theme/ResolvedPalette.hpp"

class QPainter;

namespace kelvane {

// How a card looks when selected, hovered or plain. A selected card ignores
// the pointer; the others cross-fade between plain and hovered as `hover`
// goes from 0 to 1.
struct HoverCardHighlight {
    AppearanceSurface surface = AppearanceSurface::system;  // neutral fills and border
    bool isSelected = false;
    QColor accent;
    QColor accentSoft;    // selected fill
    QColor accentBorder;  // selected border
    qreal cornerRadius = 0;

    static constexpr qreal kSelectedBorderWidth = 1.2;
    static constexpr qreal kBorderWidth = 0.8;
    static constexpr int kHoverMs = 120;

    QColor fill(qreal hover, ColorScheme systemAppearance) const;
    QColor borderColor(qreal hover, ColorScheme systemAppearance) const;
    qreal borderWidth() const { return isSelected ? kSelectedBorderWidth : kBorderWidth; }
    // The card's shape, which is also where it takes clicks.
    QPainterPath shape(const QRectF& rect) const;
    // The fill, then the border inside the edge.
    void paint(QPainter& painter, const QRectF& rect, qreal hover, ColorScheme systemAppearance) const;

    bool operator==(const HoverCardHighlight&) const = default;
};

// The card highlight of `surface` with the palette's accent colours: the soft
// and border opacities follow `palette.surface`, the neutral fills `surface`.
HoverCardHighlight kelvCardSurface(AppearanceSurface surface, bool isSelected, const ResolvedPalette& palette,
                                   qreal cornerRadius);

// Mixes two colours, opacity included, `t` of the way from `from` to `to`.
QColor blendColors(const QColor& from, const QColor& to, qreal t);

}  // namespace kelvane
