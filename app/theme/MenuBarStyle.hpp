#pragma once

#include <array>
#include <optional>
#include <string_view>

#include <QString>

namespace kelvane {

struct L10n;

// What the menu-bar item shows next to its icon; stored as its raw value.
class MenuBarStyle {
public:
    enum Value { iconOnly, iconAndTemp, iconTempAndRPM };

    constexpr MenuBarStyle(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }

    static const std::array<MenuBarStyle, 3>& allCases();
    // Exact raw value; a case name, another letter case or blanks give nothing.
    static std::optional<MenuBarStyle> fromRawValue(std::string_view raw);

    std::string_view rawValue() const;
    std::string_view id() const { return rawValue(); }
    QString title(const L10n& l10n) const;

private:
    Value value_;
};

}  // namespace kelvane
