#pragma once

#include "text/StoredEnum.hpp"

namespace kelvane {

// What the menu-bar item shows next to its icon; stored as its raw value.
class MenuBarStyle : public StoredEnum<MenuBarStyle, 3> {
public:
    enum Value { iconOnly, iconAndTemp, iconTempAndRPM };

    static constexpr std::array<StoredEnumRow, 3> kRows = {{
        {"iconOnly", "Icon Only", "仅风叶图标"},
        {"iconAndTemp", "Icon + Temp", "图标 + 温度"},
        {"iconTempAndRPM", "Icon + Temp + RPM", "图标 + 温度 + 转速"},
    }};

    constexpr MenuBarStyle(Value value) : StoredEnum(value) {}
    constexpr operator Value() const { return static_cast<Value>(index()); }
};

}  // namespace kelvane
