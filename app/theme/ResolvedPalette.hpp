#pragma once

#include <QColor>

#include "theme/AppearanceSurface.hpp"
#include "theme/KelvGradient.hpp"

namespace kelvane {

// The resolved accent colour and the current surface that every view draws
// with, and the tinted colours derived from them (computed on each read).
struct ResolvedPalette {
    QColor accent;
    AppearanceSurface surface = AppearanceSurface::system;

    // Selected fills: the accent at 0.14, 0.12 or 0.22 by surface.
    QColor accentSoft() const;
    // Selected borders: the accent at 0.48, 0.42 or 0.55 by surface.
    QColor accentBorder() const;
    // Accent to accent at 0.82, on every surface.
    KelvGradient accentGradient() const;
    // The header background of the popover, the manager window and the tour's replica.
    KelvGradient headerGradient() const;
    QColor badgeForeground() const;
    // `ink` as the colour of a text on this surface (AppearanceSurface::textColor).
    QColor textColor(const QColor& ink, ColorScheme systemAppearance, const QColor& tint = {},
                     TextSize size = TextSize::body) const {
        return surface.textColor(ink, systemAppearance, tint, size);
    }
    // Accent text on the soft accent fill: selected pills, badges, lit tabs.
    QColor accentTextOnSoft(ColorScheme systemAppearance) const {
        return textColor(accent, systemAppearance, accentSoft());
    }
};

}  // namespace kelvane
