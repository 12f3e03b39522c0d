#include "theme/AppearanceSurface.hpp"

namespace kelvane {

QColor controlBackgroundColor(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? srgb(0.118, 0.118, 0.118) : QColor(Qt::white);
}

std::optional<ColorScheme> AppearanceSurface::colorScheme() const {
    switch (Value(*this)) {
        case pureLight: return ColorScheme::light;
        case pureBlack: return ColorScheme::dark;
        case system: break;
    }
    return std::nullopt;
}

ColorScheme AppearanceSurface::effectiveScheme(ColorScheme systemAppearance) const {
    return colorScheme().value_or(systemAppearance);
}

std::optional<QColor> AppearanceSurface::solidWindowColor() const {
    switch (Value(*this)) {
        case pureLight: return QColor(Qt::white);
        case pureBlack: return srgb(0.025, 0.025, 0.035);
        case system: break;
    }
    return std::nullopt;
}

QColor AppearanceSurface::pick(const QColor& onSystem, const QColor& onPureLight, const QColor& onPureBlack) const {
    switch (Value(*this)) {
        case pureLight: return onPureLight;
        case pureBlack: return onPureBlack;
        case system: break;
    }
    return onSystem;
}

QColor AppearanceSurface::sidebarFill(ColorScheme systemAppearance) const {
    return pick(atOpacity(primaryColor(systemAppearance), 0.025), srgb(0.975, 0.975, 0.985), srgb(0.055, 0.055, 0.07));
}

QColor AppearanceSurface::cardFill(ColorScheme systemAppearance) const {
    return pick(atOpacity(primaryColor(systemAppearance), 0.045), srgb(0.96, 0.96, 0.975), srgb(0.085, 0.085, 0.105));
}

QColor AppearanceSurface::cardHoverFill(ColorScheme systemAppearance) const {
    return pick(atOpacity(primaryColor(systemAppearance), 0.075), srgb(0.935, 0.938, 0.955), srgb(0.125, 0.125, 0.15));
}

QColor AppearanceSurface::elevatedCardFill(ColorScheme systemAppearance) const {
    return pick(atOpacity(controlBackgroundColor(systemAppearance), 0.92), QColor(Qt::white), srgb(0.10, 0.10, 0.125));
}

// The borders, dividers and tracks share one rule: primary on glass, black on
// white, white on black, each at its own opacity.
QColor AppearanceSurface::cardBorder(ColorScheme systemAppearance) const {
    return pick(atOpacity(primaryColor(systemAppearance), 0.075),
                atOpacity(Qt::black, 0.075), atOpacity(Qt::white, 0.10));
}

QColor AppearanceSurface::dividerColor(ColorScheme systemAppearance) const {
    return pick(atOpacity(primaryColor(systemAppearance), 0.08),
                atOpacity(Qt::black, 0.08), atOpacity(Qt::white, 0.10));
}

QColor AppearanceSurface::trackFill(ColorScheme systemAppearance) const {
    return pick(atOpacity(primaryColor(systemAppearance), 0.09),
                atOpacity(Qt::black, 0.08), atOpacity(Qt::white, 0.11));
}

}  // namespace kelvane
