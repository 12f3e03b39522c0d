/*
 * Derives tinted accent colours from the palette's accent and surface. Opacities are picked per
 * surface from small tables, and the header gradient's end colour depends on the surface.
 */
#include "theme/ResolvedPalette.hpp"

#include <array>

namespace kelvane {

namespace {

// Indexed by surface.caseNumber(), one entry for each of the three surfaces.
constexpr std::array<double, 3> kSoftOpacity = {0.14, 0.12, 0.22};
constexpr std::array<double, 3> kBorderOpacity = {0.48, 0.42, 0.55};

}  // namespace

QColor ResolvedPalette::accentSoft() const {
    return atOpacity(accent, kSoftOpacity[static_cast<std::size_t>(surface.caseNumber())]);
}

QColor ResolvedPalette::accentBorder() const {
    return atOpacity(accent, kBorderOpacity[static_cast<std::size_t>(surface.caseNumber())]);
}

KelvGradient ResolvedPalette::accentGradient() const {
    return {{accent, atOpacity(accent, 0.82)}};
}

KelvGradient ResolvedPalette::headerGradient() const {
    switch (surface) {
        case AppearanceSurface::pureLight: return {{atOpacity(accent, 0.10), QColor(Qt::white)}};
        case AppearanceSurface::pureBlack: return {{atOpacity(accent, 0.20), srgb(0.03, 0.03, 0.04)}};
        case AppearanceSurface::system: break;
    }
    // The system surface fades from the accent at 0.18 to the accent at 0.03.
    return {{atOpacity(accent, 0.18), atOpacity(accent, 0.03)}};
}

QColor ResolvedPalette::badgeForeground() const {
    return Qt::white;
}

}  // namespace kelvane
