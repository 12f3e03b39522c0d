#pragma once

#include <array>
#include <optional>
#include <string_view>

#include <QString>

namespace kelvane {

struct L10n;

// What the popover's temperature area shows: sensor chips, the thermal probe card, or both; stored as its raw value.
class MenuBarTempDisplayMode {
public:
    enum Value { sensorsOnly, probeOnly, both };

    constexpr MenuBarTempDisplayMode(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }

    static const std::array<MenuBarTempDisplayMode, 3>& allCases();
    // Exact raw value; a case name, another letter case or blanks give nothing.
    static std::optional<MenuBarTempDisplayMode> fromRawValue(std::string_view raw);

    std::string_view rawValue() const;
    std::string_view id() const { return rawValue(); }
    QString title(const L10n& l10n) const;

private:
    Value value_;
};

}  // namespace kelvane
