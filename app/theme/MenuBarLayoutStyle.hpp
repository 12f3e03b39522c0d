#pragma once

#include <array>
#include <optional>
#include <string_view>

#include <QString>

namespace kelvane {

struct L10n;

// The popover's layout; stored as its raw value.
class MenuBarLayoutStyle {
public:
    enum Value { compactWide, classic };

    constexpr MenuBarLayoutStyle(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }

    static const std::array<MenuBarLayoutStyle, 2>& allCases();
    // Exact raw value; a case name, another letter case or blanks give nothing.
    static std::optional<MenuBarLayoutStyle> fromRawValue(std::string_view raw);

    std::string_view rawValue() const;
    std::string_view id() const { return rawValue(); }
    QString title(const L10n& l10n) const;

private:
    Value value_;
};

}  // namespace kelvane
