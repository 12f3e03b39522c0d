#pragma once

#include <optional>

#include <QColor>

#include "text/StoredEnum.hpp"
#include "theme/ColorScheme.hpp"

namespace kelvane {

// The window and card surface, with every neutral colour drawn on it.
// Colours that follow the appearance on `system` ("primary at o") take the
// appearance the system shows; the pure surfaces force their own.
class AppearanceSurface : public StoredEnum<AppearanceSurface, 3> {
public:
    enum Value { system, pureLight, pureBlack };

    static constexpr std::array<StoredEnumRow, 3> kRows = {{
        {"system", "Glass", "毛玻璃"},
        {"pure_light", "Pure White", "纯白"},
        {"pure_black", "Pure Black", "纯黑"},
    }};

    constexpr AppearanceSurface(Value value) : StoredEnum(value) {}
    constexpr operator Value() const { return static_cast<Value>(index()); }

    // Indexes the per-surface opacities of the palette.
    int caseNumber() const { return index(); }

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

    // The opaque colour under everything: the solid window colour, or on
    // `system` the platform's window colour in that appearance.
    QColor windowColor(ColorScheme systemAppearance) const;
    // The ground text reads worst on here, with `tint` laid over it for text
    // on a tinted fill: the darkest of the window and its cards in a light
    // appearance (a hovered card), the lightest in a dark one.
    QColor textBackdrop(ColorScheme systemAppearance, const QColor& tint = {}) const;
    // `ink` as the colour of a text: the shade that reads on every card of
    // this surface, deepened in light and lightened in dark
    // (readableTextColor against `textBackdrop`).
    QColor textColor(const QColor& ink, ColorScheme systemAppearance, const QColor& tint = {},
                     TextSize size = TextSize::body) const;

private:
    // The colour of this surface among the three.
    QColor pick(const QColor& onSystem, const QColor& onPureLight, const QColor& onPureBlack) const;
};

// The platform's control background colour in an appearance.
QColor controlBackgroundColor(ColorScheme scheme);

// Red text where its surface is not known: the shade that reads on all of
// them, glass's grounds being the darkest in light and the lightest in dark.
QColor redTextOnAnySurface(ColorScheme scheme, TextSize size = TextSize::body);

}  // namespace kelvane
