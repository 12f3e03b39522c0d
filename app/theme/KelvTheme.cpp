/*
 * Gives each theme a fixed sRGB accent from a table indexed by the enum's position, and lists the
 * four preset themes.
 */
#include "theme/KelvTheme.hpp"

#include "theme/ColorScheme.hpp"

namespace kelvane {

namespace {

struct Rgb {
    double red, green, blue;
};

// By case; `custom` shows the rose colour.
constexpr Rgb kAccents[] = {
    {0.85, 0.34, 0.50},
    {0.17, 0.56, 0.89},
    {0.11, 0.68, 0.56},
    {0.45, 0.47, 0.52},
    {0.85, 0.34, 0.50},
};

}  // namespace

QColor roseAccent() {
    return KelvTheme(KelvTheme::rose).accent();
}

const std::array<KelvTheme, 4>& KelvTheme::presetCases() {
    static const std::array<KelvTheme, 4> cases = {rose, arctic, mint, graphite};
    return cases;
}

QColor KelvTheme::accent() const {
    // Rows follow the Value order, so custom's index reads the rose row.
    const Rgb& rgb = kAccents[index()];
    return srgb(rgb.red, rgb.green, rgb.blue);
}

}  // namespace kelvane
