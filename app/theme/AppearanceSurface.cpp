#include "theme/AppearanceSurface.hpp"

#include "state/L10n.hpp"

namespace kelvane {

namespace {

struct SurfaceRow {
    std::string_view raw;
    const char* titleEn;
    const char* titleZh;
};

constexpr SurfaceRow kRows[] = {
    {"system", "Glass", "毛玻璃"},
    {"pure_light", "Pure White", "纯白"},
    {"pure_black", "Pure Black", "纯黑"},
};

}  // namespace

QColor controlBackgroundColor(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? srgb(0.118, 0.118, 0.118) : QColor(Qt::white);
}

const std::array<AppearanceSurface, 3>& AppearanceSurface::allCases() {
    static const std::array<AppearanceSurface, 3> cases = {system, pureLight, pureBlack};
    return cases;
}

std::optional<AppearanceSurface> AppearanceSurface::fromRawValue(std::string_view raw) {
    for (AppearanceSurface surface : allCases())
        if (surface.rawValue() == raw) return surface;
    return std::nullopt;
}

std::string_view AppearanceSurface::rawValue() const {
    return kRows[value_].raw;
}

QString AppearanceSurface::title(const L10n& l10n) const {
    return l10n.t(QString::fromUtf8(kRows[value_].titleZh), QString::fromUtf8(kRows[value_].titleEn));
}

std::optional<ColorScheme> AppearanceSurface::colorScheme() const {
    switch (value_) {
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
    switch (value_) {
        case pureLight: return QColor(Qt::white);
        case pureBlack: return srgb(0.025, 0.025, 0.035);
        case system: break;
    }
    return std::nullopt;
}

QColor AppearanceSurface::neutral(ColorScheme systemAppearance, const std::array<double, 3>& opacities) const {
    switch (value_) {
        case pureLight: return atOpacity(Qt::black, opacities[1]);
        case pureBlack: return atOpacity(Qt::white, opacities[2]);
        case system: break;
    }
    return atOpacity(primaryColor(systemAppearance), opacities[0]);
}

QColor AppearanceSurface::sidebarFill(ColorScheme systemAppearance) const {
    switch (value_) {
        case pureLight: return srgb(0.975, 0.975, 0.985);
        case pureBlack: return srgb(0.055, 0.055, 0.07);
        case system: break;
    }
    return atOpacity(primaryColor(systemAppearance), 0.025);
}

QColor AppearanceSurface::cardFill(ColorScheme systemAppearance) const {
    switch (value_) {
        case pureLight: return srgb(0.96, 0.96, 0.975);
        case pureBlack: return srgb(0.085, 0.085, 0.105);
        case system: break;
    }
    return atOpacity(primaryColor(systemAppearance), 0.045);
}

QColor AppearanceSurface::cardHoverFill(ColorScheme systemAppearance) const {
    switch (value_) {
        case pureLight: return srgb(0.935, 0.938, 0.955);
        case pureBlack: return srgb(0.125, 0.125, 0.15);
        case system: break;
    }
    return atOpacity(primaryColor(systemAppearance), 0.075);
}

QColor AppearanceSurface::elevatedCardFill(ColorScheme systemAppearance) const {
    switch (value_) {
        case pureLight: return QColor(Qt::white);
        case pureBlack: return srgb(0.10, 0.10, 0.125);
        case system: break;
    }
    return atOpacity(controlBackgroundColor(systemAppearance), 0.92);
}

QColor AppearanceSurface::cardBorder(ColorScheme systemAppearance) const {
    return neutral(systemAppearance, {0.075, 0.075, 0.10});
}

QColor AppearanceSurface::dividerColor(ColorScheme systemAppearance) const {
    return neutral(systemAppearance, {0.08, 0.08, 0.10});
}

QColor AppearanceSurface::trackFill(ColorScheme systemAppearance) const {
    return neutral(systemAppearance, {0.09, 0.08, 0.11});
}

}  // namespace kelvane
