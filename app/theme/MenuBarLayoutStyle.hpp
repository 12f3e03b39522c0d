/*
 * Declares the popover layout choice as a two-case StoredEnum. Its raw strings and titles sit in
 * kRows in Value order, and converting back to Value reads index().
 */
#pragma once

#include "text/StoredEnum.hpp"

namespace kelvane {

// The popover's layout; stored as its raw value.
class MenuBarLayoutStyle : public StoredEnum<MenuBarLayoutStyle, 2> {
public:
    enum Value { compactWide, classic };

    static constexpr std::array<StoredEnumRow, 2> kRows = {{
        {"compact_wide", "Wide Compact", "宽排紧凑"},
        {"classic", "Classic", "经典原版"},
    }};

    constexpr MenuBarLayoutStyle(Value value) : StoredEnum(value) {}
    constexpr operator Value() const { return static_cast<Value>(index()); }
};

}  // namespace kelvane
