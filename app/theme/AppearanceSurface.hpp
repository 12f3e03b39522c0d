#pragma once

#include <array>
#include <optional>
#include <string_view>

#include <QColor>
#include <QString>

#include "theme/ColorScheme.hpp"

namespace kelvane {

struct L10n;

// The window and card surface, with every neutral colour drawn on it.
// Colours that follow the appearance on `system` ("primary at o") take the
// appearance the system shows; the pure surfaces force their own.
class AppearanceSurface {
public:
    enum Value { system, pureLight, pureBlack };

    constexpr AppearanceSurface(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }

    static const std::array<AppearanceSurface, 3>& allCases();
    // Exact raw value ("system", "pure_light", "pure_black"); anything else gives nothing.
    static std::optional<AppearanceSurface> fromRawValue(std::string_view raw);

    std::string_view rawValue() const;
    std::string_view id() const { return rawValue(); }
    // Indexes the per-surface opacities of the palette.
    int caseNumber() const { return static_cast<int>(value_); }
    QString title(const L10n& l10n) const;

    // The forced appearance: none on `system`, light, dark.
    std::optional<ColorScheme> colorScheme() const;
    ColorScheme effectiveScheme(ColorScheme systemAppearance) const;
    // The solid window colour: none on `system`, which shows the platform's window material.
    std::optional<QColor> solidWindowColor() const;

    QColor sidebarFill(ColorScheme systemAppearance) const;
    QColor cardFill(ColorScheme systemAppearance) const;
    QColor cardHoverFill(ColorScheme systemAppearance) const;
    QColor elevatedCardFill(ColorScheme systemAppearance) const;
    QColor cardBorder(ColorScheme systemAppearance) const;
    QColor dividerColor(ColorScheme systemAppearance) const;
    QColor trackFill(ColorScheme systemAppearance) const;

private:
    // Primary on `system`, black on `pureLight`, white on `pureBlack`, each at its own opacity.
    QColor neutral(ColorScheme systemAppearance, const std::array<double, 3>& opacities) const;

    Value value_;
};

// The platform's control background colour in an appearance.
QColor controlBackgroundColor(ColorScheme scheme);

}  // namespace kelvane
